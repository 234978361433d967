// libFuzzer entry point: a chapter analysed under the writer's conventions, in a random
// language, with a random [check] table, the cross-reference dialects a byte picks, and the
// suppression comments of the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orvel/analysis/conventions.hpp"
#include "orvel/analysis/findings.hpp"
#include "orvel/analysis/positions.hpp"
#include "orvel/analysis/settings.hpp"
#include "orvel/analysis/suppressions.hpp"
#include "orvel/lint.hpp"
#include "orvel/project.hpp"
#include "orvel/utf8.hpp"

namespace {

using namespace orvel;
using namespace orvel::analysis;

// Traps instead of throwing or returning, so libFuzzer records any broken property as a crash at
// the check that failed.
void check(bool ok) {
  if (!ok) __builtin_trap();
}

// True at the end of the text or where the byte is not a UTF-8 continuation byte (10xxxxxx). In
// "é" (C3 A9), offset 1 holds A9, and A9 & 0xC0 == 0x80, so offset 1 is no boundary.
bool boundary(std::string_view text, std::size_t at) {
  return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

void check_findings(std::string_view text, const std::vector<Finding>& findings) {
  std::size_t replaced_to = 0;
  for (const Finding& f : findings) {
    check(f.start <= f.end && f.end <= text.size());
    check(boundary(text, f.start) && boundary(text, f.end));
    check(!f.message.empty());
    // The replacements apply in one pass: in text order, apart.
    if (f.replacement) {
      // Only findings with a replacement are ordered. Each one starts at or after the end of the
      // previous replacement and is never empty, so the replacements can all be applied in one
      // pass.
      check(f.start >= replaced_to && f.end > f.start);
      replaced_to = f.end;
    }
  }
  // Each diagnostic position, turned into a byte offset and back, must come out unchanged.
  for (const Diagnostic& d : to_diagnostics(text, findings)) {
    for (const Position p : {d.range.start, d.range.end})
      check(offset_to_position(text, position_to_offset(text, p)) == p);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // The first byte is read bit by bit. Bit 1 turns conventions on and bit 2 passes `lang` as the
  // project language. Bits 4, 8 and 16 pick the three cross-reference dialects, and bit 32 sets a
  // custom Quarto kind.
  const unsigned flags = in.ConsumeIntegral<std::uint8_t>();
  const std::string lang = in.ConsumeRandomLengthString(64);
  const std::string table = in.ConsumeRandomLengthString(256);
  const std::string text = in.ConsumeRemainingBytesAsString();
  // Invalid UTF-8 returns 0 at once, so every check below sees only valid text.
  if (!utf8::valid(text)) return 0;  // an editor's text, or a file the checker could read

  CheckSettings settings;
  // The fuzzed table follows a fixed "[check]" header. When it fails to parse, the default
  // settings stay.
  if (const auto manifest = project::parse_manifest("[check]\n" + table)) {
    settings = check_settings(manifest.value().check);
    check(std::is_sorted(settings.allowed.begin(), settings.allowed.end()));
  }
  const ProjectConventions project{
      (flags & 1) != 0 || settings.conventions,
      (flags & 2) != 0 ? std::optional<std::string>(lang) : std::nullopt};
  const lint::Conventions conventions = chapter_conventions(text, project);
  // The prose ranges must be non-empty, lie inside the text, and rise without overlapping.
  // `prose_to` holds the end of the previous range.
  std::size_t prose_to = 0;
  for (const auto& [start, end] : conventions.prose) {
    check(prose_to <= start && start < end && end <= text.size());
    prose_to = end;
  }
  cite::Dialects dialects;
  dialects.quarto = (flags & 4) != 0;
  dialects.bookdown = (flags & 8) != 0;
  dialects.crossref = (flags & 16) != 0;
  if ((flags & 32) != 0) dialects.quarto_kinds = {"vid"};

  const StringSet keys{"known", "smith2020"};
  std::vector<Finding> findings = collect_findings(text, keys, nullptr, dialects, conventions);
  check_findings(text, findings);
  // With conventions active, smart-punctuation and undefined-citation findings may only start in
  // prose.
  if (conventions.active()) {
    for (const Finding& f : findings) {
      if (f.rule == Rule::SmartPunctuation || f.rule == Rule::UndefinedCitation)
        check(conventions.in_prose(f.start));
    }
  }
  // Kept unfiltered, so that keep_wanted is shown only to drop findings. Each finding it keeps,
  // except UnknownRule ones, must appear here and must not belong to a disabled rule.
  const std::vector<Finding> all = findings;
  keep_wanted(text, settings, findings);
  check_findings(text, findings);
  for (const Finding& f : findings) {
    if (f.rule == Rule::UnknownRule) continue;
    check(!settings.disabled.contains(f.rule));
    check(std::find(all.begin(), all.end(), f) != all.end());
  }
  (void)lint::count_words(text);
  return 0;
}
