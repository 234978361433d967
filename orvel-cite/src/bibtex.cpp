// BibTeX reader: entry keys and one-line titles, found by at signs and balanced braces.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>

#include "bibtex_entries.hpp"
#include "orvel/ascii.hpp"
#include "orvel/bytes.hpp"
#include "orvel/cite.hpp"
#include "orvel/unicode.hpp"
#include "orvel/utf8.hpp"

namespace orvel::cite {
using bibtex::for_each_entry;
using bibtex::matching_brace;
namespace {

// The next "t" or "T".
std::size_t next_t(std::string_view text, std::size_t at) {
  return bytes::find(
      text, at, text.size(),
      [](std::uint64_t w) { return bytes::equal(w | (bytes::kOnes * 0x20), 't'); },
      [](char c) { return (c | 0x20) == 't'; });
}

// Whether the character that ends just before `at` is alphanumeric.
bool alphanumeric_before(std::string_view text, std::size_t at) {
  return at > 0 && is_alphanumeric(utf8::decode_before(text, at).cp);
}

// Offset of the next "title" in any ASCII case at or after `from`, or npos.
std::size_t find_title_word(std::string_view text, std::size_t from) {
  static constexpr std::string_view kWord = "title";
  for (std::size_t at = next_t(text, from); at + kWord.size() <= text.size();
       at = next_t(text, at + 1)) {
    std::size_t i = 1;
    while (i < kWord.size() && ascii_lower(text[at + i]) == kWord[i]) ++i;
    if (i == kWord.size()) return at;
  }
  return std::string_view::npos;
}

// The raw value that starts at `at` (just after the equals sign and its white space).
std::string_view raw_value(std::string_view entry, std::size_t at) {
  if (at >= entry.size()) return {};
  if (entry[at] == '"') {
    const std::size_t close = entry.find('"', at + 1);
    return entry.substr(at + 1, close == std::string_view::npos ? close : close - at - 1);
  }
  if (entry[at] == '{') {
    const std::size_t close = matching_brace(entry, at);
    if (close == std::string_view::npos) return {};
    return entry.substr(at + 1, close - at - 1);
  }
  const std::size_t stop = entry.find_first_of(",}", at);
  return trim(entry.substr(at, stop == std::string_view::npos ? stop : stop - at));
}

// The value without braces, its white space runs folded into single spaces. The result is
// never longer than the value: each space written stands for at least one byte passed over.
std::string clean_value(std::string_view raw) {
  std::string out(raw.size(), '\0');
  char* const first = out.data();
  char* o = first;
  bool pending_space = false;
  for (std::size_t at = 0; at < raw.size();) {
    const auto b = static_cast<unsigned char>(raw[at]);
    std::size_t len = 1;
    bool space = false;
    if (b < 0x80) {
      if (b == '{' || b == '}') {
        ++at;
        continue;
      }
      space = is_white_space(b);
    } else {
      const utf8::Char c = utf8::decode(raw, at);
      len = c.len;
      space = is_white_space(c.cp);
    }
    if (space) {
      pending_space = o != first;
    } else {
      if (pending_space) *o++ = ' ';
      pending_space = false;
      std::memcpy(o, raw.data() + at, len);
      o += len;
    }
    at += len;
  }
  out.resize(static_cast<std::size_t>(o - first));
  return out;
}

// The title field's text, or the key when the entry has no title field. The search does not
// know field boundaries: the first "title" that looks like a field name wins.
std::string find_title(std::string_view entry, std::string_view key) {
  for (std::size_t at = find_title_word(entry, 0); at != std::string_view::npos;
       at = find_title_word(entry, at + 5)) {
    if (alphanumeric_before(entry, at)) continue;
    const std::size_t eq = skip_white_space(entry, at + 5);
    if (eq < entry.size() && entry[eq] == '=')
      return clean_value(raw_value(entry, skip_white_space(entry, eq + 1)));
  }
  return std::string(key);
}

}  // namespace

std::vector<BibEntry> parse_bib(std::string_view text) {
  std::vector<BibEntry> out;
  for_each_entry(
      text,
      [&out](std::string_view key, std::string_view entry) {
        out.push_back({std::string(key), find_title(entry, key)});
      },
      [](std::size_t) {});
  return out;
}

std::vector<std::string> parse_bib_keys(std::string_view text) {
  std::vector<std::string> out;
  for_each_entry(
      text, [&out](std::string_view key, std::string_view) { out.emplace_back(key); },
      [](std::size_t) {});
  return out;
}

void BibKeyParser::feed(std::string_view piece) {
  pending_.append(piece);
  // The walk starts again from the entry it stopped at; waiting until that part has doubled
  // keeps an entry that spans many pieces from being scanned once per piece.
  if (pending_.size() < walk_at_) return;
  const std::size_t stop = for_each_entry(
      pending_, [this](std::string_view key, std::string_view) { keys_.emplace_back(key); },
      [](std::size_t) {}, false);
  pending_.erase(0, stop);
  walk_at_ = 2 * pending_.size();
}

std::vector<std::string> BibKeyParser::finish() && {
  for_each_entry(
      pending_, [this](std::string_view key, std::string_view) { keys_.emplace_back(key); },
      [](std::size_t) {});
  return std::move(keys_);
}

std::optional<UnclosedEntry> find_unclosed_bib_entry(std::string_view text) {
  std::size_t entries = 0;
  std::optional<UnclosedEntry> out;
  for_each_entry(
      text, [&entries](std::string_view, std::string_view) { ++entries; },
      [&](std::size_t at) {
        const auto lines =
            std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
        out = UnclosedEntry{static_cast<std::size_t>(lines) + 1, entries};
      });
  return out;
}

}  // namespace orvel::cite
