// orvel/wordCount in the extended mode: the words of the chapter, of its manuscript, and the
// manifest's target.
#pragma once

#include <optional>

#include "orvel/analysis/protocol.hpp"
#include "params.hpp"
#include "workspace.hpp"

namespace orvel::lsp {

// The counts of an open document; null for one that is not open. Outside a project the
// manuscript is the chapter alone.
[[nodiscard]] std::optional<analysis::WordCount> word_count(Workspace& workspace,
                                                            const DocumentParams& p);

}  // namespace orvel::lsp
