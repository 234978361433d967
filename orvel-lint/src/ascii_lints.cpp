// Non-ASCII and typographic characters: one finding per character outside ASCII.
#include <cstdint>

#include "orvel/ascii.hpp"
#include "orvel/bytes.hpp"
#include "orvel/lint.hpp"
#include "orvel/utf8.hpp"

namespace orvel::lint {
namespace {

struct Replacement {
  char32_t cp;
  std::string_view ascii;
};

// Only these have an ASCII spelling. Look-alikes such as the reversed quotation marks, the other
// dashes and the other spaces are left out on purpose: they get a plain code-point finding.
constexpr Replacement kReplacements[] = {
    {0x00A0, " "},  {0x2002, " "},  {0x2003, " "},   {0x2009, " "}, {0x2013, "-"},
    {0x2014, "--"}, {0x2018, "'"},  {0x2019, "'"},   {0x201A, "'"}, {0x201C, "\""},
    {0x201D, "\""}, {0x201E, "\""}, {0x2026, "..."}, {0x2032, "'"}, {0x2033, "\""},
};

void append_hex(std::string& out, char32_t cp) {
  char digits[8];
  int count = 0;
  do {
    digits[count++] = hex_digit(cp);
    cp >>= 4;
  } while (cp != 0);
  for (int i = count; i < 4; ++i) out += '0';
  while (count > 0) out += digits[--count];
}

LintFinding finding_for(char32_t cp, std::size_t start, std::size_t end) {
  LintFinding f;
  f.start = start;
  f.end = end;
  // The character is re-encoded from its code point, so the message is valid UTF-8 even for a
  // stray byte (decoded as U+FFFD).
  if (const std::optional<std::string_view> ascii = ascii_replacement(cp)) {
    f.kind = LintKind::SmartPunctuation;
    f.message.reserve(32);
    f.message += "smart punctuation '";
    utf8::append(f.message, cp);
    f.message += "' -> \"";
    f.message += *ascii;
    f.message += '"';
  } else {
    f.kind = LintKind::NonAscii;
    f.message.reserve(24);
    f.message += "non-ASCII U+";
    append_hex(f.message, cp);
    f.message += " '";
    utf8::append(f.message, cp);
    f.message += '\'';
  }
  return f;
}

}  // namespace

std::optional<std::string_view> ascii_replacement(char32_t cp) {
  for (const Replacement& r : kReplacements)
    if (r.cp == cp) return r.ascii;
  return std::nullopt;
}

std::vector<LintFinding> ascii_lints(std::string_view text) {
  std::vector<LintFinding> found;
  for (std::size_t at = bytes::next_non_ascii(text, 0); at < text.size();) {
    const utf8::Char c = utf8::decode(text, at);
    found.push_back(finding_for(c.cp, at, at + c.len));
    at = bytes::next_non_ascii(text, at + c.len);
  }
  return found;
}

}  // namespace orvel::lint
