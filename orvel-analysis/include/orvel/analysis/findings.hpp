// What the analysis finds in a text: findings that keep their rule, the one table of rules and
// their severities, and the findings as the protocol's diagnostics.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/analysis/positions.hpp"
#include "orvel/analysis/protocol.hpp"
#include "orvel/cite.hpp"
#include "orvel/conventions.hpp"
#include "orvel/hash.hpp"

namespace orvel::analysis {

// Every rule, in the order the checker's SARIF output lists them.
enum class Rule : std::uint8_t {
  SmartPunctuation,
  NonAscii,
  SemanticLineBreaks,
  UndefinedCrossReference,
  UndefinedCitation,
  DuplicateLabel,
  UnknownRule,  // a suppression comment names a rule that does not exist
};
inline constexpr std::size_t kRuleCount = 7;

struct RuleInfo {
  Rule rule;
  std::string_view id;  // "undefined-citation"
  DiagnosticSeverity severity;
  std::string_view description;  // one sentence
};

// The table of rules, indexed by Rule.
[[nodiscard]] std::span<const RuleInfo, kRuleCount> rules();
[[nodiscard]] inline const RuleInfo& rule_info(Rule rule) {
  return rules()[static_cast<std::size_t>(rule)];
}
// The rule whose id is `id`.
[[nodiscard]] std::optional<Rule> rule_named(std::string_view id);

// A set of rules.
class RuleSet {
 public:
  constexpr RuleSet() = default;
  [[nodiscard]] static constexpr RuleSet all() { return RuleSet((1u << kRuleCount) - 1); }
  constexpr void add(Rule r) { bits_ |= bit(r); }
  constexpr void remove(Rule r) { bits_ &= ~bit(r); }
  [[nodiscard]] constexpr bool contains(Rule r) const { return (bits_ & bit(r)) != 0; }
  [[nodiscard]] constexpr bool empty() const { return bits_ == 0; }
  constexpr RuleSet& operator|=(RuleSet o) {
    bits_ |= o.bits_;
    return *this;
  }
  friend constexpr bool operator==(RuleSet, RuleSet) = default;

 private:
  constexpr explicit RuleSet(std::uint32_t bits) : bits_(bits) {}
  static constexpr std::uint32_t bit(Rule r) { return 1u << static_cast<unsigned>(r); }
  std::uint32_t bits_ = 0;
};

// One finding: its rule, the byte range it covers, its message, and the text that would
// replace the range where the rule knows one (the ASCII spelling of a typographic character).
struct Finding {
  Rule rule = Rule::NonAscii;
  std::size_t start = 0;
  std::size_t end = 0;
  std::string message;
  std::optional<std::string> replacement;

  [[nodiscard]] DiagnosticSeverity severity() const { return rule_info(rule).severity; }
  friend bool operator==(const Finding&, const Finding&) = default;
};

// Where cross-references find their labels, beyond the text's own.
class LabelScope {
 public:
  virtual ~LabelScope() = default;
  // Whether some chapter defines `label`.
  [[nodiscard]] virtual bool defines(std::string_view label) const = 0;
};

// The findings of `text`: punctuation, then line breaks, then references, each group in text
// order. Citations are checked only against a non-empty `bib_keys`; cross-references against
// the text's own labels, or against `scope` when given. References and labels are read in the
// syntaxes of `dialects`. Under the writer's `conventions` every rule reads prose only: a
// citation in code, a comment or a URL is none.
[[nodiscard]] std::vector<Finding> collect_findings(
    std::string_view text, const StringSet& bib_keys, const LabelScope* scope = nullptr,
    const cite::Dialects& dialects = {},
    const lint::Conventions& conventions = lint::Conventions{});

// The one builder of diagnostics. `positions` converts the offsets; pass it the offsets of one
// group in text order and the whole group costs one pass over the text.
[[nodiscard]] Diagnostic make_diagnostic(PositionCursor& positions, std::uint64_t start,
                                         std::uint64_t end, DiagnosticSeverity severity,
                                         std::string message);

// The diagnostics of `findings` (of `text`), one each, in the same order.
[[nodiscard]] std::vector<Diagnostic> to_diagnostics(std::string_view text,
                                                     const std::vector<Finding>& findings);

}  // namespace orvel::analysis
