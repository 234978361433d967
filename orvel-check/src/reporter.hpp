// How orvel-check prints what it found: one reporter per output format behind one interface.
#pragma once

#include <memory>

#include "check.hpp"

namespace orvel::check {

class Reporter {
 public:
  virtual ~Reporter() = default;
  // One checked file, in the order the files are checked.
  virtual void file(const CheckedFile& f) = 0;
  // Something the run could not do, when it happens (already reported on standard error).
  virtual void failure(const Failure& f) = 0;
  // After the last file: the summary of the whole run.
  virtual void finish(const Counts& counts) = 0;
};

// "path:line:column: severity: message" per finding, each file's in reading order, the project
// explanations on standard error, and a summary line.
[[nodiscard]] std::unique_ptr<Reporter> make_text_reporter(const Options& o);
// The same with findings as GitHub Actions workflow commands.
[[nodiscard]] std::unique_ptr<Reporter> make_github_reporter(const Options& o);
// One JSON document: each file's published diagnostics and project, then the summary.
[[nodiscard]] std::unique_ptr<Reporter> make_json_reporter(const Options& o);

// One SARIF log with one run, for code scanning.
[[nodiscard]] std::unique_ptr<Reporter> make_sarif_reporter(const Options& o);

// The reporter of `o.format`.
[[nodiscard]] std::unique_ptr<Reporter> make_reporter(const Options& o);

}  // namespace orvel::check
