// The analysis step.
#include "orvel/analysis/analyze.hpp"

#include <utility>

namespace orvel::analysis {

DocumentAnalysis analyze_document(const DocumentUri& document, std::string_view text,
                                  Caches& caches) {
  static const StringSet kNoKeys;
  DocumentAnalysis out;
  if (document.file_path) {
    auto lookup = caches.bibliographies.lookup(document.uri, *document.file_path);
    out.trace = std::move(lookup.trace);
    out.bibliography = std::move(lookup.entries);
  }
  if (out.trace.project) out.settings = check_settings(out.trace.project->manifest.check);
  const StringSet& keys = out.bibliography.set ? *out.bibliography.set : kNoKeys;
  out.findings = collect_findings(text, keys);
  keep_wanted(text, out.settings, out.findings);
  return out;
}

void forget_document(Caches& caches, std::string_view uri) {
  caches.bibliographies.forget(uri);
}

}  // namespace orvel::analysis
