// The writer's conventions of a chapter.
#include "orvel/analysis/conventions.hpp"

#include "orvel/ascii.hpp"

namespace orvel::analysis {
namespace {

// Removes spaces and tabs from both ends and a trailing carriage return, so a CRLF line such as
// "---\r" still reads as "---".
std::string_view strip_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Both ends accept "---"; only a closing line, with closing set, may also be "...".
bool is_delimiter(std::string_view line, bool closing) {
  line = strip_blanks(line);
  return line == "---" || (closing && line == "...");
}

// A YAML scalar as written after "key:": quoted, or plain up to a comment.
std::optional<std::string> scalar(std::string_view value) {
  value = strip_blanks(value);
  if (value.empty()) return std::nullopt;
  // A quoted value runs to the next matching quote, with no escapes: "'fr' # x" gives fr, and an
  // unclosed quote gives nothing.
  if (value.front() == '"' || value.front() == '\'') {
    const std::size_t close = value.find(value.front(), 1);
    if (close == std::string_view::npos) return std::nullopt;
    value = value.substr(1, close - 1);
  } else {
    // A plain value ends at " #", so "en # note" gives en while "en#x" is kept whole.
    const std::size_t comment = value.find(" #");
    if (comment != std::string_view::npos) value = strip_blanks(value.substr(0, comment));
  }
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> front_matter_lang(std::string_view text) {
  // A UTF-8 byte order mark before the opening delimiter is skipped.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::size_t end = text.find('\n');
  if (end == std::string_view::npos || !is_delimiter(text.substr(0, end), false))
    return std::nullopt;
  std::optional<std::string> lang;
  for (std::size_t at = end + 1; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (is_delimiter(line, true)) return lang;
    // Only an unindented "lang:" counts, and a later one replaces an earlier; a value that scalar
    // rejects resets it to none.
    if (line.starts_with("lang:")) lang = scalar(line.substr(5));
  }
  return std::nullopt;  // never closed: no front matter
}

lint::Conventions chapter_conventions(std::string_view text, const ProjectConventions& project) {
  std::optional<std::string> lang = front_matter_lang(text);
  // The chapter's own front matter wins over the project's language; with neither and no declared
  // project conventions the result is empty, and a declared project without a language falls back
  // to "en".
  if (!lang) lang = project.lang;
  if (!lang && !project.declared) return {};
  return lint::conventions_for(text, lint::language_for(lang ? *lang : "en"));
}

}  // namespace orvel::analysis
