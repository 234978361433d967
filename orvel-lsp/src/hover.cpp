// Hover: a citation's entry as Markdown, or what was looked for; a cross-reference's label line.
#include "hover.hpp"

#include <algorithm>
#include <string>

#include "citation_entry.hpp"
#include "orvel/analysis/definition.hpp"
#include "orvel/analysis/positions.hpp"
#include "orvel/ascii.hpp"
#include "orvel/unicode.hpp"

namespace orvel::lsp {
using namespace analysis;
namespace fs = std::filesystem;

namespace {

// Text as Markdown shows it literally: the characters that mark emphasis, code, links and
// HTML escaped, and a first one that would start a heading, a list or a quote.
std::string markdown_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // The output is empty only before the first character is appended, so '#', '+', '-' and '='
    // are escaped at the start alone: "-a_b" becomes "\-a\_b", while "a-b" stays as it is.
    const bool first = out.empty() && std::string_view("#+-=").find(c) != std::string_view::npos;
    if (first || std::string_view("\\`*_[]<>|~$").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::string display_path(const fs::path& file, const DocumentUri& document) {
  if (document.file_path) {
    // lexically_relative yields an empty path when no relative path can be formed, for example
    // across different roots, and then the full path is shown instead; generic_string writes '/'
    // as the separator.
    const fs::path relative = file.lexically_relative(document.file_path->parent_path());
    if (!relative.empty()) return relative.generic_string();
  }
  return file.generic_string();
}

std::string entry_markdown(const cite::BibDetails& e) {
  // The title is bold, with the key in its place when the title is empty, so the hover never
  // starts with an empty heading.
  std::string out = "**" + markdown_text(e.title.empty() ? e.key : e.title) + "**";
  const std::string authors = author_list(e);
  std::string line = markdown_text(authors);
  // The year goes in parentheses after the authors, as in "Smith and Jones (2020)", or stands
  // alone when there are no authors; the line is left out when both are empty.
  if (!e.year.empty()) line += authors.empty() ? e.year : " (" + e.year + ")";
  if (!line.empty()) out += "\n\n" + line;
  if (!e.container.empty()) out += "\n\n*" + markdown_text(e.container) + "*";
  return out;
}

std::string missing_entry_markdown(const cite::CitationRef& r, const DocumentBibliography& b,
                                   const DocumentUri& document) {
  const std::string key = "`@" + r.key + "`";
  std::string missing;  // declared files that do not exist
  for (const BibliographyTrace::Declared& d : b.trace.declared) {
    if (d.exists) continue;
    missing += " `" + display_path(d.file, document) + "`, declared in `" +
               display_path(d.declared_in, document) + "`, does not exist.";
  }
  // Four cases follow: no bibliography file at all, several files, one unreadable file, or one
  // file read without the key. Each message ends with the sentences about declared files that do
  // not exist.
  const std::optional<fs::path> file = b.file();
  if (!file) {
    std::string out = key + ": no bibliography was found for this chapter";
    if (!b.trace.scans.empty()) {
      out += " (no `orvel.toml` names one, and no `.bib` file is in";
      for (std::size_t i = 0; i < b.trace.scans.size(); ++i)
        out += (i > 0 ? " or `" : " `") + display_path(b.trace.scans[i].dir, document) + "`";
      out += ")";
    }
    return out + "." + missing;
  }
  const std::size_t n = b.index ? b.index->entries.size() : 0;
  // n is 0 when there is no index; one entry gives " (1 entry).", and any other count gives, for
  // example, " (3 entries).".
  const std::string counted = " (" + std::to_string(n) + (n == 1 ? " entry)." : " entries).");
  if (b.trace.several()) {
    std::string names;
    std::size_t read = 0;
    for (const BibliographyTrace::Load& load : b.trace.loads) {
      if (load.error) continue;
      // Only the files that loaded without error are named, so three loads with one failure name
      // two, as "any of `a.bib`, `b.bib`".
      names += (read++ > 0 ? ", `" : "`") + display_path(load.file, document) + "`";
    }
    if (read == 0) return key + ": the bibliographies could not be read." + missing;
    return key + " is not in " + (read == 1 ? names : "any of " + names) + counted + missing;
  }
  const std::string name = "`" + display_path(*file, document) + "`";
  // With a single file, a missing index means that file could not be read.
  if (!b.index) return key + ": the bibliography " + name + " could not be read." + missing;
  return key + " is not in " + name + counted + missing;
}

// The line that holds the label `{#key`, found as go to definition finds it, headed by its line
// number and, when given, its chapter; nothing when `text` has no such label.
std::optional<std::string> label_markdown(std::string_view text, const std::string& key,
                                          std::string_view chapter,
                                          const cite::Dialects& dialects) {
  std::optional<std::size_t> found;
  // With dialects, the first definition whose label matches wins; otherwise label_offset looks for
  // the plain label.
  if (dialects.any()) {
    for (const cite::LabelDefinition& d : cite::label_definitions(text, dialects)) {
      if (d.label != key) continue;
      found = d.start;
      break;
    }
  } else {
    found = label_offset(text, key);
  }
  if (!found) return std::nullopt;
  const std::size_t begin = text.rfind('\n', *found) + 1;  // npos + 1 is 0
  std::size_t end = text.find('\n', *found);
  if (end == std::string_view::npos) end = text.size();
  // The line is cut to at most 500 bytes and its trailing whitespace trimmed before it is shown.
  std::string_view line = trim_end(text.substr(begin, std::min<std::size_t>(end - begin, 500)));
  std::size_t run = 0, longest = 0;
  // The fence is one backtick longer than the longest run of backticks in the line and at least
  // three long. A line holding "````" gets a five-backtick fence, so nothing in the line can close
  // the block early.
  for (const char c : line) longest = std::max(longest, run = c == '`' ? run + 1 : 0);
  const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
  // The newlines before the label give a zero-based line number; one is added so the hover shows a
  // line number that starts at 1.
  const auto number =
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(*found), '\n');
  // The chapter name comes from a path and is escaped like any other text.
  std::string out = chapter.empty() ? "Line " : markdown_text(chapter) + ", line ";
  return out + std::to_string(number + 1) + ":\n\n" + fence + "markdown\n" + std::string(line) +
         "\n" + fence;
}

// The hover of a cross-reference: its label's line in this chapter or, in manuscript mode, in
// the first chapter that defines it, named.
std::string cross_reference_markdown(Workspace& workspace, const DocumentUri& document,
                                     std::string_view text, const std::string& key) {
  const cite::Dialects& dialects = dialects_of(workspace, document.uri);
  const Manuscript* manuscript = workspace.manuscript_of(document.uri);
  if (manuscript == nullptr) {
    if (auto own = label_markdown(text, key, {}, dialects)) return *own;
    return "`@" + key + "`: no label `{#" + key + "}` in this chapter.";
  }
  // In manuscript mode, this chapter is searched first, under its manuscript-relative name. A
  // document without a file path skips that step and goes straight to the first chapter that
  // defines the key.
  if (document.file_path) {
    const std::string self = manuscript->relative(document.file_path->lexically_normal().string());
    if (auto own = label_markdown(text, key, self, dialects)) return *own;
  }
  if (const auto first = manuscript->first_definition(key)) {
    // The defining chapter's text comes from chapter_text; when that yields nothing, the fallback
    // message follows.
    if (const std::optional<ChapterText> chapter = chapter_text(workspace, *first->path)) {
      if (auto found =
              label_markdown(*chapter->text, key, manuscript->relative(*first->path), dialects))
        return *found;
    }
  }
  return "`@" + key + "`: no label `{#" + key + "}` in this manuscript.";
}

}  // namespace

std::optional<Hover> hover(Workspace& workspace, const TextDocumentPositionParams& p) {
  const Text text = workspace.document(p.document.uri);
  const cite::Dialects& dialects = dialects_of(workspace, p.document.uri);
  const std::optional<cite::CitationRef> r =
      text ? reference_at(*text, position_to_offset(*text, p.position), dialects) : std::nullopt;
  if (!r) return std::nullopt;
  std::string markdown;
  // A reference that names a label is a cross-reference; anything else is treated as a citation
  // and looked up in the bibliography.
  if (const std::optional<std::string> label = cite::label_of(*r, dialects)) {
    markdown = cross_reference_markdown(workspace, p.document, *text, *label);
  } else {
    const DocumentBibliography b = workspace.bibliography(p.document);
    const cite::BibDetails* entry = b.index ? b.index->find(r->key) : nullptr;
    markdown = entry ? entry_markdown(*entry) : missing_entry_markdown(*r, b, p.document);
  }
  PositionCursor positions(*text);
  const Position start = positions(r->start);
  // The range covers the whole reference, from r->start to r->end, and not only the key.
  return Hover{std::move(markdown), Range{start, positions(r->end)}};
}

}  // namespace orvel::lsp
