// Checking one file.
#include "check.hpp"

#include <algorithm>
#include <iostream>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "fix.hpp"
#include "orvel/analysis/analyze.hpp"
#include "orvel/analysis/uri.hpp"
#include "orvel/cite.hpp"
#include "orvel/file.hpp"
#include "orvel/lint.hpp"
#include "orvel/platform.hpp"

namespace orvel::check {
namespace fs = std::filesystem;

// Adds one to the counter that matches the failure's kind: Read counts as unreadable, List as
// unlisted, Write as unwritten.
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

// Returns nothing only when the read fails. A failed write of fixes still returns the file, with
// its unfixed text and findings. Findings below the threshold are dropped, and so are their
// counts.
std::optional<CheckedFile> check_file(const fs::path& file, const Options& o, Counts& counts,
                                      std::vector<Failure>& failures, analysis::Caches& caches) {
  Result<std::string> read = read_text_file(file);
  if (!read) {
    fail(failures, Failure::Kind::Read, file, read.error().chain());
    return std::nullopt;
  }
  CheckedFile c;
  c.path = file;
  c.text = std::move(read).value();
  // The mark is remembered so a written fix keeps it. It is stripped so the analysed text, and
  // every offset into it, matches what an editor sends.
  const bool byte_order_mark = c.text.starts_with(kByteOrderMark);
  if (byte_order_mark) c.text.erase(0, kByteOrderMark.size());
  ++counts.files;

  // The server's analysis of an opened document with this file's URI: the URI parsed and
  // normalised, its local path, the bibliography of that path, the analysis.
  std::error_code ec;
  // An error from fs::absolute is left in ec and not reported, because the file has already been
  // read.
  const fs::path absolute = fs::absolute(file, ec).lexically_normal();
  const std::string file_uri = analysis::file_path_to_uri(absolute);
  // The URI goes back through the parser so the analysis sees the same normalised URI the server
  // would. If parsing fails, the raw URI and the absolute path stand in.
  analysis::DocumentUri parsed =
      analysis::parse_document_uri(file_uri).value_or(analysis::DocumentUri{file_uri, absolute});
  const fs::path document = parsed.file_path.value_or(absolute);
  // Makes sure the analysis always has a local path, even when the URI parsed to none.
  if (!parsed.file_path) parsed.file_path = absolute;
  analysis::DocumentAnalysis result = analysis::analyze_document(parsed, c.text, caches);

  if (o.fix) {
    // Offsets in the findings refer to the text without the mark, so replacements are applied
    // before the mark is put back.
    Fixed fixed = apply_replacements(c.text, result.findings);
    if (fixed.replacements > 0) {
      if (byte_order_mark) fixed.text.insert(0, kByteOrderMark);
      // A returned message means the write failed. Then c.text and result stay as they were before
      // the fix, so the findings shown describe the file as it is on disk.
      if (const std::optional<std::string> failed =
              platform::replace_file_content(file, fixed.text)) {
        fail(failures, Failure::Kind::Write, file, *failed);
      } else {
        c.replacements = fixed.replacements;
        c.text = std::move(fixed.text);
        // The mark inserted for writing is removed again, so c.text matches what is analysed next.
        if (byte_order_mark) c.text.erase(0, kByteOrderMark.size());
        // The analysis is run again so the shown findings and positions describe the text that was
        // written.
        result = analysis::analyze_document(parsed, c.text, caches);
      }
    }
  }
  // Moved only here, because parsed is still used by the re-analysis above.
  c.uri = std::move(parsed.uri);

  // What explains a reading that stops short comes from the same read as the keys.
  ReadingNotes notes;
  // The reading faults in result.bibliography belong to the last file the lookup read, so they are
  // keyed by that load's file.
  if (!result.trace.loads.empty() && result.bibliography.set)
    notes[result.trace.loads.back().file] = {result.bibliography.unclosed,
                                             result.bibliography.json_fault};
  c.trace = std::move(result.trace);
  c.explanation = explain(document, c.trace, notes);
  explain_settings(c.explanation, result.settings);

  const std::vector<analysis::Diagnostic> all = analysis::to_diagnostics(c.text, result.findings);
  // counted is the number of severities from the most severe down to the threshold. A finding
  // whose rank is at or past it is not shown or counted.
  const std::size_t counted = severities_down_to(o.min_severity).size();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::optional<std::size_t> rank = severity_rank(all[i].severity);
    if (!rank || *rank >= counted) continue;
    ++counts.by_severity[*rank];
    c.shown.push_back(all[i]);
    // Relies on to_diagnostics giving one diagnostic per finding, in the same order, so that index
    // i names the same finding in both.
    c.rules.push_back(result.findings[i].rule);
  }
  if (o.stats) {
    c.words = lint::count_words(c.text);
    counts.words += c.words;
  }
  return c;
}

}  // namespace orvel::check
