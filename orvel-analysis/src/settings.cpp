// The [check] settings.
#include "orvel/analysis/settings.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "orvel/ascii.hpp"
#include "orvel/utf8.hpp"

namespace orvel::analysis {
namespace {

std::string place(const project::CheckTable::Item& item) {
  if (item.line == 0) return {};
  return " (line " + std::to_string(item.line) + ", column " + std::to_string(item.column) + ")";
}

std::string problem(std::string_view key, std::string_view what,
                    const project::CheckTable::Item& item) {
  std::string out = "check.";
  out += key;
  out += ": ";
  out += what;
  out += " \"";
  out += item.text;
  out += '"';
  out += place(item);
  return out;
}

// The one code point of `text`, if it holds exactly one.
std::optional<char32_t> single_code_point(std::string_view text) {
  // Decodes the first code point and accepts it only if its length covers the whole text, so the
  // two-byte "é" passes while "ab" fails.
  if (text.empty() || !utf8::valid(text)) return std::nullopt;
  const utf8::Char c = utf8::decode(text, 0);
  if (c.len != text.size()) return std::nullopt;
  return c.cp;
}

}  // namespace

bool CheckSettings::allows(char32_t cp) const {
  // Binary search is correct only because check_settings sorts allowed before storing it.
  return std::binary_search(allowed.begin(), allowed.end(), cp);
}

CheckSettings check_settings(const project::CheckTable& table) {
  CheckSettings out;
  out.problems = table.problems;
  out.conventions = table.conventions.value_or(false);
  if (const auto& mode = table.cross_references) {
    // The match is exact, so "Chapter" is reported as a problem and cross_references_given stays
    // false.
    if (mode->text == "chapter" || mode->text == "manuscript") {
      out.cross_references =
          mode->text == "manuscript" ? CrossReferences::Manuscript : CrossReferences::Chapter;
      out.cross_references_given = true;
    } else {
      out.problems.push_back(
          problem("cross_references", "expected \"chapter\" or \"manuscript\", found", *mode));
    }
  }
  if (const auto& disable = table.disable) {
    RuleSet rules;
    bool ok = true;
    // The loop stops at the first unknown name, so only one problem is reported and out.disabled
    // keeps its default.
    for (std::size_t i = 0; i < disable->size() && ok; ++i) {
      const auto rule = rule_named((*disable)[i].text);
      if (rule) {
        rules.add(*rule);
      } else {
        out.problems.push_back(
            problem("disable[" + std::to_string(i) + "]", "no rule is named", (*disable)[i]));
        ok = false;
      }
    }
    if (ok) out.disabled = rules;
  }
  if (const auto& allow = table.allow) {
    std::vector<char32_t> allowed;
    bool ok = true;
    // As with disable, the first bad entry ends the loop and out.allowed stays unchanged.
    for (std::size_t i = 0; i < allow->size() && ok; ++i) {
      const auto cp = single_code_point((*allow)[i].text);
      if (cp) {
        allowed.push_back(*cp);
      } else {
        out.problems.push_back(problem("allow[" + std::to_string(i) + "]",
                                       "expected one character, found", (*allow)[i]));
        ok = false;
      }
    }
    if (ok) {
      // The list is sorted for allows; duplicate characters do no harm to the search.
      std::sort(allowed.begin(), allowed.end());
      out.allowed = std::move(allowed);
    }
  }
  return out;
}

}  // namespace orvel::analysis
