// The analysis step.
#include "orvel/analysis/analyze.hpp"

#include <utility>

#include "orvel/analysis/suppressions.hpp"

namespace orvel::analysis {
namespace {

// What the document's project declares about the writer's conventions: its toolchain, its
// language, or [check] conventions.
ProjectConventions project_conventions(const DocumentAnalysis& analysis) {
  // The declaration starts from [check] conventions; a book of a toolchain declares them too, and
  // only a book gives a language, so a document without one keeps the default.
  ProjectConventions out;
  out.declared = analysis.settings.conventions;
  if (const project::Book* book = analysis.trace.book.get()) {
    out.declared = out.declared || book->of_toolchain();
    out.lang = book->lang;
  }
  return out;
}

}  // namespace

// Each toolchain turns on exactly one syntax, and Quarto also takes the book's cross-reference
// kinds; without a toolchain the cross-reference syntax is read only when the book has metadata.
cite::Dialects book_dialects(const project::Book& book) {
  cite::Dialects out;
  switch (book.toolchain) {
    case project::Toolchain::Quarto:
      out.quarto = true;
      out.quarto_kinds = book.crossref_kinds;
      break;
    case project::Toolchain::Bookdown:
      out.bookdown = true;
      break;
    case project::Toolchain::Pandoc:
      out.crossref = true;
      break;
    case project::Toolchain::None:
      out.crossref = book.metadata.has_value();
      break;
  }
  return out;
}

// The steps run in order: the bibliography lookup fills the trace, which gives the project (and
// with it the settings) and the book (and with it the dialects), and all of these feed the
// findings.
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
  const project::Book* book = out.trace.book.get();
  if (book) out.dialects = book_dialects(*book);
  out.conventions = chapter_conventions(text, project_conventions(out));
  // Without a bibliography the findings are checked against an empty set that outlives every call.
  const StringSet& keys = out.bibliography.set ? *out.bibliography.set : kNoKeys;
  // A book its toolchain declares is one work: its references resolve across its chapters.
  const bool one_work =
      book && (book->toolchain != project::Toolchain::None ||
               (out.settings.cross_references == CrossReferences::Manuscript && out.trace.project));
  // A book is only set by the lookup, which runs only for a document with a file path, so the path
  // read below is always present.
  if (one_work) {
    const std::string path = document.file_path->lexically_normal().string();
    Manuscript& manuscript = caches.manuscripts.of(chapter_set(*book), out.dialects);
    // The scope is built from `own` before set_open takes the vector by move.
    std::vector<ChapterLabel> own = chapter_labels(text, out.dialects);
    const ManuscriptScope scope(manuscript, own);
    out.labels_changed = manuscript.set_open(path, std::move(own));
    // The other chapters are brought up to date after this one's labels are set and before any
    // reference is checked against them.
    manuscript.refresh();
    out.findings = collect_findings(text, keys, &scope, out.dialects, out.conventions);
    manuscript.add_duplicates(path, out.findings);
    out.manuscript = manuscript.root();
  } else {
    out.findings = collect_findings(text, keys, nullptr, out.dialects, out.conventions);
  }
  // Filtering comes last, so the manuscript's duplicate warnings are subject to the same settings
  // and comments as every other finding.
  keep_wanted(text, out.settings, out.findings);
  return out;
}

void forget_document(Caches& caches, const DocumentUri& document) {
  caches.bibliographies.forget(document.uri);
  // The path is normalised the same way as when the document was opened, so it names the same
  // entry.
  if (document.file_path) caches.manuscripts.close(document.file_path->lexically_normal().string());
}

}  // namespace orvel::analysis
