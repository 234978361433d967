// Words of prose as a reader of the rendered text counts them.
#include <array>
#include <cstddef>
#include <string_view>

#include "code_span.hpp"
#include "orvel/lint.hpp"
#include "orvel/unicode.hpp"
#include "orvel/utf8.hpp"

namespace orvel::lint {
namespace {

constexpr std::string_view kCommentOpen = "<!--";
constexpr std::string_view kCommentClose = "-->";

// Counts words in the characters it is fed: a word is a run of characters that are not
// White_Space holding at least one letter or digit. Pieces that are left out (comments, link
// destinations, attributes) are simply not fed, so they join what stands around them as the
// rendered text does.
class WordCounter {
 public:
  void feed(std::string_view text, std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to;) {
      const utf8::Char c = utf8::decode(text, at);
      if (is_white_space(c.cp)) {
        end_word();
      } else if (is_alphanumeric(c.cp)) {
        has_letter_ = true;
      }
      at += c.len;
    }
  }
  void end_word() {
    if (has_letter_) ++words_;
    has_letter_ = false;
  }
  [[nodiscard]] std::size_t words() const { return words_; }

 private:
  std::size_t words_ = 0;
  bool has_letter_ = false;
};

// Columns of leading indentation (a tab to the next multiple of four) and where the content
// starts.
struct Indent {
  std::size_t columns = 0;
  std::size_t content = 0;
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

bool is_blank(std::string_view line, const Indent& in) {
  return in.content == line.size() || line.substr(in.content) == "\r";
}

// The fence that `rest` opens: its character and length, or length 0.
std::pair<char, std::size_t> fence_of(std::string_view rest) {
  if (rest.empty() || (rest[0] != '`' && rest[0] != '~')) return {' ', 0};
  std::size_t n = 0;
  while (n < rest.size() && rest[n] == rest[0]) ++n;
  if (n < 3) return {' ', 0};
  // A backtick fence's info string holds no backtick.
  if (rest[0] == '`' && rest.find('`', n) != std::string_view::npos) return {' ', 0};
  return {rest[0], n};
}

bool starts_list_item(std::string_view rest) {
  if (rest.size() >= 2 && (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') &&
      (rest[1] == ' ' || rest[1] == '\t'))
    return true;
  std::size_t d = 0;
  while (d < rest.size() && d < 9 && rest[d] >= '0' && rest[d] <= '9') ++d;
  return d > 0 && d + 1 < rest.size() && (rest[d] == '.' || rest[d] == ')') &&
         (rest[d + 1] == ' ' || rest[d + 1] == '\t');
}

// "[label]: destination", which renders as nothing.
bool is_link_definition(std::string_view rest) {
  if (rest.empty() || rest[0] != '[') return false;
  const std::size_t close = rest.find("]:");
  return close != std::string_view::npos && close > 1 && rest.find(']') == close;
}

class Counter {
 public:
  void line(std::string_view text, std::size_t begin, std::size_t end) {
    const std::string_view line = text.substr(begin, end - begin);
    const Indent in = indent_of(line);
    const bool blank = is_blank(line, in);
    const std::string_view rest = line.substr(in.content);

    if (in_comment_) {
      const std::size_t close = line.find(kCommentClose);
      if (close == std::string_view::npos) return;
      in_comment_ = false;
      prose(text, begin + close + kCommentClose.size(), end);
      after(blank, false);
      return;
    }
    if (fence_len_ > 0) {
      const auto [c, n] = fence_of(rest);
      if (in.columns < 4 && c == fence_char_ && n >= fence_len_ &&
          rest.find_first_not_of(std::string_view(" \t\r"), n) == std::string_view::npos)
        fence_len_ = 0;
      after(false, true);
      return;
    }
    if (blank) {
      after(true, code_);
      return;
    }
    if (in.columns >= 4 && (previous_blank_ || code_ || first_) && !in_list_) {
      after(false, true);  // indented code
      return;
    }
    if (in.columns < 4) {
      if (const auto [c, n] = fence_of(rest); n > 0) {
        fence_char_ = c;
        fence_len_ = n;
        after(false, true);
        return;
      }
      if (is_link_definition(rest)) {
        after(false, false);
        return;
      }
      if (starts_list_item(rest)) {
        in_list_ = true;
      } else if (in.columns == 0 && previous_blank_) {
        in_list_ = false;
      }
    }
    prose(text, begin + in.content, end);
    after(false, false);
  }

  [[nodiscard]] std::size_t words() {
    words_.end_word();
    return words_.words();
  }

 private:
  void after(bool blank, bool code) {
    previous_blank_ = blank;
    code_ = code;
    first_ = false;
  }

  // The words of one prose line from `from`, leaving out HTML comments (which may run on over
  // later lines), link destinations and {#...} attributes; code spans are words like any text.
  void prose(std::string_view text, std::size_t from, std::size_t end) {
    // Whether a search for a closing piece already failed on this line: a later search for
    // the same piece would fail too, and not repeating it keeps the walk linear.
    bool no_brace = false, no_paren = false;
    UnclosedTicks no_ticks{};
    std::size_t at = from, fed = from;
    const auto skip = [&](std::size_t stop) {
      words_.feed(text, fed, at);
      fed = at = stop;
    };
    while (at < end) {
      const char c = text[at];
      const std::string_view rest = text.substr(at, end - at);
      if (c == '<' && rest.starts_with(kCommentOpen)) {
        const std::size_t close = rest.find(kCommentClose, kCommentOpen.size());
        if (close == std::string_view::npos) {
          skip(end);
          in_comment_ = true;
          return;
        }
        skip(at + close + kCommentClose.size());
      } else if (c == '{' && rest.starts_with("{#") && !no_brace) {
        const std::size_t close = rest.find('}');
        if (close == std::string_view::npos) {
          no_brace = true;
          ++at;
        } else {
          skip(at + close + 1);
        }
      } else if (c == ']' && rest.starts_with("](") && !no_paren) {
        // The destination and title, up to the parenthesis that balances the opening one.
        std::size_t depth = 0, i = 1;
        for (; i < rest.size(); ++i) {
          if (rest[i] == '(') ++depth;
          if (rest[i] == ')' && --depth == 0) break;
        }
        if (i == rest.size()) {
          no_paren = true;
          ++at;
        } else {
          ++at;  // past the bracket, which stays with the link text
          skip(at + i);
        }
      } else if (c == '`') {
        // A code span: its content is words, and nothing in it is markup.
        std::size_t n = 0;
        while (n < rest.size() && rest[n] == '`') ++n;
        const std::size_t close = code_span_close(rest, n, no_ticks);
        at += close == std::string_view::npos ? n : close + n;
      } else {
        ++at;
      }
    }
    words_.feed(text, fed, end);
    words_.end_word();
  }

  WordCounter words_;
  bool in_comment_ = false;
  char fence_char_ = ' ';
  std::size_t fence_len_ = 0;
  bool previous_blank_ = false;
  bool code_ = false;
  bool first_ = true;
  bool in_list_ = false;
};

}  // namespace

std::size_t count_words(std::string_view text) {
  Counter counter;
  for (std::size_t begin = 0; begin < text.size();) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    counter.line(text, begin, end);
    begin = end + 1;
  }
  return counter.words();
}

}  // namespace orvel::lint
