// The check of one file: read, fix, analyse, explain.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "collect.hpp"
#include "explain.hpp"
#include "orvel/analysis/analyze.hpp"
#include "orvel/analysis/bibliography.hpp"
#include "orvel/analysis/protocol.hpp"
#include "orvel/cite.hpp"
#include "report.hpp"

namespace orvel::check {

struct Options {
  Format format = Format::Text;
  analysis::DiagnosticSeverity min_severity = analysis::DiagnosticSeverity::Hint;  // everything
  bool quiet = false;
  bool fix = false;
  bool stats = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> paths;
};

// One file as it was checked.
struct CheckedFile {
  std::filesystem::path path;               // as named on the command line or found in a directory
  std::string uri;                          // the URI the server would know it by
  std::string text;                         // the text that was analysed (after --fix, no BOM)
  std::size_t replacements = 0;             // written by --fix
  std::size_t words = 0;                    // with --stats
  std::vector<analysis::Diagnostic> shown;  // the findings at or above the threshold
  std::vector<analysis::Rule> rules;        // the rule of each
  analysis::BibliographyTrace trace;        // how its bibliography was found
  Explanation explanation;                  // the same in words
};

struct Counts {
  std::size_t files = 0;
  std::size_t unreadable = 0;
  std::size_t unlisted = 0;                               // directories that could not be listed
  std::size_t unwritten = 0;                              // fixes that could not be written
  std::array<std::size_t, kSeverityCount> by_severity{};  // in the order of kSeverities
  std::size_t words = 0;                                  // with --stats
  std::optional<std::uint64_t> word_target;  // the manifest's, for the project the run is in

  // Counts `f` by its kind.
  void count(const Failure& f);
};

// Reads, fixes (with --fix) and analyses `file` as the server analyses an opened document, and
// counts its findings. Nothing when it cannot be read; a failure to read or to write a fix is
// reported and added to `failures` (which Counts::count then counts).
[[nodiscard]] std::optional<CheckedFile> check_file(const std::filesystem::path& file,
                                                    const Options& o, Counts& counts,
                                                    std::vector<Failure>& failures,
                                                    analysis::Caches& caches);

}  // namespace orvel::check
