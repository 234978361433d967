// Collecting the files and checking one file.
#include "check.hpp"

#include <algorithm>
#include <iostream>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "fix.hpp"
#include "orvel/cite.hpp"
#include "orvel/diagnostics.hpp"
#include "orvel/file.hpp"
#include "orvel/lint.hpp"
#include "orvel/platform.hpp"
#include "orvel/uri.hpp"

namespace orvel::check {
namespace fs = std::filesystem;

void report_failure(const std::string& reason) {
  std::cerr << "orvel-check: " << reason << '\n';
}

void Counts::count(const Failure& f) {
  switch (f.kind) {
    case Failure::Kind::Read:
      ++unreadable;
      break;
    case Failure::Kind::List:
      ++unlisted;
      break;
    case Failure::Kind::Write:
      ++unwritten;
      break;
  }
}

namespace {

// An editor does not send a byte order mark as part of the text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

void fail(std::vector<Failure>& failures, Failure::Kind kind, const fs::path& path,
          std::string reason) {
  report_failure(reason);
  failures.push_back({kind, path, std::move(reason)});
}

void collect_markdown(const fs::path& dir, std::vector<fs::path>& out,
                      std::vector<Failure>& failures) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    fail(failures, Failure::Kind::List, dir, "cannot list " + dir.string() + ": " + ec.message());
    return;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    std::error_code kind_ec;
    if (it->is_directory(kind_ec) && !it->is_symlink(kind_ec)) {
      if (!name.starts_with('.')) collect_markdown(path, out, failures);
    } else if (path.extension() == ".md" && it->is_regular_file(kind_ec)) {
      out.push_back(path);
    }
  }
  if (ec)
    fail(failures, Failure::Kind::List, dir, "cannot list " + dir.string() + ": " + ec.message());
}

}  // namespace

std::vector<fs::path> collect_directory(const fs::path& dir, const fs::path& base,
                                        std::vector<Failure>& failures) {
  std::vector<fs::path> found;
  collect_markdown(dir, found, failures);
  std::sort(found.begin(), found.end());
  if (!base.empty()) {
    for (fs::path& f : found) f = f.lexically_relative(base);
  }
  return found;
}

std::vector<fs::path> collect_files(const std::vector<std::string>& paths,
                                    std::vector<Failure>& failures) {
  std::vector<fs::path> files;
  std::set<fs::path> seen;  // absolute and lexically normal
  const auto add = [&](fs::path file) {
    std::error_code ec;
    if (seen.insert(fs::absolute(file, ec).lexically_normal()).second)
      files.push_back(std::move(file));
  };
  for (const std::string& arg : paths) {
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      // "." names the files as paths relative to it: ch/one.md, not ./ch/one.md.
      for (fs::path& f : collect_directory(arg, arg == "." ? "." : "", failures)) add(std::move(f));
    } else {
      add(arg);  // a file that cannot be read is reported when it is read
    }
  }
  return files;
}

std::optional<CheckedFile> check_file(const fs::path& file, const Options& o, Counts& counts,
                                      std::vector<Failure>& failures,
                                      BibliographyReadings& readings) {
  Result<std::string> read = read_text_file(file);
  if (!read) {
    fail(failures, Failure::Kind::Read, file, read.error().chain());
    return std::nullopt;
  }
  CheckedFile c;
  c.path = file;
  c.text = std::move(read).value();
  const bool byte_order_mark = c.text.starts_with(kByteOrderMark);
  if (byte_order_mark) c.text.erase(0, kByteOrderMark.size());
  ++counts.files;

  if (o.fix) {
    Fixed fixed = fix_punctuation(c.text);
    if (fixed.replacements > 0) {
      if (byte_order_mark) fixed.text.insert(0, kByteOrderMark);
      if (const std::optional<std::string> failed =
              platform::replace_file_content(file, fixed.text)) {
        fail(failures, Failure::Kind::Write, file, *failed);
      } else {
        readings.clear();
        c.replacements = fixed.replacements;
        c.text = std::move(fixed.text);
        if (byte_order_mark) c.text.erase(0, kByteOrderMark.size());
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
  // The keys as the server reads them, and from the same read what explains a reading that
  // stops short.
  ReadingNotes notes;
  auto lookup = lsp::lookup_bibliography(
      document, [&](const fs::path& bib) -> Result<std::vector<std::string>> {
        auto it = readings.find(bib);
        if (it == readings.end()) it = readings.emplace(bib, cite::load_keys_explained(bib)).first;
        const Result<cite::KeysReading>& reading = it->second;
        if (!reading) return reading.error();
        notes[bib] = {reading.value().unclosed, reading.value().json_fault};
        return reading.value().keys;
      });
  const std::vector<lsp::Diagnostic> all =
      lsp::collect_diagnostics(c.text, lsp::key_set(std::move(lookup.entries)));
  c.trace = std::move(lookup.trace);
  c.explanation = explain(document, c.trace, notes);

  for (const lsp::Diagnostic& d : all) {
    const int severity = severity_of(d);
    if (severity < 1 || severity > o.min_severity) continue;
    ++counts.by_severity[static_cast<std::size_t>(severity)];
    c.shown.push_back(d);
  }
  if (o.stats) {
    c.words = lint::count_words(c.text);
    counts.words += c.words;
  }
  return c;
}

}  // namespace orvel::check
