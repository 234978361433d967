// Entry details for display: fields read from BibTeX entries and CSL-JSON items, LaTeX made
// readable, and each entry's place in its file. Every pass is linear in the text it reads, and
// nothing recurses, however deep the braces or long the lists.
#include "orvel/bib_details.hpp"

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "bibtex_entries.hpp"
#include "csl_json_document.hpp"
#include "orvel/ascii.hpp"
#include "orvel/cite.hpp"
#include "orvel/file.hpp"
#include "orvel/platform.hpp"
#include "orvel/unicode.hpp"
#include "orvel/utf8.hpp"

namespace orvel::cite {
namespace {

// At most this many family names are kept in BibDetails::authors; author_count still counts every
// name after the cut.
constexpr std::size_t kShownAuthors = 3;

// ---- Readable text ----

// Writes characters with white space folded into single spaces (none at either end), and stops
// taking more once the cut is reached.
class ShownText {
 public:
  // A space is only remembered here and is written just before the next text, so white space never
  // appears at the start of the output (out_ is empty) or at its end (nothing follows it).
  void space() { pending_space_ = !out_.empty(); }
  void append(std::string_view s) {
    if (full()) return;
    if (pending_space_) out_ += ' ';
    pending_space_ = false;
    out_ += s;
  }
  void append(char32_t cp) {
    if (is_white_space(cp)) return space();
    std::string s;
    utf8::append(s, cp);
    append(std::string_view(s));
  }
  // Appending stops only once the output is past the cut, so the last append may overshoot by a
  // few bytes; take() trims that overshoot.
  [[nodiscard]] bool full() const { return out_.size() > kMaxDetailBytes; }
  // Cuts at kMaxDetailBytes and backs up over continuation bytes so no character is split. With
  // 498 bytes plus "ééé" (504 bytes), byte 500 starts an é, so 500 bytes are kept and "..." is
  // added.
  std::string take() && {
    if (out_.size() > kMaxDetailBytes) {
      std::size_t cut = kMaxDetailBytes;
      while (cut > 0 && utf8::is_continuation(out_[cut])) --cut;
      out_.resize(cut);
      out_ += "...";
    }
    return std::move(out_);
  }

 private:
  std::string out_;
  bool pending_space_ = false;
};

// The characters of `text` with white space folded and the whole cut; nothing else changes.
std::string folded(std::string_view text) {
  ShownText out;
  for (std::size_t at = 0; at < text.size() && !out.full();) {
    const utf8::Char c = utf8::decode(text, at);
    out.append(c.cp);
    at += c.len;
  }
  return std::move(out).take();
}

// A LaTeX accent: the command's character, its combining mark, and the letters with a
// precomposed form.
struct Accent {
  char command;
  char32_t mark;
  std::string_view bases;
  std::u32string_view composed;
};

// Each composed string must have one code point per letter of bases, in the same order, because
// append_accented looks one up by the other's index. Accents with empty bases always use the
// combining mark.
constexpr std::array kAccents{
    Accent{'`', U'\u0300', "AEIOUaeiou", U"ÀÈÌÒÙàèìòù"},
    Accent{'\'', U'\u0301', "AEIOUYaeiouyCcNnSsZzLlRr", U"ÁÉÍÓÚÝáéíóúýĆćŃńŚśŹźĹĺŔŕ"},
    Accent{'^', U'\u0302', "AEIOUaeiou", U"ÂÊÎÔÛâêîôû"},
    Accent{'~', U'\u0303', "ANOano", U"ÃÑÕãñõ"},
    Accent{'"', U'\u0308', "AEIOUaeiouy", U"ÄËÏÖÜäëïöüÿ"},
    Accent{'=', U'\u0304', "AEIOUaeiou", U"ĀĒĪŌŪāēīōū"},
    Accent{'.', U'\u0307', "ZIEze", U"ŻİĖżė"},
    Accent{'r', U'\u030A', "AaUu", U"ÅåŮů"},
    Accent{'c', U'\u0327', "CcSsTt", U"ÇçŞşŢţ"},
    Accent{'v', U'\u030C', "CcSsZzRrEeNnDdTt", U"ČčŠšŽžŘřĚěŇňĎďŤť"},
    Accent{'u', U'\u0306', "AaGgUu", U"ĂăĞğŬŭ"},
    Accent{'H', U'\u030B', "OoUu", U"ŐőŰű"},
    Accent{'k', U'\u0328', "AaEe", U"ĄąĘę"},
    Accent{'d', U'\u0323', "", U""},
    Accent{'b', U'\u0331', "", U""},
};

// A linear search; the table is small and the command character is unique in it.
const Accent* accent_of(char command) {
  for (const Accent& a : kAccents)
    if (a.command == command) return &a;
  return nullptr;
}

// Commands that stand for a character or a few.
struct Symbol {
  std::string_view name;
  std::string_view text;
};
// Looked up only for control words (a backslash and letters); "\i" alone gives the dotless i,
// while "\'\i" goes through accented_letter instead.
constexpr std::array kSymbols{
    Symbol{"ss", "ß"},
    Symbol{"o", "ø"},
    Symbol{"O", "Ø"},
    Symbol{"ae", "æ"},
    Symbol{"AE", "Æ"},
    Symbol{"oe", "œ"},
    Symbol{"OE", "Œ"},
    Symbol{"aa", "å"},
    Symbol{"AA", "Å"},
    Symbol{"l", "ł"},
    Symbol{"L", "Ł"},
    Symbol{"i", "ı"},
    Symbol{"j", "ȷ"},
    Symbol{"dh", "ð"},
    Symbol{"DH", "Ð"},
    Symbol{"th", "þ"},
    Symbol{"TH", "Þ"},
    Symbol{"ldots", "..."},
    Symbol{"dots", "..."},
    Symbol{"textendash", "-"},
    Symbol{"textemdash", "--"},
    Symbol{"textquoteright", "'"},
    Symbol{"textquoteleft", "'"},
    Symbol{"LaTeX", "LaTeX"},
    Symbol{"TeX", "TeX"},
};

// The accented letter that starts at `at`: "e", "{e}", "\i", "{\i}"; its code point and where
// the letter (with its closing brace) ends. Nothing when no letter follows.
std::optional<std::pair<char32_t, std::size_t>> accented_letter(std::string_view v,
                                                                std::size_t at) {
  // Skips opening braces and spaces before the letter and counts the braces, so that as many
  // closing braces can be eaten after it: in "\'{e}" the returned end is just past the "}".
  std::size_t braces = 0;
  while (at < v.size() && (v[at] == '{' || v[at] == ' ')) braces += v[at++] == '{' ? 1 : 0;
  if (at >= v.size() || v[at] == '}') return std::nullopt;
  char32_t cp = 0;
  // "\i" counts as a letter only when no further letter follows, so "\ie" is not read as a dotless
  // i. Any other command is no letter, and the accent then writes nothing.
  if (v[at] == '\\' && at + 1 < v.size() && (v[at + 1] == 'i' || v[at + 1] == 'j') &&
      (at + 2 >= v.size() || !is_ascii_alpha(v[at + 2]))) {
    cp = static_cast<char32_t>(v[at + 1]);  // a dotless i or j takes the accent as i or j
    at += 2;
    if (braces == 0)
      while (at < v.size() && v[at] == ' ') ++at;  // the control word eats its spaces
  } else if (v[at] == '\\') {
    return std::nullopt;
  } else {
    const utf8::Char c = utf8::decode(v, at);
    cp = c.cp;
    at += c.len;
  }
  // Only the closing braces matching the counted opening ones are eaten; an extra "}" is left to
  // the caller, which drops it.
  while (braces > 0 && at < v.size() && v[at] == '}') {
    --braces;
    ++at;
  }
  return std::pair{cp, at};
}

// A precomposed letter is used when the table has one ("\'e" gives é); any other base is written
// followed by the combining mark, so "\d{a}" gives a and U+0323.
void append_accented(ShownText& out, const Accent& accent, char32_t base) {
  if (base < 0x80) {
    const std::size_t i = accent.bases.find(static_cast<char>(base));
    if (i != std::string_view::npos) return out.append(accent.composed[i]);
  }
  std::string s;
  utf8::append(s, base);
  utf8::append(s, accent.mark);
  out.append(std::string_view(s));
}

}  // namespace

// A single left-to-right pass with no recursion: braces and dollar signs are dropped wherever they
// stand, so "\emph{x}" writes nothing for the command and then "x" from the plain text that
// follows.
std::string readable_latex(std::string_view v) {
  ShownText out;
  std::size_t at = 0;
  while (at < v.size() && !out.full()) {
    const char c = v[at];
    if (c == '{' || c == '}' || c == '$') {
      ++at;
    } else if (c == '~') {
      out.space();
      ++at;
    } else if (c != '\\') {
      const utf8::Char ch = utf8::decode(v, at);
      out.append(ch.cp);
      at += ch.len;
    } else if (at + 1 >= v.size()) {
      ++at;
    } else if (!is_ascii_alpha(v[at + 1])) {
      // \' \" \^ ... accents; \& \% \_ \{ ... the character; \\ \, and "\ " a space.
      const char n = v[at + 1];
      at += 2;
      // If no letter follows the accent (as in "\'}"), the accent writes nothing and the walk
      // resumes after the two characters.
      if (const Accent* accent = accent_of(n)) {
        if (const auto letter = accented_letter(v, at)) {
          append_accented(out, *accent, letter->first);
          at = letter->second;
        }
      } else if (n == '\\' || n == ',' || n == ' ' || n == ';' || n == '\n') {
        out.space();
      } else {
        // Any other control symbol ("\&", "\%", "\_", "\{") stands for its second character.
        out.append(std::string_view(&v[at - 1], 1));
      }
    } else {
      // A control word is the backslash and every ASCII letter after it, so "\dots" is one name
      // and never the accent "\d".
      std::size_t end = at + 1;
      while (end < v.size() && is_ascii_alpha(v[end])) ++end;
      const std::string_view name = v.substr(at + 1, end - at - 1);
      at = end;
      // Only one-letter names can be accents ("\c c", "\v{s}"); a longer name such as "\ldots"
      // goes to the symbol table.
      const Accent* accent = name.size() == 1 ? accent_of(name[0]) : nullptr;
      if (accent != nullptr) {
        if (const auto letter = accented_letter(v, at)) {
          append_accented(out, *accent, letter->first);
          at = letter->second;
          continue;
        }
      }
      // A control word eats the spaces after it; any other command leaves its argument.
      while (at < v.size() && v[at] == ' ') ++at;
      // An unknown command writes nothing; its braced argument, if any, is then read as plain
      // text.
      for (const Symbol& s : kSymbols) {
        if (s.name == name) {
          out.append(s.text);
          break;
        }
      }
    }
  }
  return std::move(out).take();
}

namespace {

// ---- Places in a file ----

// Turns increasing byte offsets into file points, walking each byte once.
class PointCursor {
 public:
  // Callers must ask for offsets in non-decreasing order; a smaller offset than the last one gives
  // back the last point unchanged.
  explicit PointCursor(std::string_view text) : text_(text) {}
  FilePoint operator()(std::size_t offset) {
    for (; at_ < offset && at_ < text_.size(); ++at_) {
      const auto b = static_cast<unsigned char>(text_[at_]);
      if (b == '\n') {
        ++point_.line;
        point_.character = 0;
      } else if ((b & 0xC0) != 0x80) {
        // Continuation bytes add nothing; a four-byte sequence (lead byte 0xF0 or more) is a
        // surrogate pair in UTF-16 and so counts two.
        point_.character += b >= 0xF0 ? 2 : 1;
      }
    }
    return point_;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  FilePoint point_;
};

// ---- BibTeX ----

bool is_field_name_byte(char c) {
  // Everything that can end a field name or start a value counts as a separator.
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
  // The entry's own closing brace is left out so that no field value can run into it.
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
    // A byte that cannot start a name is passed over, and a stray braced group is skipped as a
    // whole; an unmatched one ends the walk.
    if (name.empty()) {  // a stray brace, quote, equals or number sign
      const std::size_t close = c == '{' ? bibtex::matching_brace(entry, at) : at;
      at = close == std::string_view::npos || close >= stop ? stop : close + 1;
      continue;
    }
    at = skip_ascii_space(entry, at, stop);
    // A name without an equals sign is no field; the walk resumes at the byte after it, which may
    // start the next name.
    if (at >= stop || entry[at] != '=') continue;
    // Asked once per field; parse_bib_details answers false for a field already taken, so the
    // first of repeated fields wins.
    const bool keep = wanted(name);
    std::string value;
    for (;;) {
      at = skip_ascii_space(entry, at + 1, stop);
      if (at >= stop) break;
      std::size_t piece = at, piece_end = stop, next = stop;
      // An unmatched brace takes the rest of the entry as the value.
      if (entry[at] == '{') {
        const std::size_t close = bibtex::matching_brace(entry, at);
        if (close != std::string_view::npos && close < stop) {
          piece_end = close;
          next = close + 1;
        }
        ++piece;
      } else if (entry[at] == '"') {
        // A quote inside braces does not end the value: in "a {"} b" the value is a {"} b.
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
        // A bare piece (a number or macro name) ends at white space, a comma, a closing brace or a
        // number sign.
        std::size_t j = at;
        while (j < stop && !is_ascii_white_space(entry[j]) && entry[j] != ',' && entry[j] != '}' &&
               entry[j] != '#')
          ++j;
        piece_end = next = j;
      }
      if (keep) value.append(entry.substr(piece, piece_end - piece));
      at = skip_ascii_space(entry, next, stop);
      // A number sign after a piece joins the next one: "a" # {b} gives ab.
      if (at >= stop || entry[at] != '#') break;
    }
    if (keep) on_field(name, std::move(value));
  }
}

// Calls `on_name(name)` for each name of a BibTeX name list ("A and B and others"): "and" as a
// word outside braces separates.
template <class OnName>
void for_each_name(std::string_view list, OnName on_name) {
  // A name like {Barnes and Noble} stays whole because "and" only separates at brace depth 0.
  std::size_t depth = 0, start = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (c == '{') ++depth;
    if (c == '}' && depth > 0) --depth;
    // "and" must have white space on both sides and is matched without regard to case, so "Sandra"
    // never splits.
    if (depth == 0 && is_ascii_white_space(c) && i + 4 < list.size() &&
        equals_ascii_ci(list.substr(i + 1, 3), "and") && is_ascii_white_space(list[i + 4])) {
      on_name(trim(list.substr(start, i - start)));
      // The next name starts past the white space after "and"; the loop's increment then lands on
      // that same white space.
      start = i + 5;
      i += 3;
    }
  }
  // The last piece is always passed, even when empty; set_authors skips empty names.
  on_name(trim(list.substr(start)));
}

// The family name of one BibTeX name: "von Last, First" gives "von Last"; "First von Last" gives
// "von Last"; "First Last" gives "Last"; a braced name is kept whole.
std::string_view family_name(std::string_view name) {
  // Spaces inside braces do not start a word, so a braced group counts as one word and its first
  // byte, a brace, is never lower case.
  std::size_t depth = 0;
  std::size_t last_word = 0, von = std::string_view::npos;
  bool word_start = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // With a comma at depth 0 the family name is everything before it, so "van Beethoven, Ludwig"
    // gives "van Beethoven".
    if (depth == 0 && c == ',') return trim(name.substr(0, i));
    if (c == '{') ++depth;
    if (c == '}' && depth > 0) --depth;
    if (depth == 0 && is_ascii_white_space(c)) {
      word_start = true;
      continue;
    }
    if (word_start) {
      last_word = i;
      // The first word is never a particle; later words are only when they start with a lower-case
      // letter.
      if (von == std::string_view::npos && i > 0 && is_ascii_lower(c)) von = i;
    }
    word_start = false;
  }
  // "Ludwig van Beethoven": words start at 0, 7 and 11, von is 7, so "van Beethoven". When the
  // particle is the last word itself ("Jean de"), only that word is kept.
  return name.substr(von != std::string_view::npos && von < last_word ? von : last_word);
}

// The count includes "others", while only names other than "others" are shown, each with its LaTeX
// made readable: "A and B and others" gives two names and a count of three.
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

// The first run of four digits in `text`, or nothing.
std::string year_in(std::string_view text) {
  // Runs shorter than four digits are skipped whole, so a match always starts a run; "2023-05-01"
  // gives 2023, while "12345" gives nothing.
  for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
    std::size_t n = 0;
    while (n < 4 && is_ascii_digit(text[i + n])) ++n;
    if (n == 4 && (i + 4 == text.size() || !is_ascii_digit(text[i + 4])))
      return std::string(text.substr(i, 4));
    i += n;
  }
  return {};
}

// Fields in the order a later one gives way to an earlier: journal over booktitle over
// publisher, author over editor, year over date.
enum Field : int { kTitle, kAuthor, kEditor, kYear, kDate, kJournal, kBooktitle, kPublisher };
// Indices match the Field values, so fields[f] holds the value of the field f.
constexpr std::array<std::string_view, 8> kFieldNames{"title", "author",  "editor",    "year",
                                                      "date",  "journal", "booktitle", "publisher"};

// "journaltitle" counts as journal; names match without regard to case.
std::optional<int> field_of(std::string_view name) {
  if (equals_ascii_ci(name, "journaltitle")) return kJournal;
  for (std::size_t i = 0; i < kFieldNames.size(); ++i)
    if (equals_ascii_ci(name, kFieldNames[i])) return static_cast<int>(i);
  return std::nullopt;
}

// The at sign that opens the entry whose left curly bracket is at `brace`.
std::size_t at_sign_before(std::string_view text, std::size_t brace) {
  // Walks back over the entry type to the nearest at sign; if there is none, the brace itself is
  // taken.
  std::size_t at = brace;
  while (at > 0 && text[at - 1] != '@') --at;
  return at > 0 ? at - 1 : brace;
}

}  // namespace

// Each entry from bibtex::for_each_entry becomes one BibDetails, with its file points taken in
// text order from one shared cursor.
std::vector<BibDetails> parse_bib_details(std::string_view text) {
  std::vector<BibDetails> out;
  PointCursor points(text);
  bibtex::for_each_entry(
      text,
      [&](std::string_view key, std::string_view entry) {
        BibDetails d;
        d.key = std::string(key);
        const auto brace = static_cast<std::size_t>(entry.data() - text.data());
        const auto key_end = static_cast<std::size_t>(key.data() - text.data()) + key.size();
        // The at sign comes before the key end and each entry after the one before, so the cursor
        // is only ever asked forward.
        d.start = points(at_sign_before(text, brace));
        d.end = points(key_end);
        // Only the eight known fields are built; each slot is filled at most once.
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
        // The editors are used only when there is no author field at all; an empty author field
        // keeps them out.
        if (field(kAuthor) || field(kEditor))
          set_authors(d, field(kAuthor) ? *field(kAuthor) : *field(kEditor));
        if (field(kYear)) d.year = readable_latex(*field(kYear));
        // A year field wins; otherwise the first four-digit run of the date field, so "2021-03"
        // gives 2021.
        if (d.year.empty() && field(kDate)) d.year = year_in(*field(kDate));
        // The first non-empty of journal, book title and publisher becomes the container.
        for (const Field f : {kJournal, kBooktitle, kPublisher})
          if (d.container.empty() && field(f)) d.container = readable_latex(*field(f));
        out.push_back(std::move(d));
      },
      [](std::size_t) {});
  return out;
}

// ---- CSL-JSON ----

namespace {

struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
};

// Where each element of the top-level array of a well-formed JSON text stands.
std::vector<Span> element_spans(std::string_view text) {
  // The text must be well-formed JSON: a string or container closing at depth 1 updates the last
  // span, which must already exist.
  std::vector<Span> out;
  std::size_t depth = 0;
  bool in_string = false, expecting = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
        if (depth == 1) out.back().end = i + 1;
      }
      continue;
    }
    if (is_ascii_white_space(c)) continue;
    if (depth == 1 && c == ',') {
      expecting = true;
      continue;
    }
    // The first non-blank byte after the array opens or after a comma at depth 1 starts the next
    // element's span.
    if (depth == 1 && expecting) {
      out.push_back({i, i + 1});
      expecting = false;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Entering the top-level array readies the first element; nested containers only change the
      // depth.
      if (++depth == 1) expecting = true;
    } else if (c == ']' || c == '}') {
      // Closing a container that returns to depth 1 ends the current element just after its
      // bracket.
      if (--depth == 1) out.back().end = i + 1;
    }
  }
  return out;
}

// Values of any other type give an empty view.
std::string_view string_of(simdjson::dom::element e) {
  std::string_view s;
  if (e.get_string().get(s) == simdjson::SUCCESS) return s;
  simdjson::dom::array a;  // container-title is sometimes a list; its first one counts
  if (e.get_array().get(a) == simdjson::SUCCESS && a.size() > 0 &&
      a.at(0).get_string().get(s) == simdjson::SUCCESS)
    return s;
  return {};
}

// Non-object names are neither shown nor counted; every object name counts, even past the three
// shown.
void set_csl_authors(BibDetails& out, simdjson::dom::array names) {
  for (const simdjson::dom::element name : names) {
    simdjson::dom::object o;
    if (name.get_object().get(o) != simdjson::SUCCESS) continue;
    ++out.author_count;
    if (out.authors.size() >= kShownAuthors) continue;
    std::string_view particle, family, literal;
    for (const simdjson::dom::key_value_pair m : o) {
      if (m.key == "non-dropping-particle") particle = string_of(m.value);
      if (m.key == "family") family = string_of(m.value);
      if (m.key == "literal") literal = string_of(m.value);
    }
    // A literal name such as an organization stands in when there is no family name; the particle,
    // when present, is put before it with a space.
    if (family.empty()) family = literal;
    out.authors.push_back(folded(particle.empty()
                                     ? std::string(family)
                                     : std::string(particle) + " " + std::string(family)));
  }
}

// Tries, in order, the first number of date-parts ([[2020, 5]] gives 2020) or a four-digit run in
// it when it is a string, then raw, then literal, then issued itself as a string.
std::string csl_year(simdjson::dom::element issued) {
  simdjson::dom::element parts;
  if (issued.at_key("date-parts").get(parts) == simdjson::SUCCESS) {
    simdjson::dom::element first;
    if (parts.at(0).get(first) == simdjson::SUCCESS &&
        first.at(0).get(first) == simdjson::SUCCESS) {
      std::int64_t n = 0;
      if (first.get_int64().get(n) == simdjson::SUCCESS) return std::to_string(n);
      if (const std::string_view s = string_of(first); !s.empty()) return year_in(s);
    }
  }
  // The first of raw and literal that is present decides, even when it holds no year.
  for (const char* member : {"raw", "literal"}) {
    simdjson::dom::element e;
    if (issued.at_key(member).get(e) == simdjson::SUCCESS) return year_in(string_of(e));
  }
  return year_in(string_of(issued));
}

}  // namespace

// The spans are found by a separate byte walk and matched to the items by their position in the
// array.
std::vector<BibDetails> parse_csl_json_details(std::string_view text) {
  std::vector<BibDetails> out;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  // Text that simdjson cannot parse, or whose top level is not an array, gives no entries.
  if (parse_csl_document(parser, text, root) != simdjson::SUCCESS) return out;
  simdjson::dom::array items;
  if (root.get_array().get(items) != simdjson::SUCCESS) return out;
  const std::vector<Span> spans = element_spans(text);
  PointCursor points(text);
  std::size_t index = 0;
  for (const simdjson::dom::element item : items) {
    // The index advances for every item, objects or not, so spans stay aligned with the array's
    // elements.
    const Span span = index < spans.size() ? spans[index] : Span{};
    ++index;
    simdjson::dom::object members;
    if (item.get_object().get(members) != simdjson::SUCCESS) continue;
    BibDetails d;
    bool has_id = false;
    std::optional<simdjson::dom::array> authors, editors;
    std::string_view container, publisher;
    for (const simdjson::dom::key_value_pair m : members) {
      std::string_view s;
      simdjson::dom::array a;
      if (m.key == "id") {
        has_id = m.value.get_string().get(s) == simdjson::SUCCESS;
        if (has_id) d.key = std::string(s);
      } else if (m.key == "title") {
        // A title that is not a string gives an empty title; a repeated member overwrites the one
        // before it.
        d.title = m.value.get_string().get(s) == simdjson::SUCCESS ? folded(s) : std::string();
      } else if (m.key == "author" && m.value.get_array().get(a) == simdjson::SUCCESS) {
        authors = a;
      } else if (m.key == "editor" && m.value.get_array().get(a) == simdjson::SUCCESS) {
        editors = a;
      } else if (m.key == "issued") {
        d.year = csl_year(m.value);
      } else if (m.key == "container-title") {
        container = string_of(m.value);
      } else if (m.key == "publisher") {
        publisher = string_of(m.value);
      }
    }
    // Items without a string id are left out, as parse_csl_json leaves them out.
    if (!has_id) continue;
    if (authors || editors) set_csl_authors(d, authors ? *authors : *editors);
    // CSL-JSON values are plain text, so they are only folded and cut, not read as LaTeX.
    d.container = folded(container.empty() ? publisher : container);
    d.start = points(span.start);
    d.end = points(span.end);
    out.push_back(std::move(d));
  }
  return out;
}

// A read failure is returned unchanged; otherwise the file name picks the reader.
Result<std::vector<BibDetails>> load_details(const std::filesystem::path& path, Opened* opened,
                                             Readers readers) {
  Result<std::string> text = read_text_file(path, opened);
  if (!text) return text.error();
  // The YAML check comes first, so a name that reads_as_yaml accepts never reaches the JSON or
  // BibTeX reader.
  if (reads_as_yaml(platform::path_to_utf8(path.filename()), readers))
    return parse_csl_yaml_details(text.value());
  if (extension_of(platform::path_to_utf8(path.filename())) == "json")
    return parse_csl_json_details(text.value());
  return parse_bib_details(text.value());
}

}  // namespace orvel::cite
