// Completion in the extended mode: keys found by what was typed, and bibliography entries found
// by an author's family name, the year or a word of the title.
#pragma once

#include <optional>
#include <string_view>

#include "orvel/analysis/protocol.hpp"
#include "params.hpp"
#include "workspace.hpp"

namespace orvel::lsp {

// The completion after the at sign before `position`: ranked, at most 200 items, a fair share of
// them for entries and for labels, and marked incomplete when candidates were left out or the
// bibliography was searched (so the editor asks again as the writer types); nothing when no at
// sign starts the word.
[[nodiscard]] std::optional<analysis::CompletionList> extended_completion(
    Workspace& workspace, const DocumentUri& document, std::string_view text,
    analysis::Position position);

}  // namespace orvel::lsp
