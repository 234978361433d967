// Rewriting typographic punctuation as ASCII.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/analysis/findings.hpp"

namespace orvel::check {

struct Fixed {
  std::string text;
  std::size_t replacements = 0;
};

// `text` with the range of each of its findings that has a replacement replaced by it; nothing
// else changes. The findings that have one come in text order.
[[nodiscard]] Fixed apply_replacements(std::string_view text,
                                       const std::vector<analysis::Finding>& findings);

}  // namespace orvel::check
