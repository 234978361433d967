// What of a Markdown text is prose: the pieces a reader reads as the writer's sentences.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "code_span.hpp"
#include "orvel/ascii.hpp"
#include "orvel/conventions.hpp"
#include "orvel/unicode.hpp"

namespace orvel::lint {
namespace {

constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";

struct Indent {
  std::size_t columns = 0;
  std::size_t content = 0;  // offset in the line
};

Indent indent_of(std::string_view line) {
  Indent in;
  for (; in.content < line.size(); ++in.content) {
    if (line[in.content] == ' ') {
      ++in.columns;
    } else if (line[in.content] == '\t') {
      in.columns += 4 - in.columns % 4;
    } else {
      break;
    }
  }
  return in;
}

bool is_blank(std::string_view rest) {
  return rest.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The fence that `rest` opens: its character and length, or length 0.
std::pair<char, std::size_t> fence_of(std::string_view rest) {
  if (rest.empty() || (rest[0] != '`' && rest[0] != '~')) return {' ', 0};
  std::size_t n = 0;
  while (n < rest.size() && rest[n] == rest[0]) ++n;
  if (n < 3) return {' ', 0};
  if (rest[0] == '`' && rest.find('`', n) != std::string_view::npos) return {' ', 0};
  return {rest[0], n};
}

bool starts_list_item(std::string_view rest) {
  if (rest.size() >= 2 && (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') &&
      (rest[1] == ' ' || rest[1] == '\t'))
    return true;
  std::size_t d = 0;
  while (d < rest.size() && d < 9 && is_ascii_digit(rest[d])) ++d;
  return d > 0 && d + 1 < rest.size() && (rest[d] == '.' || rest[d] == ')') &&
         (rest[d + 1] == ' ' || rest[d + 1] == '\t');
}

bool is_link_definition(std::string_view rest) {
  if (rest.empty() || rest[0] != '[' || rest.starts_with("[^")) return false;
  const std::size_t close = rest.find("]:");
  return close != std::string_view::npos && close > 1 && rest.find(']') == close;
}

// A YAML delimiter line: "---" (or "..." to close) and nothing but blanks after.
bool is_yaml_line(std::string_view line, bool closing) {
  const bool dashes = line.starts_with("---");
  if (!dashes && !(closing && line.starts_with("..."))) return false;
  return is_blank(line.substr(3));
}

std::string_view tag_name(std::string_view rest) {
  std::size_t i = rest.starts_with("</") ? 2 : 1;
  const std::size_t start = i;
  while (i < rest.size() && (is_ascii_alnum(rest[i]) || rest[i] == '-')) ++i;
  return rest.substr(start, i - start);
}

// Blocks of HTML that end at a blank line (CommonMark's sixth kind), and those that end at
// their closing tag (the first kind).
constexpr std::string_view kBlockTags[] = {
    "address",  "article",    "aside",   "blockquote", "body",    "caption", "center", "col",
    "colgroup", "dd",         "details", "dialog",     "dir",     "div",     "dl",     "dt",
    "fieldset", "figcaption", "figure",  "footer",     "form",    "h1",      "h2",     "h3",
    "h4",       "h5",         "h6",      "head",       "header",  "hr",      "html",   "iframe",
    "legend",   "li",         "link",    "main",       "menu",    "nav",     "ol",     "optgroup",
    "option",   "p",          "param",   "section",    "summary", "table",   "tbody",  "td",
    "tfoot",    "th",         "thead",   "title",      "tr",      "ul",      "video",  "audio",
    "img",      "picture",    "source",  "svg"};
constexpr std::string_view kRawTags[] = {"pre", "script", "style", "textarea"};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::vector<ByteRange> run() {
    std::size_t begin = 0;
    if (text_.starts_with("\xEF\xBB\xBF")) begin = 3;
    begin = front_matter(begin);
    while (begin < text_.size()) {
      std::size_t end = text_.find('\n', begin);
      if (end == std::string_view::npos) end = text_.size();
      line(begin, end);
      begin = end + 1;
    }
    if (prose_from_ < text_.size()) out_.emplace_back(prose_from_, text_.size());
    return std::move(out_);
  }

 private:
  // [a, b) is not prose. Calls come in increasing order.
  void cut(std::size_t a, std::size_t b) {
    if (a > prose_from_) out_.emplace_back(prose_from_, a);
    if (b > prose_from_) prose_from_ = b;
  }
  void cut_line(std::size_t begin, std::size_t end) {
    cut(begin, end < text_.size() ? end + 1 : end);
  }

  // The YAML block at the start of the text, closed by "---" or "...".
  std::size_t front_matter(std::size_t begin) {
    std::size_t end = text_.find('\n', begin);
    if (end == std::string_view::npos || !is_yaml_line(text_.substr(begin, end - begin), false))
      return begin;
    for (std::size_t at = end + 1; at < text_.size();) {
      std::size_t e = text_.find('\n', at);
      if (e == std::string_view::npos) e = text_.size();
      if (is_yaml_line(text_.substr(at, e - at), true)) {
        cut_line(0, e);
        return e + 1;
      }
      at = e + 1;
    }
    return begin;
  }

  void line(std::size_t begin, std::size_t end) {
    const std::string_view line = text_.substr(begin, end - begin);
    const Indent in = indent_of(line);
    const std::string_view rest = line.substr(in.content);
    const bool blank = is_blank(rest);

    if (in_comment_ || in_math_) {  // carried over from an earlier line
      inline_prose(begin, begin, end);
      after(blank, false);
      return;
    }
    if (fence_len_ > 0) {
      const auto [c, n] = fence_of(rest);
      if (in.columns < 4 && c == fence_char_ && n >= fence_len_ && is_blank(rest.substr(n)))
        fence_len_ = 0;
      cut_line(begin, end);
      after(false, true);
      return;
    }
    if (!raw_end_.empty()) {
      if (line.find(raw_end_) != std::string_view::npos) raw_end_ = {};
      cut_line(begin, end);
      after(false, false);
      return;
    }
    if (html_block_) {
      if (blank) {
        html_block_ = false;
      } else {
        cut_line(begin, end);
      }
      after(blank, false);
      return;
    }
    if (blank) {
      after(true, code_);
      return;
    }
    if (in.columns >= 4 && (previous_blank_ || code_ || first_) && !in_list_) {
      cut_line(begin, end);  // indented code
      after(false, true);
      return;
    }
    if (in.columns < 4) {
      if (const auto [c, n] = fence_of(rest); n > 0) {
        fence_char_ = c;
        fence_len_ = n;
        cut_line(begin, end);
        after(false, true);
        return;
      }
      if (is_link_definition(rest)) {
        cut_line(begin, end);
        after(false, false);
        return;
      }
      if (html_block_start(rest)) {
        cut_line(begin, end);
        after(false, false);
        return;
      }
      if (rest.starts_with("\\begin{")) {
        const std::size_t close = rest.find('}');
        if (close != std::string_view::npos) {
          raw_end_storage_ = "\\end";
          raw_end_storage_ += rest.substr(6, close - 5);
          raw_end_ = raw_end_storage_;
          if (rest.find(raw_end_) != std::string_view::npos) raw_end_ = {};
          cut_line(begin, end);
          after(false, false);
          return;
        }
      }
      if (starts_list_item(rest)) {
        in_list_ = true;
      } else if (in.columns == 0 && previous_blank_) {
        in_list_ = false;
      }
    }
    inline_prose(begin, begin + in.content, end);
    after(false, false);
  }

  // Whether `rest` opens a block of HTML (at a paragraph's start); for the first kind, the
  // closing tag to wait for is kept.
  bool html_block_start(std::string_view rest) {
    if (!(previous_blank_ || first_ || code_) || rest.size() < 2 || rest[0] != '<') return false;
    if (rest.starts_with(kCommentOpen)) return false;  // read by the inline scan
    if (rest[1] == '!' || rest[1] == '?') {
      html_block_ = true;
      return true;
    }
    const std::string_view name = tag_name(rest);
    if (name.empty() || !is_ascii_alpha(name[0])) return false;
    for (std::string_view raw : kRawTags) {
      if (equals_ascii_ci(raw, name) && !rest.starts_with("</")) {
        raw_end_storage_ = "</";
        raw_end_storage_ += raw;
        raw_end_ = raw_end_storage_;
        if (rest.find(raw_end_) != std::string_view::npos) raw_end_ = {};
        return true;
      }
    }
    for (std::string_view tag : kBlockTags) {
      if (equals_ascii_ci(tag, name)) {
        html_block_ = true;
        return true;
      }
    }
    // Any other tag alone on its line.
    const std::size_t close = rest.find('>');
    if (close != std::string_view::npos && is_blank(rest.substr(close + 1))) {
      html_block_ = true;
      return true;
    }
    return false;
  }

  void after(bool blank, bool code) {
    previous_blank_ = blank;
    code_ = code;
    first_ = false;
  }

  // The inline pieces of one line from `from` to `end` that are not prose.
  void inline_prose(std::size_t line_begin, std::size_t from, std::size_t end) {
    bool no_brace = false, no_paren = false, no_angle = false, no_dollar = false;
    UnclosedTicks no_ticks{};
    std::size_t at = from;
    if (in_comment_) {
      const std::size_t close = text_.substr(0, end).find(kCommentClose, at);
      if (close == std::string_view::npos) {
        cut_line(line_begin, end);
        return;
      }
      in_comment_ = false;
      cut(line_begin, close + kCommentClose.size());
      at = close + kCommentClose.size();
    } else if (in_math_) {
      const std::size_t close = text_.substr(0, end).find("$$", at);
      if (close == std::string_view::npos) {
        cut_line(line_begin, end);
        return;
      }
      in_math_ = false;
      cut(line_begin, close + 2);
      at = close + 2;
    }
    while (at < end) {
      const char c = text_[at];
      const std::string_view rest = text_.substr(at, end - at);
      if (c == '\\') {
        std::size_t i = 1;
        while (i < rest.size() && is_ascii_alpha(rest[i])) ++i;
        if (i == 1) {  // an escaped character stays prose
          at += rest.size() > 1 ? 2 : 1;
          continue;
        }
        i = latex_arguments(at, i, from, end);
        cut(at, at + i);
        at += i;
      } else if (c == '<' && rest.starts_with(kCommentOpen)) {
        const std::size_t close = rest.find(kCommentClose, kCommentOpen.size());
        if (close == std::string_view::npos) {
          in_comment_ = true;
          cut_line(at, end);
          return;
        }
        cut(at, at + close + kCommentClose.size());
        at += close + kCommentClose.size();
      } else if (c == '<' && !no_angle && rest.size() > 1 &&
                 (is_ascii_alpha(rest[1]) || rest[1] == '/' || rest[1] == '!' || rest[1] == '?')) {
        // A tag or an autolink.
        const std::size_t close = rest.find('>');
        if (close == std::string_view::npos) {
          no_angle = true;
          ++at;
        } else {
          cut(at, at + close + 1);
          at += close + 1;
        }
      } else if (c == '`') {
        std::size_t n = 0;
        while (n < rest.size() && rest[n] == '`') ++n;
        const std::size_t close = code_span_close(rest, n, no_ticks);
        if (close == std::string_view::npos) {
          at += n;
        } else {
          cut(at, at + close + n);
          at += close + n;
        }
      } else if (c == '$') {
        if (rest.starts_with("$$")) {
          const std::size_t close = rest.find("$$", 2);
          if (close == std::string_view::npos) {
            in_math_ = true;
            cut_line(at, end);
            return;
          }
          cut(at, at + close + 2);
          at += close + 2;
          continue;
        }
        // Inline math: a non-space after the opening dollar, a non-space before the closing
        // one, and no digit after it.
        std::size_t close = std::string_view::npos;
        if (!no_dollar && rest.size() > 1 && !is_ascii_white_space(rest[1])) {
          for (std::size_t i = rest.find('$', 1); i != std::string_view::npos;
               i = rest.find('$', i + 1)) {
            if (rest[i - 1] == '\\' || is_ascii_white_space(rest[i - 1])) continue;
            if (i + 1 < rest.size() && is_ascii_digit(rest[i + 1])) continue;
            close = i;
            break;
          }
          if (close == std::string_view::npos) no_dollar = true;
        }
        if (close == std::string_view::npos) {
          ++at;
        } else {
          cut(at, at + close + 1);
          at += close + 1;
        }
      } else if (c == ']' && rest.starts_with("](") && !no_paren) {
        std::size_t depth = 0, i = 1;
        for (; i < rest.size(); ++i) {
          if (rest[i] == '(') ++depth;
          if (rest[i] == ')' && --depth == 0) break;
        }
        if (i == rest.size()) {
          no_paren = true;
          ++at;
        } else {
          cut(at + 1, at + i + 1);
          at += i + 1;
        }
      } else if (c == '{' && !no_brace && is_attribute_start(rest)) {
        const std::size_t close = rest.find('}');
        if (close == std::string_view::npos) {
          no_brace = true;
          ++at;
        } else {
          cut(at, at + close + 1);
          at += close + 1;
        }
      } else if (const std::size_t url = url_length(at, rest); url > 0) {
        cut(at, at + url);
        at += url;
      } else {
        ++at;
      }
    }
  }

  // Past the {...} and [...] groups that follow a LaTeX command's name, which ends `i` bytes
  // after `at`, within the piece [from, end) of a line.
  std::size_t latex_arguments(std::size_t at, std::size_t i, std::size_t from, std::size_t end) {
    if (groups_from_ != from || groups_end_ != end) match_groups(from, end);
    while (at + i < end && (text_[at + i] == '{' || text_[at + i] == '[')) {
      const std::size_t close = group_ends_[at + i - from];
      if (close == 0) break;
      i = close - at;
    }
    return i;
  }

  // Where each {...} and [...] group of the piece [from, end) ends, found once for the piece so
  // that a line of commands costs its length: the end of the group that opens at offset k is
  // group_ends_[k] (one past its closing character), 0 when it does not close in the piece. A
  // group closes at the first closing character of its kind that brings its depth back to 0.
  void match_groups(std::size_t from, std::size_t end) {
    groups_from_ = from;
    groups_end_ = end;
    group_ends_.assign(end - from, 0);
    open_braces_.clear();
    open_brackets_.clear();
    for (std::size_t k = 0; k < end - from; ++k) {
      const char c = text_[from + k];
      std::vector<std::size_t>& open = c == '{' || c == '}' ? open_braces_ : open_brackets_;
      if (c == '{' || c == '[') {
        open.push_back(k);
      } else if ((c == '}' || c == ']') && !open.empty()) {
        group_ends_[open.back()] = from + k + 1;
        open.pop_back();
      }
    }
  }

  // {#id}, {.class}, {=format}, {-}, {key=value}.
  static bool is_attribute_start(std::string_view rest) {
    if (rest.size() < 2) return false;
    const char c = rest[1];
    if (c == '#' || c == '.' || c == '=' || c == '-') return true;
    std::size_t i = 1;
    while (i < rest.size() && (is_ascii_alnum(rest[i]) || rest[i] == '_' || rest[i] == '-')) ++i;
    return i > 1 && i < rest.size() && rest[i] == '=';
  }

  // The length of a bare URL that starts at `at`, trailing punctuation left to the prose; 0
  // when none starts there.
  std::size_t url_length(std::size_t at, std::string_view rest) const {
    const char c = rest[0];
    if (c != 'h' && c != 'H' && c != 'f' && c != 'w' && c != 'W' && c != 'm') return 0;
    if (at > 0 && (is_ascii_alnum(text_[at - 1]) || text_[at - 1] == '@')) return 0;
    if (!starts_with_ascii_ci(rest, "http://") && !starts_with_ascii_ci(rest, "https://") &&
        !starts_with_ascii_ci(rest, "ftp://") && !starts_with_ascii_ci(rest, "www.") &&
        !starts_with_ascii_ci(rest, "mailto:"))
      return 0;
    std::size_t n = 0;
    while (n < rest.size() && !is_ascii_white_space(rest[n]) && rest[n] != '<' && rest[n] != '>' &&
           rest[n] != '"')
      ++n;
    while (n > 0 && std::string_view(".,;:!?)'*_]").find(rest[n - 1]) != std::string_view::npos)
      --n;
    return n;
  }

  std::string_view text_;
  // The groups of the piece of a line last matched (match_groups).
  std::size_t groups_from_ = std::string_view::npos, groups_end_ = 0;
  std::vector<std::size_t> group_ends_, open_braces_, open_brackets_;
  std::vector<ByteRange> out_;
  std::size_t prose_from_ = 0;
  bool in_comment_ = false;
  bool in_math_ = false;
  bool html_block_ = false;
  std::string raw_end_storage_;
  std::string_view raw_end_;  // a raw block (pre, script, \begin...) ends at a line holding it
  char fence_char_ = ' ';
  std::size_t fence_len_ = 0;
  bool previous_blank_ = false;
  bool code_ = false;
  bool first_ = true;
  bool in_list_ = false;
};

}  // namespace

std::vector<ByteRange> prose_ranges(std::string_view text) {
  return Scanner(text).run();
}

bool Conventions::in_prose(std::size_t offset) const {
  if (!active()) return true;
  auto it = std::upper_bound(prose.begin(), prose.end(), offset,
                             [](std::size_t o, const ByteRange& r) { return o < r.second; });
  return it != prose.end() && it->first <= offset;
}

bool ProseCursor::operator()(std::size_t offset) {
  if (!c_.active()) return true;
  if (offset < last_) next_ = 0;
  last_ = offset;
  const std::vector<ByteRange>& ranges = c_.prose;
  while (next_ < ranges.size() && ranges[next_].second <= offset) ++next_;
  return next_ < ranges.size() && ranges[next_].first <= offset;
}

Conventions conventions_for(std::string_view text, const Language& language) {
  return Conventions{&language, prose_ranges(text)};
}

}  // namespace orvel::lint
