// The analysis of one document, as both programs run it: its project's settings, its
// bibliography, its findings.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "orvel/analysis/bibliography.hpp"
#include "orvel/analysis/bibliography_cache.hpp"
#include "orvel/analysis/conventions.hpp"
#include "orvel/analysis/findings.hpp"
#include "orvel/analysis/manuscript.hpp"
#include "orvel/analysis/protocol.hpp"
#include "orvel/analysis/settings.hpp"

namespace orvel::analysis {

// What analyses keep from one to the next. Not thread-safe.
struct Caches {
  BibliographyKeyCache bibliographies;
  Manuscripts manuscripts;
};

struct DocumentAnalysis {
  std::vector<Finding> findings;  // in the order they are published
  BibliographyTrace trace;        // how the bibliography was found
  BibliographyKeys bibliography;  // what citations were checked against (no set: nothing)
  CheckSettings settings;         // of the project's manifest
  cite::Dialects dialects;        // the cross-reference syntaxes its toolchain declares
  lint::Conventions conventions;  // the writer's, which every rule read the text with
  // In manuscript mode: the project's root, and whether the document's labels (or their lines)
  // changed since its last analysis, which may change the findings of the other chapters.
  std::optional<std::filesystem::path> manuscript;
  bool labels_changed = false;
};

// The cross-reference syntaxes of a book's toolchain: Quarto's (with its custom kinds),
// bookdown's, or, for a pandoc defaults or metadata file, pandoc-crossref's; none otherwise.
[[nodiscard]] cite::Dialects book_dialects(const project::Book& book);

// Analyses `text` as the document `document`: for a local file, its project (with the settings
// of its manifest) and bibliography are looked up (afresh, through `caches`); other documents
// get no citation findings. The findings are those the writer keeps (keep_wanted).
[[nodiscard]] DocumentAnalysis analyze_document(const DocumentUri& document, std::string_view text,
                                                Caches& caches);

// Drops what only the analyses of `document` held: its chapter counts with its file again.
void forget_document(Caches& caches, const DocumentUri& document);

}  // namespace orvel::analysis
