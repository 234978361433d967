// Checking one file.
#include "check.hpp"

#include <algorithm>
#include <iostream>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "fix.hpp"
#include "orvel/analysis/diagnostics.hpp"
#include "orvel/analysis/uri.hpp"
#include "orvel/cite.hpp"
#include "orvel/file.hpp"
#include "orvel/lint.hpp"

namespace orvel::check {
namespace fs = std::filesystem;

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

}  // namespace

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
      if (const std::optional<std::string> failed = replace_file_content(file, fixed.text)) {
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
  const std::string file_uri = analysis::file_path_to_uri(absolute);
  analysis::DocumentUri parsed =
      analysis::parse_document_uri(file_uri).value_or(analysis::DocumentUri{file_uri, absolute});
  const fs::path document = parsed.file_path.value_or(absolute);
  c.uri = std::move(parsed.uri);
  // The keys as the server reads them, and from the same read what explains a reading that
  // stops short.
  ReadingNotes notes;
  auto lookup = analysis::lookup_bibliography(
      document, [&](const fs::path& bib) -> Result<std::vector<std::string>> {
        auto it = readings.find(bib);
        if (it == readings.end()) it = readings.emplace(bib, cite::load_keys_explained(bib)).first;
        const Result<cite::KeysReading>& reading = it->second;
        if (!reading) return reading.error();
        notes[bib] = {reading.value().unclosed, reading.value().json_fault};
        return reading.value().keys;
      });
  const std::vector<analysis::Diagnostic> all =
      analysis::collect_diagnostics(c.text, analysis::key_set(std::move(lookup.entries)));
  c.trace = std::move(lookup.trace);
  c.explanation = explain(document, c.trace, notes);

  for (const analysis::Diagnostic& d : all) {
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
