// The bibliography entry a citation names, as hover, go to the entry and references find it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orvel/analysis/protocol.hpp"
#include "orvel/cite.hpp"
#include "workspace.hpp"

namespace orvel::lsp {

// The citation or cross-reference whose at sign or key the cursor is on or just after.
[[nodiscard]] std::optional<cite::CitationRef> reference_at(std::string_view text,
                                                            std::uint64_t offset,
                                                            const cite::Dialects& dialects);

// Go to the bibliography entry of the citation at `position`, when there is one; nothing when
// the cursor is on no citation key or the key is not in the bibliography.
[[nodiscard]] std::optional<analysis::Location> citation_definition(Workspace& workspace,
                                                                    const DocumentUri& document,
                                                                    std::string_view text,
                                                                    analysis::Position position);

}  // namespace orvel::lsp
