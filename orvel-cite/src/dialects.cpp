// The cross-reference syntaxes of Quarto, bookdown and pandoc-crossref: which references name a
// label, and where labels are defined.
#include <algorithm>
#include <array>
#include <string>

#include "orvel/ascii.hpp"
#include "orvel/cite.hpp"
#include "orvel/hash.hpp"
#include "orvel/unicode.hpp"
#include "orvel/utf8.hpp"

namespace orvel::cite {
namespace {

// Quarto's kinds of cross-reference: figures and the like, theorems, callouts.
constexpr std::array<std::string_view, 20> kQuartoKinds = {
    "fig", "tbl", "lst", "sec", "eq",  "thm", "lem", "cor", "prp", "cnj",
    "def", "exm", "exr", "sol", "rem", "nte", "tip", "wrn", "imp", "cau"};

// bookdown's theorem-like chunk engines and the prefixes of their labels.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kBookdownTheorems = {{
    {"theorem", "thm"},
    {"lemma", "lem"},
    {"corollary", "cor"},
    {"proposition", "prp"},
    {"conjecture", "cnj"},
    {"definition", "def"},
    {"example", "exm"},
    {"exercise", "exr"},
    {"hypothesis", "hyp"},
}};

// Whether `key` is a Quarto kind, a hyphen-minus and at least one more byte.
bool is_quarto_key(std::string_view key, const Dialects& d) {
  const auto kind_of = [&](std::string_view kind) {
    return key.size() > kind.size() + 1 && key.starts_with(kind) && key[kind.size()] == '-';
  };
  return std::any_of(kQuartoKinds.begin(), kQuartoKinds.end(), kind_of) ||
         std::any_of(d.quarto_kinds.begin(), d.quarto_kinds.end(),
                     [&](const std::string& k) { return !k.empty() && kind_of(k); });
}

// Whether a label block {#candidate ...} defines `candidate` under `d`.
bool is_block_label(std::string_view candidate, const Dialects& d) {
  if (candidate.empty()) return false;
  return is_xref(candidate) || (d.quarto && is_quarto_key(candidate, d)) || d.bookdown;
}

bool is_name_end(char c) {
  return is_ascii_white_space(c) || c == '.' || c == '}';
}

// What the scan of one line hands out.
class Definitions {
 public:
  Definitions(const Dialects& d, std::vector<LabelDefinition>& out) : d_(d), out_(out) {}

  void add(std::string_view text, std::size_t start, std::size_t key_start, std::size_t key_end,
           bool spelled = true, std::string_view prefix = {}) {
    std::string label(prefix);
    label += text.substr(key_start, key_end - key_start);
    if (d_.bookdown) ++used_[label];
    out_.push_back({std::move(label), start, key_start, key_end, spelled});
  }

  // The unique identifier pandoc makes of a heading, as a label of the heading's text.
  void add_heading(std::string_view heading, std::size_t start, std::size_t text_start,
                   std::size_t text_end) {
    std::string id = heading_identifier(heading);
    if (id.empty()) id = "section";
    auto [it, fresh] = used_.try_emplace(id, 0);
    if (!fresh) {
      std::string unique;
      for (unsigned n = it->second;; ++n) {
        unique = id + "-" + std::to_string(n);
        if (!used_.contains(unique)) break;
      }
      ++it->second;
      id = std::move(unique);
      used_.emplace(id, 0);
    }
    ++used_[id];
    out_.push_back({std::move(id), start, text_start, text_end, false});
  }

  [[nodiscard]] const Dialects& dialects() const { return d_; }

 private:
  const Dialects& d_;
  std::vector<LabelDefinition>& out_;
  StringMap<unsigned> used_;  // identifiers so far, for the headings' unique ones
};

// Label blocks {#name ...} in text[begin, end); the name ends at white space, "." or "}".
void scan_blocks(std::string_view text, std::size_t begin, std::size_t end, Definitions& defs) {
  for (std::size_t at = begin; at + 1 < end; ++at) {
    if (text[at] != '{' || text[at + 1] != '#') continue;
    std::size_t name_end = at + 2;
    while (name_end < end && !is_name_end(text[name_end])) ++name_end;
    if (is_block_label(text.substr(at + 2, name_end - at - 2), defs.dialects()))
      defs.add(text, at, at + 2, name_end);
    at = name_end - 1;
  }
}

// The value of the attribute id="..." or id='...' in the HTML tag that begins at `at`; returns
// where the tag ends on its line.
std::size_t scan_div(std::string_view text, std::size_t at, std::size_t end, Definitions& defs) {
  std::size_t close = text.substr(0, end).find('>', at + 1);
  if (close == std::string_view::npos) close = end;
  const std::string_view tag = text.substr(at, close - at);
  for (std::size_t id = tag.find("id="); id != std::string_view::npos;
       id = tag.find("id=", id + 3)) {
    if (!is_ascii_white_space(tag[id - 1]) || id + 3 >= tag.size()) continue;
    const char quote = tag[id + 3];
    if (quote != '"' && quote != '\'') continue;
    const std::size_t value = id + 4;
    const std::size_t value_end = tag.find(quote, value);
    if (value_end == std::string_view::npos) break;
    if (is_xref(tag.substr(value, value_end - value)))
      defs.add(text, at, at + value, at + value_end);
    break;
  }
  return close;
}

// Labels in the prose text[begin, end) of one line: outside code spans, and outside the HTML
// comment that `in_comment` tells is open (and is updated).
void scan_prose(std::string_view text, std::size_t begin, std::size_t end, bool& in_comment,
                Definitions& defs) {
  const Dialects& d = defs.dialects();
  bool in_span = false;
  std::size_t piece = begin;  // start of the piece of prose not yet scanned for blocks
  std::size_t at = begin;
  const auto flush = [&](std::size_t to) {
    if (piece < to) scan_blocks(text, piece, to, defs);
  };
  while (at < end) {
    if (in_comment) {
      const std::size_t close = text.substr(0, end).find("-->", at);
      if (close == std::string_view::npos) return;
      in_comment = false;
      at = piece = close + 3;
      continue;
    }
    const char c = text[at];
    if (c == '`') {
      if (!in_span) flush(at);
      in_span = !in_span;
      piece = ++at;
      continue;
    }
    if (in_span) {
      ++at;
      continue;
    }
    if (c == '<' && text.substr(at, 4) == "<!--") {
      flush(at);
      in_comment = true;
      at += 4;
      continue;
    }
    if (c == '<' && d.crossref && end - at > 5 && equals_ascii_ci(text.substr(at, 4), "<div") &&
        is_ascii_white_space(text[at + 4])) {
      flush(at);
      at = piece = scan_div(text, at, end, defs);
      continue;
    } else if (c == '(' && d.bookdown && text.substr(at, 3) == "(\\#") {
      std::size_t close = at + 3;
      while (close < end && text[close] != ')' && text[close] != '(' &&
             !is_ascii_white_space(text[close]))
        ++close;
      if (close < end && text[close] == ')' && close > at + 3) {
        flush(at);
        defs.add(text, at, at + 3, close);
        at = piece = close + 1;
        continue;
      }
    }
    ++at;
  }
  if (!in_span) flush(end);
}

// A bookdown chunk header "{r label, option=value}" or "{theorem, label}" (after the fence): its
// label, as "fig:label" (and "tab:label"), or "thm:label" for a theorem's.
void scan_chunk_header(std::string_view text, std::size_t open, std::size_t end,
                       Definitions& defs) {
  std::size_t at = open + 1;
  const std::size_t engine_start = at;
  while (at < end && (is_ascii_alnum(text[at]) || text[at] == '_')) ++at;
  const std::string_view engine = text.substr(engine_start, at - engine_start);
  if (engine.empty()) return;
  // The first item after the engine, unless it is an option; else a label= option.
  std::size_t label_start = 0, label_end = 0;
  std::size_t item = at;
  bool first = true;
  while (item < end && text[item] != '}') {
    while (item < end && (text[item] == ' ' || text[item] == '\t' || text[item] == ',')) ++item;
    const std::size_t item_start = item;
    char quote = 0;
    while (item < end && (quote != 0 || (text[item] != ',' && text[item] != '}'))) {
      if (quote != 0 && text[item] == quote)
        quote = 0;
      else if (quote == 0 && (text[item] == '"' || text[item] == '\''))
        quote = text[item];
      ++item;
    }
    std::string_view value = trim_end(text.substr(item_start, item - item_start));
    const std::size_t eq = value.find('=');
    std::size_t value_start = item_start;
    if (eq == std::string_view::npos) {
      if (!first || value.empty()) {
        first = false;
        continue;
      }
    } else {
      if (trim(value.substr(0, eq)) != "label") {
        first = false;
        continue;
      }
      value_start = skip_white_space(text, item_start + eq + 1);
      value = trim_end(text.substr(value_start, item_start + value.size() - value_start));
    }
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      ++value_start;
      value = value.substr(1, value.size() - 2);
    }
    if (!value.empty() && value.find_first_of(" \t") == std::string_view::npos) {
      label_start = value_start;
      label_end = value_start + value.size();
    }
    if (eq != std::string_view::npos) break;
    first = false;
  }
  if (label_end == 0) return;
  for (const auto& [name, prefix] : kBookdownTheorems) {
    if (engine == name) {
      const std::string with_colon = std::string(prefix) + ":";
      defs.add(text, open, label_start, label_end, false, with_colon);
      return;
    }
  }
  defs.add(text, open, label_start, label_end, false, "fig:");
  defs.add(text, open, label_start, label_end, false, "tab:");
}

// A cell option line "#| label: value" (or "//|", "%%|"): the label it gives, by dialect.
// Returns false when the line is no option line.
bool scan_cell_option(std::string_view text, std::size_t begin, std::size_t end,
                      Definitions& defs) {
  const std::size_t at = skip_white_space(text.substr(0, end), begin);
  const std::string_view line = text.substr(at, end - at);
  std::size_t after = 0;
  for (const std::string_view mark : {"#|", "//|", "%%|"})
    if (line.starts_with(mark)) after = mark.size();
  if (after == 0) return false;
  std::size_t key = skip_white_space(text.substr(0, end), at + after);
  if (text.substr(key, std::min<std::size_t>(6, end - key)) != "label:") return true;
  std::size_t value = skip_white_space(text.substr(0, end), key + 6);
  std::string_view v = trim_end(text.substr(value, end - value));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    ++value;
    v = v.substr(1, v.size() - 2);
  }
  if (v.empty() || v.find_first_of(" \t") != std::string_view::npos) return true;
  const Dialects& d = defs.dialects();
  if (is_xref(v) || (d.quarto && is_quarto_key(v, d))) {
    defs.add(text, at, value, value + v.size());
  } else if (d.bookdown) {
    defs.add(text, at, value, value + v.size(), false, "fig:");
    defs.add(text, at, value, value + v.size(), false, "tab:");
  }
  return true;
}

// An ATX heading line: its text without the closing #s, or nothing. `has_id` tells whether an
// attribute block at its end gives it an identifier.
bool heading_text(std::string_view line, std::size_t& text_start, std::size_t& text_end,
                  bool& has_id) {
  std::size_t level = 0;
  while (level < line.size() && line[level] == '#') ++level;
  if (level == 0 || level > 6 ||
      (level < line.size() && line[level] != ' ' && line[level] != '\t' && line[level] != '\n' &&
       line[level] != '\r'))
    return false;
  std::string_view rest = trim_end(line.substr(level));
  has_id = false;
  if (rest.ends_with('}')) {
    const std::size_t open = rest.rfind('{');
    if (open != std::string_view::npos) {
      const std::string_view attributes = rest.substr(open);
      has_id = attributes.starts_with("{#") || attributes.find(" #") != std::string_view::npos;
      rest = trim_end(rest.substr(0, open));
    }
  }
  while (rest.ends_with('#')) rest.remove_suffix(1);
  rest = trim_end(rest);
  const std::size_t lead = skip_white_space(rest, 0);
  text_start = level + lead;
  text_end = level + rest.size();
  return true;
}

}  // namespace

std::optional<std::string> label_of(const CitationRef& ref, const Dialects& dialects) {
  if (ref.form == RefForm::Bookdown) return ref.key;
  if (is_xref(ref.key)) return ref.key;
  const Dialects& d = dialects;
  if (d.quarto && is_quarto_key(ref.key, d)) return ref.key;
  if ((d.quarto || d.crossref) && !ref.key.empty() && is_ascii_upper(ref.key[0])) {
    std::string lowered = ref.key;
    lowered[0] = ascii_lower(lowered[0]);
    if ((d.crossref && is_xref(lowered)) || (d.quarto && is_quarto_key(lowered, d))) return lowered;
  }
  return std::nullopt;
}

std::string key_naming(const CitationRef& ref, std::string_view label) {
  std::string out(label);
  if (ref.form == RefForm::At && !ref.key.empty() && is_ascii_upper(ref.key[0]) && !out.empty() &&
      is_ascii_lower(out[0]))
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

std::string heading_identifier(std::string_view heading) {
  // The text as pandoc renders it: link targets, footnotes and emphasis marks left out.
  std::string plain;
  for (std::size_t at = 0; at < heading.size();) {
    const char c = heading[at];
    if (c == ']' && at + 1 < heading.size() && heading[at + 1] == '(') {
      const std::size_t close = heading.find(')', at);
      at = close == std::string_view::npos ? heading.size() : close + 1;
      continue;
    }
    if ((c == '[' && heading.substr(at, 2) == "[^") ||
        (c == '^' && heading.substr(at, 2) == "^[")) {
      const std::size_t close = heading.find(']', at);
      at = close == std::string_view::npos ? heading.size() : close + 1;
      continue;
    }
    if (c == '_') {
      // An underscore inside a word is a letter of it; at a word's edge it marks emphasis.
      const bool inside =
          at > 0 && at + 1 < heading.size() &&
          (is_ascii_alnum(heading[at - 1]) ||
           static_cast<unsigned char>(heading[at - 1]) >= 0x80) &&
          (is_ascii_alnum(heading[at + 1]) || static_cast<unsigned char>(heading[at + 1]) >= 0x80);
      if (!inside) {
        ++at;
        continue;
      }
    }
    plain += c;
    ++at;
  }
  // Letters, digits, "_", "-" and "." kept; white space made one hyphen-minus; everything
  // before the first letter left out.
  std::string id;
  bool space = false;
  for (std::size_t at = 0; at < plain.size();) {
    const utf8::Char ch = utf8::decode(plain, at);
    at += ch.len;
    if (is_white_space(ch.cp)) {
      space = true;
      continue;
    }
    const bool kept = is_alphanumeric(ch.cp) || ch.cp == '_' || ch.cp == '-' || ch.cp == '.';
    if (!kept) continue;
    if (id.empty() && (ch.cp < 0x80 ? !is_ascii_alpha(static_cast<char>(ch.cp)) : false)) {
      space = false;
      continue;
    }
    if (space && !id.empty()) id += '-';
    space = false;
    utf8::append(id, ch.cp);
  }
  return to_lower(id);
}

StringSet labels(std::string_view text, const Dialects& dialects) {
  if (!dialects.any()) return labels(text);
  StringSet out;
  for (LabelDefinition& d : label_definitions(text, dialects)) out.insert(std::move(d.label));
  return out;
}

std::vector<LabelDefinition> label_definitions(std::string_view text, const Dialects& dialects) {
  if (!dialects.any()) return label_definitions(text);
  std::vector<LabelDefinition> out;
  Definitions defs(dialects, out);
  bool fenced = false;
  bool cell_options = false;  // in the option lines that open an executable cell
  bool in_comment = false;
  std::size_t line_begin = 0;
  // Front matter defines nothing.
  if (text.starts_with("---\n") || text.starts_with("---\r\n")) {
    for (std::size_t at = text.find('\n') + 1; at < text.size();) {
      const std::size_t lf = text.find('\n', at);
      const std::size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
      const std::string_view line = trim_end(text.substr(at, next - at));
      if (line == "---" || line == "...") {
        line_begin = next;
        break;
      }
      at = next;
    }
  }
  while (line_begin < text.size()) {
    const std::size_t lf = text.find('\n', line_begin);
    const std::size_t line_end = lf == std::string_view::npos ? text.size() : lf + 1;
    const std::string_view line = text.substr(line_begin, line_end - line_begin);
    if (!in_comment && is_fence_line(line)) {
      fenced = !fenced;
      cell_options = false;
      if (fenced) {
        // The fence's attributes name the block: ```{#lst:x .python}, ```{r label}.
        const std::size_t fence = line_begin + (line.size() - trim_start(line).size());
        std::size_t info = fence;
        while (info < line_end && (text[info] == '`' || text[info] == '~')) ++info;
        info = skip_white_space(text.substr(0, line_end), info);
        if (info < line_end && text[info] == '{') {
          // An executable cell names its engine first; its option lines come next.
          cell_options = info + 1 < line_end && is_ascii_alpha(text[info + 1]);
          if (cell_options && dialects.bookdown) scan_chunk_header(text, info, line_end, defs);
          scan_blocks(text, info, line_end, defs);
        }
      }
    } else if (fenced) {
      if (cell_options) cell_options = scan_cell_option(text, line_begin, line_end, defs);
    } else {
      std::size_t text_start = 0, text_end = 0;
      bool has_id = false;
      if (dialects.bookdown && !in_comment && heading_text(line, text_start, text_end, has_id) &&
          !has_id) {
        defs.add_heading(line.substr(text_start, text_end - text_start), line_begin,
                         line_begin + text_start, line_begin + text_end);
      }
      scan_prose(text, line_begin, line_end, in_comment, defs);
    }
    line_begin = line_end;
  }
  return out;
}

}  // namespace orvel::cite
