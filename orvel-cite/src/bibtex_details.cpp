// Entry details of BibTeX: the shown fields of each entry, and where its at sign and key stand.
#include <array>
#include <optional>
#include <string_view>

#include "bibtex_entries.hpp"
#include "orvel/ascii.hpp"
#include "orvel/bib_details.hpp"
#include "orvel/positions.hpp"
#include "shown_text.hpp"

namespace orvel::cite {
namespace {

bool is_field_name_byte(char c) {
  return !is_ascii_white_space(c) && c != '=' && c != ',' && c != '{' && c != '}' && c != '"' &&
         c != '#';
}

std::size_t skip_ascii_space(std::string_view s, std::size_t at, std::size_t stop) {
  while (at < stop && is_ascii_white_space(s[at])) ++at;
  return at;
}

// The fields of one entry, from just after its key: `on_field(name, value)` with the value's
// pieces joined ("a" # {b} gives ab, a macro its name). `wanted(name)` says which values to
// build; the others are passed over without a copy.
template <class Wanted, class OnField>
void for_each_field(std::string_view entry, std::size_t at, Wanted wanted, OnField on_field) {
  const std::size_t stop = !entry.empty() && entry.back() == '}' ? entry.size() - 1 : entry.size();
  while (at < stop) {
    const char c = entry[at];
    if (is_ascii_white_space(c) || c == ',') {
      ++at;
      continue;
    }
    const std::size_t name_start = at;
    while (at < stop && is_field_name_byte(entry[at])) ++at;
    const std::string_view name = entry.substr(name_start, at - name_start);
    if (name.empty()) {  // a stray brace, quote, equals or number sign
      const std::size_t close = c == '{' ? bibtex::matching_brace(entry, at) : at;
      at = close == std::string_view::npos || close >= stop ? stop : close + 1;
      continue;
    }
    at = skip_ascii_space(entry, at, stop);
    if (at >= stop || entry[at] != '=') continue;
    const bool keep = wanted(name);
    std::string value;
    for (;;) {
      at = skip_ascii_space(entry, at + 1, stop);
      if (at >= stop) break;
      std::size_t piece = at, piece_end = stop, next = stop;
      if (entry[at] == '{') {
        const std::size_t close = bibtex::matching_brace(entry, at);
        if (close != std::string_view::npos && close < stop) {
          piece_end = close;
          next = close + 1;
        }
        ++piece;
      } else if (entry[at] == '"') {
        std::size_t depth = 0, j = at + 1;
        for (; j < stop; ++j) {
          if (entry[j] == '{') ++depth;
          if (entry[j] == '}' && depth > 0) --depth;
          if (entry[j] == '"' && depth == 0) break;
        }
        piece = at + 1;
        piece_end = j;
        next = j < stop ? j + 1 : stop;
      } else {
        std::size_t j = at;
        while (j < stop && !is_ascii_white_space(entry[j]) && entry[j] != ',' && entry[j] != '}' &&
               entry[j] != '#')
          ++j;
        piece_end = next = j;
      }
      if (keep) value.append(entry.substr(piece, piece_end - piece));
      at = skip_ascii_space(entry, next, stop);
      if (at >= stop || entry[at] != '#') break;
    }
    if (keep) on_field(name, std::move(value));
  }
}

// Calls `on_name(name)` for each name of a BibTeX name list ("A and B and others"): "and" as a
// word outside braces separates.
template <class OnName>
void for_each_name(std::string_view list, OnName on_name) {
  std::size_t depth = 0, start = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (c == '{') ++depth;
    if (c == '}' && depth > 0) --depth;
    if (depth == 0 && is_ascii_white_space(c) && i + 4 < list.size() &&
        equals_ascii_ci(list.substr(i + 1, 3), "and") && is_ascii_white_space(list[i + 4])) {
      on_name(trim(list.substr(start, i - start)));
      start = i + 5;
      i += 3;
    }
  }
  on_name(trim(list.substr(start)));
}

// The family name of one BibTeX name: "von Last, First" gives "von Last"; "First von Last" gives
// "von Last"; "First Last" gives "Last"; a braced name is kept whole.
std::string_view family_name(std::string_view name) {
  std::size_t depth = 0;
  std::size_t last_word = 0, von = std::string_view::npos;
  bool word_start = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (depth == 0 && c == ',') return trim(name.substr(0, i));
    if (c == '{') ++depth;
    if (c == '}' && depth > 0) --depth;
    if (depth == 0 && is_ascii_white_space(c)) {
      word_start = true;
      continue;
    }
    if (word_start) {
      last_word = i;
      if (von == std::string_view::npos && i > 0 && is_ascii_lower(c)) von = i;
    }
    word_start = false;
  }
  return name.substr(von != std::string_view::npos && von < last_word ? von : last_word);
}

void set_authors(BibDetails& out, std::string_view list) {
  out.authors.clear();
  out.author_count = 0;
  for_each_name(list, [&out](std::string_view name) {
    if (name.empty()) return;
    ++out.author_count;
    if (out.authors.size() < kShownAuthors && !equals_ascii_ci(name, "others"))
      out.authors.push_back(readable_latex(family_name(name)));
  });
}

// Fields in the order a later one gives way to an earlier: journal over booktitle over
// publisher, author over editor, year over date.
enum Field : int { kTitle, kAuthor, kEditor, kYear, kDate, kJournal, kBooktitle, kPublisher };
constexpr std::array<std::string_view, 8> kFieldNames{"title", "author",  "editor",    "year",
                                                      "date",  "journal", "booktitle", "publisher"};

std::optional<int> field_of(std::string_view name) {
  if (equals_ascii_ci(name, "journaltitle")) return kJournal;
  for (std::size_t i = 0; i < kFieldNames.size(); ++i)
    if (equals_ascii_ci(name, kFieldNames[i])) return static_cast<int>(i);
  return std::nullopt;
}

// The at sign that opens the entry whose left curly bracket is at `brace`.
std::size_t at_sign_before(std::string_view text, std::size_t brace) {
  std::size_t at = brace;
  while (at > 0 && text[at - 1] != '@') --at;
  return at > 0 ? at - 1 : brace;
}

FilePoint file_point(Position p) {
  return {p.line, p.character};
}

}  // namespace

std::vector<BibDetails> parse_bib_details(std::string_view text) {
  std::vector<BibDetails> out;
  PositionCursor points(text);
  bibtex::for_each_entry(
      text,
      [&](std::string_view key, std::string_view entry) {
        BibDetails d;
        d.key = std::string(key);
        const auto brace = static_cast<std::size_t>(entry.data() - text.data());
        const auto key_end = static_cast<std::size_t>(key.data() - text.data()) + key.size();
        d.start = file_point(points(at_sign_before(text, brace)));
        d.end = file_point(points(key_end));
        std::array<std::optional<std::string>, kFieldNames.size()> fields;
        for_each_field(
            entry, key_end - brace,
            [&](std::string_view name) {
              const auto f = field_of(name);
              return f && !fields[static_cast<std::size_t>(*f)];
            },
            [&](std::string_view name, std::string value) {
              fields[static_cast<std::size_t>(*field_of(name))] = std::move(value);
            });
        const auto field = [&](Field f) -> const std::optional<std::string>& {
          return fields[static_cast<std::size_t>(f)];
        };
        if (field(kTitle)) d.title = readable_latex(*field(kTitle));
        if (field(kAuthor) || field(kEditor))
          set_authors(d, field(kAuthor) ? *field(kAuthor) : *field(kEditor));
        if (field(kYear)) d.year = readable_latex(*field(kYear));
        if (d.year.empty() && field(kDate)) d.year = year_in(*field(kDate));
        for (const Field f : {kJournal, kBooktitle, kPublisher})
          if (d.container.empty() && field(f)) d.container = readable_latex(*field(f));
        out.push_back(std::move(d));
      },
      [](std::size_t) {});
  return out;
}

}  // namespace orvel::cite
