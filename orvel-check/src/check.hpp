// The checker's steps: the files a command line names, and the check of one file (read, fix,
// analyse, explain).
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "explain.hpp"
#include "orvel/bibliography.hpp"
#include "orvel/protocol.hpp"
#include "report.hpp"

namespace orvel::check {

struct Options {
  Format format = Format::Text;
  int min_severity = kSeverityCount;  // hint: everything
  bool quiet = false;
  bool fix = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> paths;
};

// Writes "orvel-check: {reason}" on standard error.
void report_failure(const std::string& reason);

// The files that `paths` name, in argument order; each directory searched recursively for *.md
// files (hidden directories passed over, links to directories not followed) and its files
// sorted. A directory that cannot be listed is reported and makes `ok` false.
[[nodiscard]] std::vector<std::filesystem::path> collect_files(
    const std::vector<std::string>& paths, bool& ok);

// One file as it was checked.
struct CheckedFile {
  std::filesystem::path path;          // as named on the command line or found in a directory
  std::string uri;                     // the URI the server would know it by
  std::string text;                    // the text that was analysed (after --fix)
  std::size_t replacements = 0;        // written by --fix
  std::vector<lsp::Diagnostic> shown;  // the findings at or above the threshold
  lsp::BibliographyTrace trace;        // how its bibliography was found
  Explanation explanation;             // the same in words
};

struct Counts {
  std::size_t files = 0;
  std::size_t unreadable = 0;
  std::array<std::size_t, kSeverityCount + 1> by_severity{};  // indexed by severity number
};

// Reads, fixes (with --fix) and analyses `file` as the server analyses an opened document, and
// counts it. Nothing when it cannot be read; a failure to read or to write a fix is reported
// and makes `ok` false.
[[nodiscard]] std::optional<CheckedFile> check_file(const std::filesystem::path& file,
                                                    const Options& o, Counts& counts, bool& ok);

}  // namespace orvel::check
