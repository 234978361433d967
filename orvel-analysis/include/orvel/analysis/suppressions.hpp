// What the writer controls in the text: the comments that suppress findings.
#pragma once

#include <string_view>
#include <vector>

#include "orvel/analysis/findings.hpp"
#include "orvel/analysis/settings.hpp"

namespace orvel::analysis {

// The findings of `text` that the writer keeps: those of rules not disabled, of characters not
// allowed, and not suppressed by a comment of the text. A comment naming an unknown rule adds an
// information finding on the comment, at the end.
//   <!-- orvel-disable-next-line [RULE ...] -->    the line after the comment's last line
//   <!-- orvel-disable [RULE ...] -->               from the comment ...
//   <!-- orvel-enable [RULE ...] -->                ... to this one, or the end of the text
// Without rule ids a comment covers every rule. A comment inside a fenced code block or a code
// span, or inside another HTML comment, is no directive.
void keep_wanted(std::string_view text, const CheckSettings& settings,
                 std::vector<Finding>& findings);

}  // namespace orvel::analysis
