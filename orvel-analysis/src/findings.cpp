// Findings, the rules, and diagnostics.
#include "orvel/analysis/findings.hpp"

#include <utility>

#include "orvel/cite.hpp"
#include "orvel/hash.hpp"
#include "orvel/lint.hpp"
#include "orvel/utf8.hpp"

namespace orvel::analysis {
namespace {

using enum DiagnosticSeverity;

// One entry per rule with its identifier, default severity and summary; rules() and rule_named
// both read this table.
constexpr RuleInfo kRules[kRuleCount] = {
    {Rule::SmartPunctuation, "smart-punctuation", Information,
     "A typographic character that has an ASCII spelling."},
    {Rule::NonAscii, "non-ascii", Warning, "A character outside ASCII."},
    {Rule::SemanticLineBreaks, "semantic-line-breaks", Hint,
     "A line that holds the end of a sentence and the next one."},
    {Rule::UndefinedCrossReference, "undefined-cross-reference", Warning,
     "A cross-reference to a label no block defines."},
    {Rule::UndefinedCitation, "undefined-citation", Warning,
     "A citation of a key the bibliography does not hold."},
    {Rule::DuplicateLabel, "duplicate-label", Warning,
     "A label that an earlier block of the manuscript defines already."},
    {Rule::UnknownRule, "unknown-rule", Information,
     "A suppression comment that names a rule that does not exist."},
};

}  // namespace

std::span<const RuleInfo, kRuleCount> rules() {
  return kRules;
}

// A linear scan over the identifiers with exact comparison; a name not in the table gives nothing.
std::optional<Rule> rule_named(std::string_view id) {
  for (const RuleInfo& info : kRules)
    if (info.id == id) return info.rule;
  return std::nullopt;
}

std::vector<Finding> collect_findings(std::string_view text, const StringSet& bib_keys,
                                      const LabelScope* scope, const cite::Dialects& dialects,
                                      const lint::Conventions& conventions) {
  std::vector<Finding> out;
  for (lint::LintFinding& f : lint::ascii_lints(text, conventions)) {
    // Every ASCII finding starts as NonAscii and is retagged when the lint called it smart
    // punctuation.
    Finding finding{Rule::NonAscii, f.start, f.end, std::move(f.message), std::nullopt};
    if (f.kind == lint::LintKind::SmartPunctuation) {
      finding.rule = Rule::SmartPunctuation;
      // The lint's own replacement comes first; failing that, the ASCII spelling of the code point
      // decoded at the finding's start; with neither, the finding has no replacement.
      if (!f.replacement.empty()) {
        finding.replacement = std::move(f.replacement);
      } else if (const auto ascii = lint::ascii_replacement(utf8::decode(text, f.start).cp)) {
        finding.replacement = std::string(*ascii);
      }
    }
    out.push_back(std::move(finding));
  }
  for (lint::LintFinding& f : lint::sembr_lints(text, conventions))
    out.push_back({Rule::SemanticLineBreaks, f.start, f.end, std::move(f.message), std::nullopt});

  const bool any_dialect = dialects.any();
  // With a scope, labels are looked up through it, and this text's labels are not collected.
  const StringSet labels = scope ? StringSet{} : cite::labels(text, dialects);
  lint::ProseCursor prose(conventions);
  for (const cite::CitationRef& r : cite::citations(text, dialects)) {
    // The prose cursor is fed citation starts in increasing order; a citation outside prose is
    // skipped.
    if (!prose(r.start)) continue;
    std::optional<std::string> named;  // the label a dialect's reference names
    if (any_dialect) named = cite::label_of(r, dialects);
    // With a dialect, a reference is a cross-reference only when label_of names a label, and that
    // label is checked instead of the key; without one, is_xref on the key decides.
    const bool xref = any_dialect ? named.has_value() : cite::is_xref(r.key);
    const std::string_view label = named ? std::string_view(*named) : std::string_view(r.key);
    const bool undefined = xref ? !(scope ? scope->defines(label) : labels.contains(label))
                                : !bib_keys.empty() && !bib_keys.contains(r.key);
    if (!undefined) continue;
    std::string message = xref ? "undefined cross-reference " : "undefined citation ";
    // The message echoes the written form, such as "\@ref(fig)" for bookdown or "@fig" otherwise.
    if (r.form == cite::RefForm::Bookdown) {
      message += "\\@ref(" + r.key + ")";
    } else {
      message += "@" + r.key;
    }
    out.push_back({xref ? Rule::UndefinedCrossReference : Rule::UndefinedCitation, r.start, r.end,
                   std::move(message), std::nullopt});
  }
  return out;
}

Diagnostic make_diagnostic(PositionCursor& positions, std::uint64_t start, std::uint64_t end,
                           DiagnosticSeverity severity, std::string message) {
  const Position from = positions(start);
  return Diagnostic{{from, positions(end)}, severity, std::move(message), {}};
}

std::vector<Diagnostic> to_diagnostics(std::string_view text,
                                       const std::vector<Finding>& findings) {
  std::vector<Diagnostic> out;
  // One diagnostic per finding in the same order, each with the finding's severity().
  out.reserve(findings.size());
  PositionCursor positions(text);
  for (const Finding& f : findings)
    out.push_back(make_diagnostic(positions, f.start, f.end, f.severity(), f.message));
  return out;
}

}  // namespace orvel::analysis
