// The line formats, text and GitHub: one line per finding on standard output, the project
// explanations on standard error, and a summary line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <numeric>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/platform.hpp"
#include "reporter.hpp"

namespace orvel::check {
namespace {

using LineFormat = std::string (*)(std::string_view path, const analysis::Diagnostic& d,
                                   std::uint32_t column);

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + ' ' + std::string(n == 1 ? one : many);
}

// "3 files checked, 0 errors, 2 warnings, 1 information, 4 hints": every severity down to the
// threshold, then the files that could not be read, if any.
std::string summary_line(const Counts& c, analysis::DiagnosticSeverity min_severity) {
  std::string out = plural(c.files, "file", "files") + " checked";
  const std::span<const SeverityNames> counted = severities_down_to(min_severity);
  for (std::size_t i = 0; i < counted.size(); ++i)
    out += ", " + plural(c.by_severity[i], counted[i].word, counted[i].plural);
  if (c.unreadable > 0) out += ", " + plural(c.unreadable, "file", "files") + " not read";
  if (c.unlisted > 0) out += ", " + plural(c.unlisted, "folder", "folders") + " not listed";
  if (c.unwritten > 0) out += ", " + plural(c.unwritten, "fix", "fixes") + " not written";
  return out;
}

std::string words_text(std::uint64_t n) {
  return group_digits(n) + (n == 1 ? " word" : " words");
}

class LineReporter final : public Reporter {
 public:
  LineReporter(const Options& o, LineFormat format) : options_(o), format_(format) {}

  void file(const CheckedFile& f) override {
    if (options_.quiet) return;
    const std::string path = platform::path_to_utf8(f.path);
    if (f.replacements > 0)
      std::cout << path << ": " << plural(f.replacements, "replacement", "replacements") << '\n';
    // Each project is explained once, before the first of its files' findings.
    const std::string explanation = f.explanation.text();
    if (explained_.insert(explanation).second) std::cerr << explanation;

    // In reading order: by line, then column; findings at one place keep the server's order.
    std::vector<analysis::Position> starts;
    starts.reserve(f.shown.size());
    for (const analysis::Diagnostic& d : f.shown) starts.push_back(d.range.start);
    const std::vector<std::uint32_t> columns = character_columns(f.text, starts);
    std::vector<std::size_t> order(f.shown.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return starts[a].line != starts[b].line ? starts[a].line < starts[b].line
                                              : columns[a] < columns[b];
    });
    for (const std::size_t i : order) std::cout << format_(path, f.shown[i], columns[i]) << '\n';
    if (options_.stats) std::cout << path << ": " << words_text(f.words) << '\n';
  }

  // GitHub shows an annotation; the text format has said it on standard error already.
  void failure(const Failure& f) override {
    if (format_ == &github_line)
      std::cout << github_failure(platform::path_to_utf8(f.path), f.reason) << '\n';
  }

  void finish(const Counts& counts) override {
    if (options_.stats) {
      std::cout << words_text(counts.words) << " in " << plural(counts.files, "file", "files")
                << '\n';
      if (counts.word_target && *counts.word_target > 0) {
        const std::uint64_t target = *counts.word_target;
        // Rounded to the nearest whole per cent, a half up.
        const std::uint64_t percent = (counts.words * 200 + target) / (2 * target);
        std::cout << group_digits(counts.words) << " of " << words_text(target) << ", " << percent
                  << " %\n";
      }
    }
    std::cout << summary_line(counts, options_.min_severity) << '\n';
  }

 private:
  const Options& options_;
  LineFormat format_;
  std::set<std::string> explained_;
};

}  // namespace

std::unique_ptr<Reporter> make_text_reporter(const Options& o) {
  return std::make_unique<LineReporter>(o, &text_line);
}

std::unique_ptr<Reporter> make_github_reporter(const Options& o) {
  return std::make_unique<LineReporter>(o, &github_line);
}

std::unique_ptr<Reporter> make_reporter(const Options& o) {
  switch (o.format) {
    case Format::Sarif:
      return make_sarif_reporter(o);
    case Format::Json:
      return make_json_reporter(o);
    case Format::Github:
      return make_github_reporter(o);
    case Format::Text:
      break;
  }
  return make_text_reporter(o);
}

}  // namespace orvel::check
