// The analysis of one document, as both programs run it: its project's settings, its
// bibliography, its findings.
#pragma once

#include <string_view>
#include <vector>

#include "orvel/analysis/bibliography.hpp"
#include "orvel/analysis/bibliography_cache.hpp"
#include "orvel/analysis/findings.hpp"
#include "orvel/analysis/protocol.hpp"
#include "orvel/analysis/settings.hpp"

namespace orvel::analysis {

// What analyses keep from one to the next. Not thread-safe.
struct Caches {
  BibliographyKeyCache bibliographies;
};

struct DocumentAnalysis {
  std::vector<Finding> findings;  // in the order they are published
  BibliographyTrace trace;        // how the bibliography was found
  BibliographyKeys bibliography;  // what citations were checked against (no set: nothing)
  CheckSettings settings;         // of the project's manifest
};

// Analyses `text` as the document `document`: for a local file, its project (with the settings
// of its manifest) and bibliography are looked up (afresh, through `caches`); other documents
// get no citation findings. The findings are those the writer keeps (keep_wanted).
[[nodiscard]] DocumentAnalysis analyze_document(const DocumentUri& document, std::string_view text,
                                                Caches& caches);

// Drops what only the analyses of `uri` held.
void forget_document(Caches& caches, std::string_view uri);

}  // namespace orvel::analysis
