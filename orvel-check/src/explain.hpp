// Why the citations of a document are or are not checked: the bibliography lookup's trace in
// words.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "orvel/analysis/bibliography.hpp"
#include "orvel/analysis/settings.hpp"
#include "orvel/cite.hpp"

namespace orvel::check {

struct Explanation {
  // "project /r (manifest /r/orvel.toml)", or "no project manifest for /r/ch".
  std::string heading;
  // One line per thing that decided the outcome, in the order the lookup met them; the last
  // says whether citations are checked.
  std::vector<std::string> notes;

  std::optional<std::filesystem::path> manifest;      // the manifest used
  std::optional<std::filesystem::path> bibliography;  // the (first) file whose entries are used
  std::size_t entries = 0;
  bool citations_checked = false;
  // Where the project declares its bibliographies through its toolchain or as a list: each one
  // with its entries (nothing when it does not exist or cannot be read).
  struct Bibliography {
    std::filesystem::path file;
    std::filesystem::path declared_in;
    std::optional<std::size_t> entries;
  };
  std::vector<Bibliography> bibliographies;
  bool declared = false;  // the lookup used what the project declares beyond orvel.toml's file

  // heading and notes as indented lines, each ending in a line feed.
  [[nodiscard]] std::string text() const;
};

// What the readers found that explains the reading of one bibliography file.
struct ReadingNote {
  std::optional<cite::UnclosedEntry> unclosed;
  std::optional<cite::JsonFault> json_fault;
  std::optional<std::string> yaml_fault;
};
using ReadingNotes = std::map<std::filesystem::path, ReadingNote>;

// `document` is the path the lookup was given; `notes` are by file as the trace names it.
[[nodiscard]] Explanation explain(const std::filesystem::path& document,
                                  const analysis::BibliographyTrace& trace,
                                  const ReadingNotes& notes = {});

// Adds what the manifest's table `check` says and what of it was ignored.
void explain_settings(Explanation& e, const analysis::CheckSettings& settings);

}  // namespace orvel::check
