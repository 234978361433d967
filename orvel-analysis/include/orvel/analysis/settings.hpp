// What the writer controls in the manifest: the settings of its table `check`.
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

}  // namespace orvel::analysis
