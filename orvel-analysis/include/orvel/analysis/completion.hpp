// Completion of citation keys and cross-reference labels after an at sign.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "orvel/analysis/protocol.hpp"
#include "orvel/cite.hpp"

namespace orvel::analysis {

// The items for the cursor at `position`, or nothing when no "@" and key characters stand
// directly before it. `bibliography` is called only when there is something to complete.
[[nodiscard]] std::optional<std::vector<CompletionItem>> complete(
    std::string_view text, Position position,
    const std::function<std::vector<cite::BibEntry>()>& bibliography);

}  // namespace orvel::analysis
