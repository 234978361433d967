// The text of entry details as a writer reads it: white space folded, the cut, and LaTeX made
// readable (accents and escapes as the characters they stand for).
#include "shown_text.hpp"

#include <array>
#include <optional>
#include <utility>

#include "orvel/ascii.hpp"
#include "orvel/bib_details.hpp"
#include "orvel/unicode.hpp"
#include "orvel/utf8.hpp"

namespace orvel::cite {
namespace {

// Writes characters with white space folded into single spaces (none at either end), and stops
// taking more once the cut is reached.
class ShownText {
 public:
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
  [[nodiscard]] bool full() const { return out_.size() > kMaxDetailBytes; }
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

// A LaTeX accent: the command's character, its combining mark, and the letters with a
// precomposed form.
struct Accent {
  char command;
  char32_t mark;
  std::string_view bases;
  std::u32string_view composed;
};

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
  std::size_t braces = 0;
  while (at < v.size() && (v[at] == '{' || v[at] == ' ')) braces += v[at++] == '{' ? 1 : 0;
  if (at >= v.size() || v[at] == '}') return std::nullopt;
  char32_t cp = 0;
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
  while (braces > 0 && at < v.size() && v[at] == '}') {
    --braces;
    ++at;
  }
  return std::pair{cp, at};
}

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

std::string folded(std::string_view text) {
  ShownText out;
  for (std::size_t at = 0; at < text.size() && !out.full();) {
    const utf8::Char c = utf8::decode(text, at);
    out.append(c.cp);
    at += c.len;
  }
  return std::move(out).take();
}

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
      if (const Accent* accent = accent_of(n)) {
        if (const auto letter = accented_letter(v, at)) {
          append_accented(out, *accent, letter->first);
          at = letter->second;
        }
      } else if (n == '\\' || n == ',' || n == ' ' || n == ';' || n == '\n') {
        out.space();
      } else {
        out.append(std::string_view(&v[at - 1], 1));
      }
    } else {
      std::size_t end = at + 1;
      while (end < v.size() && is_ascii_alpha(v[end])) ++end;
      const std::string_view name = v.substr(at + 1, end - at - 1);
      at = end;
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

std::string year_in(std::string_view text) {
  for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
    std::size_t n = 0;
    while (n < 4 && is_ascii_digit(text[i + n])) ++n;
    if (n == 4 && (i + 4 == text.size() || !is_ascii_digit(text[i + 4])))
      return std::string(text.substr(i, 4));
    i += n;
  }
  return {};
}

}  // namespace orvel::cite
