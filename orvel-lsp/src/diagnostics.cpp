// Document analysis and diagnostics.
#include "diagnostics.hpp"

#include "bibliography.hpp"
#include "orvel/cite.hpp"
#include "orvel/hash.hpp"
#include "orvel/lint.hpp"
#include "server.hpp"

namespace orvel::lsp {

Diagnostic make_diagnostic(PositionCursor& positions, std::uint64_t start, std::uint64_t end,
                           int severity, std::string message) {
  const Position from = positions(start);
  return Diagnostic{{from, positions(end)}, severity, std::move(message)};
}

std::vector<Diagnostic> collect_diagnostics(std::string_view text, const StringSet& bib_keys) {
  constexpr int kWarning = 2, kInformation = 3, kHint = 4;
  std::vector<Diagnostic> out;
  PositionCursor positions(text);

  for (lint::LintFinding& f : lint::ascii_lints(text)) {
    const int severity = f.kind == lint::LintKind::NonAscii ? kWarning : kInformation;
    out.push_back(make_diagnostic(positions, f.start, f.end, severity, std::move(f.message)));
  }
  for (lint::LintFinding& f : lint::sembr_lints(text))
    out.push_back(make_diagnostic(positions, f.start, f.end, kHint, std::move(f.message)));

  const StringSet labels = cite::labels(text);
  for (const cite::CitationRef& r : cite::citations(text)) {
    const bool xref = cite::is_xref(r.key);
    const bool undefined = xref ? !labels.contains(r.key)
                                : !bib_keys.empty() && !bib_keys.contains(r.key);
    if (!undefined) continue;
    std::string message = xref ? "undefined cross-reference @" : "undefined citation @";
    message += r.key;
    out.push_back(make_diagnostic(positions, r.start, r.end, kWarning, std::move(message)));
  }
  return out;
}

void analyze_document(ServerState& state, std::string_view uri, std::string_view text) {
  StringSet keys;
  for (cite::BibEntry& entry : bibliography_for_uri(uri)) keys.insert(std::move(entry.key));
  publish_diagnostics(state, uri, collect_diagnostics(text, keys));
}

void publish_diagnostics(ServerState& state, std::string_view uri,
                         const std::vector<Diagnostic>& diagnostics) {
  state.client.notify("textDocument/publishDiagnostics",
                      [&](JsonWriter& w) { write_publish_diagnostics(w, uri, diagnostics); });
}

}  // namespace orvel::lsp
