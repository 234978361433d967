// What the writer controls: the settings of the manifest's table `check`, and the comments in
// the text that suppress findings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/analysis/findings.hpp"
#include "orvel/project.hpp"

namespace orvel::analysis {

enum class CrossReferences : std::uint8_t {
  Chapter,     // a chapter's own labels, the default
  Manuscript,  // the labels of every chapter of the project
};

struct CheckSettings {
  CrossReferences cross_references = CrossReferences::Chapter;
  bool cross_references_given = false;  // the manifest sets it (validly)
  RuleSet disabled;                     // rules that report nothing
  std::vector<char32_t> allowed;        // never reported, sorted
  bool conventions = false;             // the writer's conventions, with or without a language
  // What was wrong, each with its line and column; the key it names is ignored as if absent.
  std::vector<std::string> problems;

  [[nodiscard]] bool allows(char32_t cp) const;
  friend bool operator==(const CheckSettings&, const CheckSettings&) = default;
};

// The settings of `table`. Unknown rule ids, values other than "chapter" and "manuscript", and
// `allow` entries that are not one character each leave their key out, with a problem said.
[[nodiscard]] CheckSettings check_settings(const project::CheckTable& table);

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
