// What a writer wants to see of a bibliography entry (its authors, year, title and where it was
// published), read from BibTeX or CSL-JSON with LaTeX made readable, and where the entry stands
// in its file. Read only when asked for; the key readers in cite.hpp never depend on this.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/cite.hpp"
#include "orvel/error.hpp"

namespace orvel::cite {

// A place in a file: its line from 0, and the UTF-16 code units before it on that line.
struct FilePoint {
  std::size_t line = 0;
  std::size_t character = 0;

  friend bool operator==(const FilePoint&, const FilePoint&) = default;
};

struct BibDetails {
  std::string key;
  std::vector<std::string> authors;  // family names of the first three authors (or editors)
  std::size_t author_count = 0;      // all of them; "others" counts as one more
  std::string year;
  std::string title;      // empty when the entry has none
  std::string container;  // journal or book it appeared in, else its publisher
  // The entry in its file: from its at sign to the end of its key in BibTeX; the braces of the
  // object whose "id" is the key in CSL-JSON (start on the opening one).
  FilePoint start;
  FilePoint end;

  friend bool operator==(const BibDetails&, const BibDetails&) = default;
};

// Each shown field is cut to this many bytes (at a character boundary, followed by "...").
inline constexpr std::size_t kMaxDetailBytes = 500;

// The entries of a BibTeX text with the same keys, in the same order, as parse_bib.
[[nodiscard]] std::vector<BibDetails> parse_bib_details(std::string_view text);

// The entries of a CSL-JSON text with the same keys, in the same order, as parse_csl_json.
[[nodiscard]] std::vector<BibDetails> parse_csl_json_details(std::string_view text);

// load(path) with details: fails exactly when load fails. `opened`, when given, gets the file as
// the read opened it.
[[nodiscard]] Result<std::vector<BibDetails>> load_details(const std::filesystem::path& path,
                                                           Opened* opened = nullptr);

// A BibTeX value as a reader sees it: braces dropped, accents and escapes as the characters
// they stand for, commands reduced to their argument, white space folded into single spaces;
// cut to kMaxDetailBytes.
[[nodiscard]] std::string readable_latex(std::string_view value);

}  // namespace orvel::cite
