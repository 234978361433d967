// Document analysis and diagnostics.
#include "orvel/analysis/diagnostics.hpp"

#include "orvel/cite.hpp"
#include "orvel/hash.hpp"
#include "orvel/lint.hpp"

namespace orvel::analysis {

// One cursor serves every finding of a document; the start is turned into a position before the
// end.
Diagnostic make_diagnostic(PositionCursor& positions, std::uint64_t start, std::uint64_t end,
                           DiagnosticSeverity severity, std::string message) {
  const Position from = positions(start);
  return Diagnostic{{from, positions(end)}, severity, std::move(message)};
}

std::vector<Diagnostic> collect_diagnostics(std::string_view text, const StringSet& bib_keys) {
  using enum DiagnosticSeverity;
  std::vector<Diagnostic> out;
  PositionCursor positions(text);

  for (lint::LintFinding& f : lint::ascii_lints(text)) {
    // Non-ASCII findings are warnings; every other ASCII lint kind is information.
    const auto severity = f.kind == lint::LintKind::NonAscii ? Warning : Information;
    out.push_back(make_diagnostic(positions, f.start, f.end, severity, std::move(f.message)));
  }
  for (lint::LintFinding& f : lint::sembr_lints(text))
    out.push_back(make_diagnostic(positions, f.start, f.end, Hint, std::move(f.message)));

  // Cross-references are checked against this text's labels alone; a citation counts as undefined
  // only when bib_keys is non-empty, so without a bibliography no citation is reported.
  const StringSet labels = cite::labels(text);
  for (const cite::CitationRef& r : cite::citations(text)) {
    const bool xref = cite::is_xref(r.key);
    const bool undefined =
        xref ? !labels.contains(r.key) : !bib_keys.empty() && !bib_keys.contains(r.key);
    if (!undefined) continue;
    // For example, a missing key smith gives "undefined citation @smith".
    std::string message = xref ? "undefined cross-reference @" : "undefined citation @";
    message += r.key;
    out.push_back(make_diagnostic(positions, r.start, r.end, Warning, std::move(message)));
  }
  return out;
}

}  // namespace orvel::analysis
