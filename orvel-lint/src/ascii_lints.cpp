// Non-ASCII and typographic characters: one finding per character outside ASCII.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvel/ascii.hpp"
#include "orvel/bytes.hpp"
#include "orvel/lint.hpp"
#include "orvel/script.hpp"
#include "orvel/unicode.hpp"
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

// ---- The writer's conventions ----

constexpr char32_t kNoBreakSpace = 0x00A0;
constexpr char32_t kNarrowNoBreakSpace = 0x202F;

bool is_no_break_space(char32_t cp) {
  return cp == kNoBreakSpace || cp == kNarrowNoBreakSpace;
}

// Quotation marks of any language, with the weight that picks a language's primary (double) or
// alternate (single) pair for a replacement.
struct QuoteMark {
  char32_t cp;
  bool single;
};
constexpr QuoteMark kQuoteMarks[] = {
    {0x00AB, false}, {0x00BB, false}, {0x2018, true},  {0x2019, true},
    {0x201A, true},  {0x201B, true},  {0x201C, false}, {0x201D, false},
    {0x201E, false}, {0x201F, false}, {0x2039, true},  {0x203A, true},
    {0x300C, false}, {0x300D, false}, {0x300E, true},  {0x300F, true},
};

const QuoteMark* quote_mark(char32_t cp) {
  for (const QuoteMark& q : kQuoteMarks)
    if (q.cp == cp) return &q;
  return nullptr;
}

enum class Role : std::uint8_t { Open, Close, Either };

// Whether the language takes `cp` in `role`.
bool language_takes(const Language& l, char32_t cp, Role role) {
  const auto takes = [&](const QuotePair& p) {
    return (role != Role::Close && p.open == cp) || (role != Role::Open && p.close == cp);
  };
  for (const QuotePair& p : l.quotes)
    if (takes(p)) return true;
  for (const QuotePair& p : l.also)
    if (takes(p)) return true;
  return false;
}

// A character that stands for nothing on either side of a mark: none, or white space other than
// the no-break spaces that French keeps inside its quotation marks.
bool is_gap(std::optional<char32_t> cp) {
  return !cp || (is_white_space(*cp) && !is_no_break_space(*cp));
}

bool is_opening_punctuation(char32_t cp) {
  return cp == '(' || cp == '[' || cp == '{' || cp == 0x2013 || cp == 0x2014 || cp == '/';
}

bool is_closing_punctuation(char32_t cp) {
  return cp == ')' || cp == ']' || cp == '}' || cp == '.' || cp == ',' || cp == ';' || cp == ':' ||
         cp == '!' || cp == '?' || cp == 0x2026 || cp == 0x2013 || cp == 0x2014;
}

// Whether a mark between `before` and `after` opens or closes a quotation.
Role role_of(std::optional<char32_t> before, std::optional<char32_t> after) {
  const bool open_side = is_gap(before) || is_opening_punctuation(*before) || quote_mark(*before);
  // A citation or a note may follow a closing mark at once: »[@key], »[^1].
  const bool close_side =
      is_gap(after) || is_closing_punctuation(*after) || *after == '[' || quote_mark(*after);
  if (open_side && !close_side) return Role::Open;
  if (close_side && !open_side) return Role::Close;
  return Role::Either;
}

std::string replacement_finding_message(char32_t cp, std::string_view replacement) {
  std::string message = "smart punctuation '";
  utf8::append(message, cp);
  message += "' -> \"";
  message += replacement;
  message += '"';
  return message;
}

LintFinding replacement_finding(char32_t cp, std::size_t start, std::size_t end,
                                std::string replacement) {
  return {replacement_finding_message(cp, replacement), start, end, LintKind::SmartPunctuation,
          std::move(replacement)};
}

LintFinding accident(char32_t cp, std::size_t start, std::size_t end, std::string_view why) {
  LintFinding f = finding_for(cp, start, end);
  f.kind = LintKind::NonAscii;
  if (f.message.starts_with("smart")) {  // a space with an ASCII spelling, said as a code point
    f.message = "non-ASCII U+";
    append_hex(f.message, cp);
    f.message += " '";
    utf8::append(f.message, cp);
    f.message += '\'';
  }
  f.message += " (";
  f.message += why;
  f.message += ')';
  return f;
}

std::string_view accident_kind(char32_t cp, std::size_t at) {
  if (cp == 0x00AD) return "soft hyphen";
  if (cp == 0xFEFF) return at == 0 ? std::string_view() : "byte order mark";
  if ((cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E ||
      cp == 0x200F || cp == 0x061C)
    return "bidirectional control";
  if (cp == 0x2011) return "non-breaking hyphen";
  if (is_control_character(cp)) return "control character";
  if (is_format_character(cp)) return "invisible character";
  return {};
}

// The letters of the word around `at` that stand out from its script, UTS #39's mixed-script
// test with the Script property: the word's script is the one most of its letters have; letters
// of another script that does not go with it are reported. Returns the end of the word.
std::size_t mixed_script_word(std::string_view text, std::size_t at, const Conventions& conventions,
                              std::vector<LintFinding>& found) {
  const auto is_word_char = [](char32_t cp) { return is_alphanumeric(cp) || is_mark(cp); };
  std::size_t start = at;
  while (start > 0) {
    const utf8::Char c = utf8::decode_before(text, start);
    if (!is_word_char(c.cp)) break;
    start -= c.len;
  }
  std::size_t end = at;
  struct Count {
    Script script;
    std::size_t letters;
  };
  std::vector<Count> counts;
  Script first = kCommonScript;
  while (end < text.size()) {
    const utf8::Char c = utf8::decode(text, end);
    if (!is_word_char(c.cp)) break;
    const std::size_t char_at = end;
    end += c.len;
    const Script s = script_of(c.cp);
    if (s == kCommonScript || s == kInheritedScript || !conventions.in_prose(char_at)) continue;
    if (first == kCommonScript) first = s;
    auto it =
        std::find_if(counts.begin(), counts.end(), [s](const Count& k) { return k.script == s; });
    if (it == counts.end()) {
      counts.push_back({s, 1});
    } else {
      ++it->letters;
    }
  }
  if (counts.size() < 2) return end;
  Script main = first;
  std::size_t most = 0;
  for (const Count& k : counts) {
    if (k.letters > most || (k.letters == most && k.script == first)) {
      main = k.script;
      most = k.letters;
    }
  }
  for (std::size_t i = start; i < end;) {
    const utf8::Char c = utf8::decode(text, i);
    const Script s = script_of(c.cp);
    if (s != kCommonScript && s != kInheritedScript && s != main &&
        !scripts_mix_legitimately(s, main) && conventions.in_prose(i)) {
      LintFinding f;
      f.start = i;
      f.end = i + c.len;
      f.kind = LintKind::NonAscii;
      f.message = "mixed scripts U+";
      append_hex(f.message, c.cp);
      f.message += " '";
      utf8::append(f.message, c.cp);
      f.message += "' (";
      f.message += script_name(s);
      f.message += " in a ";
      f.message += script_name(main);
      f.message += " word)";
      found.push_back(std::move(f));
    }
    i += c.len;
  }
  return end;
}

class ConventionScan {
 public:
  ConventionScan(std::string_view text, const Conventions& c)
      : text_(text), conventions_(c), language_(*c.language), prose_(c) {}

  std::vector<LintFinding> run() {
    std::size_t word_end = 0;  // words already read for their scripts end here
    for (std::size_t at = bytes::next_non_ascii(text_, 0); at < text_.size();) {
      const utf8::Char c = utf8::decode(text_, at);
      const std::size_t next = at + c.len;
      if (prose_(at)) {
        if (is_alphanumeric(c.cp) || is_mark(c.cp)) {
          if (at >= word_end) word_end = mixed_script_word(text_, at, conventions_, found_);
        } else {
          character(c.cp, at, next);
        }
      }
      at = bytes::next_non_ascii(text_, next);
    }
    return std::move(found_);
  }

 private:
  std::optional<char32_t> before(std::size_t at) const {
    if (at == 0) return std::nullopt;
    return utf8::decode_before(text_, at).cp;
  }
  std::optional<char32_t> after(std::size_t at) const {
    if (at >= text_.size()) return std::nullopt;
    return utf8::decode(text_, at).cp;
  }

  void character(char32_t cp, std::size_t at, std::size_t end) {
    if (const QuoteMark* q = quote_mark(cp)) return quote(*q, at, end);
    if (is_white_space(cp) || is_space_separator(cp)) return space(cp, at, end);
    if (cp == 0x200D || cp == 0x200C) {  // joiners belong in emoji and in many scripts' words
      const auto joins = [](std::optional<char32_t> x) {
        return x && (is_pictographic(*x) ||
                     (is_letter(*x) && *x >= 0x0370 && script_of(*x) != script_of(U'a')));
      };
      if (joins(before(at)) || joins(after(end))) return;
    }
    if (const std::string_view why = accident_kind(cp, at); !why.empty()) {
      found_.push_back(accident(cp, at, end, why));
      return;
    }
    // Dashes, the ellipsis and primes: English keeps their ASCII spelling.
    if (language_.ascii_advice) {
      if (const std::optional<std::string_view> ascii = ascii_replacement(cp))
        found_.push_back(replacement_finding(cp, at, end, std::string(*ascii)));
    }
  }

  // The neighbours of a quotation mark, pandoc's escaped space ("\\ ", which French writers type
  // inside « » and before : ; ! ?) read as the no-break space it stands for.
  std::optional<char32_t> before_mark(std::size_t at) const {
    if (at >= 2 && text_[at - 1] == ' ' && text_[at - 2] == '\\') return char32_t{0x00A0};
    return before(at);
  }
  std::optional<char32_t> after_mark(std::size_t at) const {
    if (at + 1 < text_.size() && text_[at] == '\\' && text_[at + 1] == ' ') return char32_t{0x00A0};
    return after(at);
  }

  void quote(const QuoteMark& q, std::size_t at, std::size_t end) {
    const std::optional<char32_t> b = before_mark(at), a = after_mark(end);
    if (language_.ascii_advice) {
      found_.push_back(replacement_finding(q.cp, at, end, q.single ? "'" : "\""));
      return;
    }
    if (language_.any_quotes) return;
    Role role = role_of(b, a);
    // An apostrophe: inside a word ("l’homme", "’90"), or ending one ("Hans’ Buch") unless a
    // single quotation opened before it in the same paragraph.
    if (q.cp == 0x2019 && a && is_alphanumeric(*a)) return;
    if (q.cp == 0x2019 && b && is_alphanumeric(*b) && !closes_single(at)) return;
    if (q.single && role == Role::Open) single_open_ = at;
    if (language_takes(language_, q.cp, role)) return;
    if (role == Role::Either) {
      const std::int8_t kind = static_cast<std::int8_t>(
          q.cp == 0x201E || q.cp == 0x201A || q.cp == 0x00AB || q.cp == 0x2039 || q.cp == 0x201C ||
          q.cp == 0x2018 || q.cp == 0x300C || q.cp == 0x300E);
      role = kind ? Role::Open : Role::Close;
    }
    const QuotePair& own = language_.quotes[q.single ? 1 : 0];
    std::string replacement;
    utf8::append(replacement, role == Role::Open ? own.open : own.close);
    found_.push_back(replacement_finding(q.cp, at, end, std::move(replacement)));
  }

  void space(char32_t cp, std::size_t at, std::size_t end) {
    if (cp == 0x0085 || cp == 0xFEFF) {  // NEL is a control character
      found_.push_back(accident(cp, at, end, "control character"));
      return;
    }
    if (language_.french_spacing && is_no_break_space(cp)) return;
    if (const std::optional<std::string_view> ascii = ascii_replacement(cp)) {
      found_.push_back(replacement_finding(cp, at, end, std::string(*ascii)));
      return;
    }
    found_.push_back(accident(cp, at, end, cp == 0x2028 || cp == 0x2029 ? "separator" : "space"));
  }

  // Whether a single quotation mark opened since the last paragraph break before `at`; the
  // opening is then taken, so that each stretch of text is searched once.
  bool closes_single(std::size_t at) {
    if (single_open_ == kNone) return false;
    const std::size_t from = single_open_;
    single_open_ = kNone;
    const std::size_t gap = text_.substr(0, at).find("\n\n", from);
    return gap == std::string_view::npos;
  }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::string_view text_;
  const Conventions& conventions_;
  const Language& language_;
  std::size_t single_open_ = kNone;
  ProseCursor prose_;
  std::vector<LintFinding> found_;
};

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

namespace orvel::lint {

std::vector<LintFinding> ascii_lints(std::string_view text, const Conventions& conventions) {
  if (!conventions.active()) return ascii_lints(text);
  return ConventionScan(text, conventions).run();
}

}  // namespace orvel::lint
