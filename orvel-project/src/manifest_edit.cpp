// Adding to a manifest's text: the reader finds the tables, keys and arrays, and where they stand;
// the edit writes only the new text.
#include "orvel/manifest_edit.hpp"

#include <toml++/toml.h>

#include <cstdio>

#include "orvel/ascii.hpp"
#include "orvel/unicode.hpp"
#include "orvel/utf8.hpp"

namespace orvel::project {
namespace {

// The character as a TOML basic string: quotes and backslashes escaped, and characters that
// would not be seen (controls, white space, format characters) written as \u escapes.
std::string toml_string(char32_t cp) {
  std::string out = "\"";
  const bool invisible = cp < 0x20 || cp == 0x7F || is_white_space(cp) ||
                         (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
                         (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF ||
                         (cp >= 0x80 && cp < 0xA0);
  if (cp == '"' || cp == '\\') {
    out += '\\';
    out += static_cast<char>(cp);
  } else if (invisible) {
    char buf[12];
    std::snprintf(buf, sizeof buf, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(cp));
    out += buf;
  } else {
    utf8::append(out, cp);
  }
  return out + "\"";
}

// The byte offset of a place the reader gives: its line from 1, and its column from 1 in
// characters.
std::optional<std::size_t> offset_of(std::string_view text, const toml::source_position& place) {
  if (!place) return std::nullopt;
  std::size_t at = 0;
  for (toml::source_index line = 1; line < place.line; ++line) {
    at = text.find('\n', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
  }
  for (toml::source_index column = 1; column < place.column && at < text.size(); ++column)
    at += utf8::decode(text, at).len;
  return at;
}

// The end of the line at `at`, after its line feed.
std::size_t next_line(std::string_view text, std::size_t at) {
  const std::size_t lf = text.find('\n', at);
  return lf == std::string_view::npos ? text.size() : lf + 1;
}

// Whether `line` begins with the header of the table `check` itself.
bool is_check_header(std::string_view line) {
  line = trim_start(line);
  if (!line.starts_with('[') || line.starts_with("[[")) return false;
  line = trim_start(line.substr(1));
  if (!line.starts_with("check")) return false;
  return trim_start(line.substr(5)).starts_with(']');
}

}  // namespace

std::optional<ManifestInsertion> allow_character(std::string_view manifest, char32_t character) {
  toml::table document;
  try {
    document = toml::parse(manifest);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
  const std::string entry = toml_string(character);
  const toml::node* check = document.get("check");
  if (check == nullptr) {
    const std::string_view gap = manifest.empty() ? "" : manifest.ends_with('\n') ? "\n" : "\n\n";
    return ManifestInsertion{manifest.size(),
                             std::string(gap) + "[check]\nallow = [" + entry + "]\n"};
  }
  const toml::table* table = check->as_table();
  if (table == nullptr || table->is_inline()) return std::nullopt;
  const toml::node* allow = table->get("allow");
  if (allow == nullptr) {
    const std::optional<std::size_t> header = offset_of(manifest, table->source().begin);
    if (!header) return std::nullopt;
    const std::size_t end = next_line(manifest, *header);
    if (!is_check_header(manifest.substr(*header, end - *header))) return std::nullopt;
    const bool newline = end > 0 && manifest[end - 1] == '\n';
    return ManifestInsertion{end, (newline ? "" : "\n") + ("allow = [" + entry + "]\n")};
  }
  const toml::array* array = allow->as_array();
  if (array == nullptr) return std::nullopt;
  for (const toml::node& item : *array)
    if (!item.is_string()) return std::nullopt;
  const std::optional<std::size_t> open = offset_of(manifest, array->source().begin);
  if (!open || *open >= manifest.size() || manifest[*open] != '[') return std::nullopt;
  if (array->empty()) return ManifestInsertion{*open + 1, entry};
  const std::optional<std::size_t> last = offset_of(manifest, array->back().source().end);
  if (!last) return std::nullopt;
  // A comma after the last entry, past white space and comments, is kept: the entry follows it.
  for (std::size_t at = *last; at < manifest.size(); ++at) {
    const char c = manifest[at];
    if (c == ',') return ManifestInsertion{at + 1, " " + entry};
    if (c == '#') {
      at = next_line(manifest, at) - 1;
    } else if (!is_ascii_white_space(c)) {
      break;
    }
  }
  return ManifestInsertion{*last, ", " + entry};
}

}  // namespace orvel::project
