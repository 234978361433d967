// The analysis step.
#include "orvel/analysis/analyze.hpp"

#include <utility>

#include "orvel/analysis/suppressions.hpp"

namespace orvel::analysis {
namespace {

// What the document's project declares about the writer's conventions.
ProjectConventions project_conventions(const DocumentAnalysis& analysis) {
  ProjectConventions out;
  out.declared = analysis.settings.conventions;
  return out;
}

}  // namespace

DocumentAnalysis analyze_document(const DocumentUri& document, std::string_view text,
                                  Caches& caches) {
  static const StringSet kNoKeys;
  DocumentAnalysis out;
  if (document.file_path) {
    auto lookup = caches.bibliographies.lookup(document.uri, *document.file_path, text);
    out.trace = std::move(lookup.trace);
    out.bibliography = std::move(lookup.entries);
  }
  if (out.trace.project) out.settings = check_settings(out.trace.project->manifest.check);
  out.conventions = chapter_conventions(text, project_conventions(out));
  const StringSet& keys = out.bibliography.set ? *out.bibliography.set : kNoKeys;
  if (out.settings.cross_references == CrossReferences::Manuscript && out.trace.project) {
    const std::string path = document.file_path->lexically_normal().string();
    Manuscript& manuscript = caches.manuscripts.of(*out.trace.project, out.dialects);
    std::vector<ChapterLabel> own = chapter_labels(text, out.dialects);
    const ManuscriptScope scope(manuscript, own);
    out.labels_changed = manuscript.set_open(path, std::move(own));
    manuscript.refresh();
    out.findings = collect_findings(text, keys, &scope, out.dialects, out.conventions);
    manuscript.add_duplicates(path, out.findings);
    out.manuscript = manuscript.root();
  } else {
    out.findings = collect_findings(text, keys, nullptr, out.dialects, out.conventions);
  }
  keep_wanted(text, out.settings, out.findings);
  return out;
}

void forget_document(Caches& caches, const DocumentUri& document) {
  caches.bibliographies.forget(document.uri);
  if (document.file_path) caches.manuscripts.close(document.file_path->lexically_normal().string());
}

}  // namespace orvel::analysis
