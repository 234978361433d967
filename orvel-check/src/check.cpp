// Collecting the files and checking one file.
#include "check.hpp"

#include <algorithm>
#include <iostream>
#include <system_error>
#include <utility>

#include "fix.hpp"
#include "orvel/diagnostics.hpp"
#include "orvel/file.hpp"
#include "orvel/uri.hpp"

namespace orvel::check {
namespace fs = std::filesystem;

void report_failure(const std::string& reason) {
  std::cerr << "orvel-check: " << reason << '\n';
}

namespace {

void collect_markdown(const fs::path& dir, std::vector<fs::path>& out, bool& ok) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    report_failure("cannot list " + dir.string() + ": " + ec.message());
    ok = false;
    return;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    std::error_code kind_ec;
    if (it->is_directory(kind_ec) && !it->is_symlink(kind_ec)) {
      if (!name.starts_with('.')) collect_markdown(path, out, ok);
    } else if (path.extension() == ".md" && it->is_regular_file(kind_ec)) {
      out.push_back(path);
    }
  }
  if (ec) {
    report_failure("cannot list " + dir.string() + ": " + ec.message());
    ok = false;
  }
}

}  // namespace

std::vector<fs::path> collect_files(const std::vector<std::string>& paths, bool& ok) {
  std::vector<fs::path> files;
  for (const std::string& arg : paths) {
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      std::vector<fs::path> found;
      collect_markdown(arg, found, ok);
      std::sort(found.begin(), found.end());
      // "." names the files as paths relative to it: ch/one.md, not ./ch/one.md.
      if (arg == ".") {
        for (fs::path& f : found) f = f.lexically_relative(".");
      }
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.emplace_back(arg);  // a file that cannot be read is reported when it is read
    }
  }
  return files;
}

std::optional<CheckedFile> check_file(const fs::path& file, const Options& o, Counts& counts,
                                      bool& ok) {
  Result<std::string> read = read_text_file(file);
  if (!read) {
    report_failure(read.error().chain());
    ok = false;
    ++counts.unreadable;
    return std::nullopt;
  }
  CheckedFile c;
  c.path = file;
  c.text = std::move(read).value();
  ++counts.files;

  if (o.fix) {
    Fixed fixed = fix_punctuation(c.text);
    if (fixed.replacements > 0) {
      if (const std::optional<std::string> failed = replace_file_content(file, fixed.text)) {
        report_failure(*failed);
        ok = false;
      } else {
        c.replacements = fixed.replacements;
        c.text = std::move(fixed.text);
      }
    }
  }

  // The same steps as the server's analysis of an opened document with this file's URI: the
  // URI parsed and normalised, its local path, the bibliography of that path, the analysis.
  std::error_code ec;
  const fs::path absolute = fs::absolute(file, ec).lexically_normal();
  const std::string file_uri = lsp::file_path_to_uri(absolute);
  lsp::DocumentUri parsed =
      lsp::parse_document_uri(file_uri).value_or(lsp::DocumentUri{file_uri, absolute});
  const fs::path document = parsed.file_path.value_or(absolute);
  c.uri = std::move(parsed.uri);
  auto lookup = lsp::lookup_bibliography_keys(document);
  const std::vector<lsp::Diagnostic> all =
      lsp::collect_diagnostics(c.text, lsp::key_set(std::move(lookup.entries)));
  c.trace = std::move(lookup.trace);
  c.explanation = explain(document, c.trace);

  for (const lsp::Diagnostic& d : all) {
    const int severity = severity_of(d);
    if (severity < 1 || severity > o.min_severity) continue;
    ++counts.by_severity[static_cast<std::size_t>(severity)];
    c.shown.push_back(d);
  }
  return c;
}

}  // namespace orvel::check
