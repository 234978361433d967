// Completion of citation keys and cross-reference labels after an at sign.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/analysis/protocol.hpp"
#include "orvel/cite.hpp"

namespace orvel::analysis {

// A label of another chapter: the label and the chapter's path relative to the project.
struct ChapterLabelName {
  std::string label;
  std::string chapter;
};

// The items for the cursor at `position`, or nothing when no "@" and key characters stand
// directly before it: the bibliography's keys, the text's labels, then those of
// `other_chapters` (with the detail "cross-reference in {chapter}"). The two functions are
// called only when there is something to complete. With bookdown declared, the cursor after
// "\@ref(" and label characters is offered the labels alone.
[[nodiscard]] std::optional<std::vector<CompletionItem>> complete(
    std::string_view text, Position position,
    const std::function<std::vector<cite::BibEntry>()>& bibliography,
    const std::function<std::vector<ChapterLabelName>()>& other_chapters = {},
    const cite::Dialects& dialects = {});

}  // namespace orvel::analysis
