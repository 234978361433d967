// Formatting of findings.
#include "report.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <numeric>

#include "orvel/utf8.hpp"

namespace orvel::check {
namespace {

// Percent-encodes for a GitHub Actions workflow command, one character at a time so nothing is
// encoded twice. With property set, ':' and ',' are encoded too, since they separate the
// properties: "notes, 100%: é.md" becomes "notes%2C 100%25%3A é.md".
std::string escape(std::string_view s, bool property) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    switch (c) {
      // '%' itself is encoded; otherwise a literal "%0A" in a message would be read back as a line
      // break.
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case ':':
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

// A linear search of four rows; rank 0 is Error and 3 is Hint, so a lower rank is more severe.
std::optional<std::size_t> severity_rank(analysis::DiagnosticSeverity severity) {
  const auto row = std::find_if(kSeverities.begin(), kSeverities.end(),
                                [&](const SeverityNames& s) { return s.severity == severity; });
  if (row == kSeverities.end()) return std::nullopt;
  return static_cast<std::size_t>(row - kSeverities.begin());
}

// Points into the constexpr table, so the pointer stays valid for the whole run; callers fall back
// to "unknown", "notice" or "note" on null.
const SeverityNames* severity_names(analysis::DiagnosticSeverity severity) {
  const std::optional<std::size_t> rank = severity_rank(severity);
  return rank ? &kSeverities[*rank] : nullptr;
}

std::optional<analysis::DiagnosticSeverity> severity_named(std::string_view word) {
  for (const SeverityNames& s : kSeverities)
    if (s.word == word) return s.severity;
  return std::nullopt;
}

// The rows from 0 to rank. For Warning (rank 1) these are the error and warning rows, which is why
// "--min-severity=warning" summarises as "0 errors, 4 warnings". A severity outside the table
// keeps all four rows.
std::span<const SeverityNames> severities_down_to(analysis::DiagnosticSeverity least) {
  const std::optional<std::size_t> rank = severity_rank(least);
  return std::span<const SeverityNames>(kSeverities).first(rank ? *rank + 1 : kSeverityCount);
}

std::vector<std::uint32_t> character_columns(std::string_view text,
                                             const std::vector<analysis::Position>& positions) {
  // Positions are visited in (line, character) order through an index permutation, so the text is
  // walked forward once while each column is still stored under its position's own index.
  std::vector<std::size_t> order(positions.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const analysis::Position& p = positions[a];
    const analysis::Position& q = positions[b];
    return p.line != q.line ? p.line < q.line : p.character < q.character;
  });

  std::vector<std::uint32_t> columns(positions.size());
  std::size_t at = 0;
  // The walk's place: the byte offset, the line, and on that line the UTF-16 units and characters
  // passed. These carry over from one target to the next, and a repeated position gets the same
  // column without a step.
  std::uint32_t line = 0, units = 0, characters = 0;
  for (const std::size_t i : order) {
    const analysis::Position& target = positions[i];
    while (at < text.size() && (line < target.line || units < target.character)) {
      if (text[at] == '\n') {
        if (line == target.line) break;  // the position lies past the end of its line
        ++line;
        units = characters = 0;
        ++at;
        continue;
      }
      const utf8::Char c = utf8::decode(text, at);
      units += c.cp >= 0x10000 ? 2 : 1;
      ++characters;
      at += c.len;
    }
    // Columns count from 1; a position past its line's end gets one past the line's last
    // character.
    columns[i] = characters + 1;
  }
  return columns;
}

std::string text_line(std::string_view path, const analysis::Diagnostic& d, std::uint32_t column) {
  std::string out(path);
  // Protocol lines count from 0, hence the + 1; the column already counts from 1.
  out += ':' + std::to_string(d.range.start.line + 1) + ':' + std::to_string(column) + ": ";
  const SeverityNames* names = severity_names(d.severity);
  out += names ? names->word : "unknown";
  out += ": ";
  out += d.message;
  return out;
}

std::string github_line(std::string_view path, const analysis::Diagnostic& d,
                        std::uint32_t column) {
  const SeverityNames* names = severity_names(d.severity);
  std::string out = "::";
  // Information and hint both map to notice, the lowest level a workflow command has; a severity
  // outside the table is a notice as well.
  out += names ? names->github : "notice";
  out += " file=" + escape_github_property(path);
  out += ",line=" + std::to_string(d.range.start.line + 1);
  out += ",col=" + std::to_string(column);
  out += "::" + escape_github_data(d.message);
  return out;
}

std::string github_failure(std::string_view path, std::string_view reason) {
  return "::error file=" + escape_github_property(path) + "::" + escape_github_data(reason);
}

std::string group_digits(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit whose remaining count, itself included, is a multiple of 3,
    // never before the first: 41230 becomes "41,230", 80000 "80,000", and 123 stays "123".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string escape_github_data(std::string_view s) {
  return escape(s, false);
}
std::string escape_github_property(std::string_view s) {
  return escape(s, true);
}

}  // namespace orvel::check
