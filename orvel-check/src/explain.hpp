// Why the citations of a document are or are not checked: the bibliography lookup's trace in
// words.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvel/bibliography.hpp"

namespace orvel::check {

struct Explanation {
  // "project /r (manifest /r/orvel.toml)", or "no project manifest for /r/ch".
  std::string heading;
  // One line per thing that decided the outcome, in the order the lookup met them; the last
  // says whether citations are checked.
  std::vector<std::string> notes;

  std::optional<std::filesystem::path> manifest;      // the manifest used
  std::optional<std::filesystem::path> bibliography;  // the file whose entries are used
  std::size_t entries = 0;
  bool citations_checked = false;

  // heading and notes as indented lines, each ending in a line feed.
  [[nodiscard]] std::string text() const;
};

// `document` is the path the lookup was given.
[[nodiscard]] Explanation explain(const std::filesystem::path& document,
                                  const lsp::BibliographyTrace& trace);

}  // namespace orvel::check
