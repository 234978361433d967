// The extended features: hover, go to the bibliography entry, completion by author, year or
// title, the word count and workspace symbols.
#include "extended.hpp"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "chapters.hpp"
#include "code_actions.hpp"
#include "orvel/analysis/positions.hpp"
#include "orvel/analysis/protocol_json.hpp"
#include "orvel/analysis/symbols.hpp"
#include "orvel/analysis/uri.hpp"
#include "orvel/ascii.hpp"
#include "orvel/cite.hpp"
#include "orvel/command_line.hpp"
#include "orvel/file.hpp"
#include "orvel/lint.hpp"
#include "orvel/md.hpp"
#include "orvel/unicode.hpp"
#include "references.hpp"
#include "server.hpp"

namespace orvel::lsp {
using namespace analysis;
namespace fs = std::filesystem;

void write_json(JsonWriter& w, const InitializeAnswer& a) {
  write_json(w, InitializeResult{a.extended ? +[](JsonWriter& out) {
    out.key("hoverProvider").value(true);
    out.key("workspaceSymbolProvider").value(true);
    out.key("referencesProvider").value(true);
    out.key("renameProvider").begin_object().key("prepareProvider").value(true).end_object();
    out.key("codeActionProvider").begin_object().key("codeActionKinds").begin_array();
    out.value("quickfix").value("source.fixAll.orvel").end_array().end_object();
  } : nullptr});
}

namespace {

// ---- Shared pieces ----

// The citation or cross-reference whose at sign or key the cursor is on or just after.
std::optional<cite::CitationRef> reference_at(std::string_view text, std::uint64_t offset,
                                              const cite::Dialects& dialects) {
  for (cite::CitationRef& r : cite::citations(text, dialects)) {
    if (r.start > offset) break;
    if (offset <= r.end) return std::move(r);
  }
  return std::nullopt;
}

DocumentBibliography bibliography_details(ServerState& s, const DocumentUri& document) {
  if (!document.file_path) return {};
  return s.details.lookup(*document.file_path);
}

// The file the bibliography lookup read last: the one whose entries it gave.
std::optional<fs::path> bibliography_file(const DocumentBibliography& b) {
  if (b.trace.loads.empty()) return std::nullopt;
  return b.trace.loads.back().file;
}

// Text as Markdown shows it literally: the characters that mark emphasis, code, links and
// HTML escaped, and a first one that would start a heading, a list or a quote.
std::string markdown_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const bool first = out.empty() && std::string_view("#+-=").find(c) != std::string_view::npos;
    if (first || std::string_view("\\`*_[]<>|~$").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// "Smith", "Smith and Jones", "Smith, Jones and Brown", "Smith, Jones, Brown et al.".
std::string author_list(const cite::BibDetails& e) {
  std::string out;
  const std::size_t n = e.authors.size();
  const bool more = e.author_count > n;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += (i + 1 == n && !more) ? " and " : ", ";
    out += e.authors[i];
  }
  if (more) out += n > 0 ? " et al." : "et al.";
  return out;
}

// "Smith and Jones, 2020" as completion shows it beside a key.
std::string byline(const cite::BibDetails& e) {
  std::string out = author_list(e);
  if (!e.year.empty()) out += out.empty() ? e.year : ", " + e.year;
  return out;
}

std::string display_path(const fs::path& file, const DocumentUri& document) {
  if (document.file_path) {
    const fs::path relative = file.lexically_relative(document.file_path->parent_path());
    if (!relative.empty()) return relative.generic_string();
  }
  return file.generic_string();
}

// ---- Hover ----

std::string entry_markdown(const cite::BibDetails& e) {
  std::string out = "**" + markdown_text(e.title.empty() ? e.key : e.title) + "**";
  const std::string authors = author_list(e);
  std::string line = markdown_text(authors);
  if (!e.year.empty()) line += authors.empty() ? e.year : " (" + e.year + ")";
  if (!line.empty()) out += "\n\n" + line;
  if (!e.container.empty()) out += "\n\n*" + markdown_text(e.container) + "*";
  return out;
}

std::string missing_entry_markdown(const cite::CitationRef& r, const DocumentBibliography& b,
                                   const DocumentUri& document) {
  const std::string key = "`@" + r.key + "`";
  const std::optional<fs::path> file = bibliography_file(b);
  if (!file) {
    std::string out = key + ": no bibliography was found for this chapter";
    if (!b.trace.scans.empty()) {
      out += " (no `orvel.toml` names one, and no `.bib` file is in";
      for (std::size_t i = 0; i < b.trace.scans.size(); ++i)
        out += (i > 0 ? " or `" : " `") + display_path(b.trace.scans[i].dir, document) + "`";
      out += ")";
    }
    return out + ".";
  }
  const std::string name = "`" + display_path(*file, document) + "`";
  if (!b.index) return key + ": the bibliography " + name + " could not be read.";
  const std::size_t n = b.index->entries.size();
  return key + " is not in " + name + " (" + std::to_string(n) +
         (n == 1 ? " entry)." : " entries).");
}

// The line that holds the label `{#key`, found as go to definition finds it, headed by its line
// number and, when given, its chapter; nothing when `text` has no such label.
std::optional<std::string> label_markdown(std::string_view text, const std::string& key,
                                          std::string_view chapter,
                                          const cite::Dialects& dialects) {
  std::size_t found = std::string_view::npos;
  if (dialects.any()) {
    for (const cite::LabelDefinition& d : cite::label_definitions(text, dialects)) {
      if (d.label != key) continue;
      found = d.start;
      break;
    }
  } else {
    found = text.find("{#" + key);
  }
  if (found == std::string_view::npos) return std::nullopt;
  const std::size_t begin = text.rfind('\n', found) + 1;  // npos + 1 is 0
  std::size_t end = text.find('\n', found);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = trim_end(text.substr(begin, std::min<std::size_t>(end - begin, 500)));
  std::size_t run = 0, longest = 0;
  for (const char c : line) longest = std::max(longest, run = c == '`' ? run + 1 : 0);
  const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
  const auto number =
      std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(found), '\n');
  std::string out = chapter.empty() ? "Line " : markdown_text(chapter) + ", line ";
  return out + std::to_string(number + 1) + ":\n\n" + fence + "markdown\n" + std::string(line) +
         "\n" + fence;
}

// The hover of a cross-reference: its label's line in this chapter or, in manuscript mode, in
// the first chapter that defines it, named.
std::string cross_reference_markdown(ServerState& s, const DocumentUri& document,
                                     std::string_view text, const std::string& key) {
  const cite::Dialects& dialects = dialects_of(s, document.uri);
  const Manuscript* manuscript = manuscript_of(s, document.uri);
  if (manuscript == nullptr) {
    if (auto own = label_markdown(text, key, {}, dialects)) return *own;
    return "`@" + key + "`: no label `{#" + key + "}` in this chapter.";
  }
  if (document.file_path) {
    const std::string self = manuscript->relative(document.file_path->lexically_normal().string());
    if (auto own = label_markdown(text, key, self, dialects)) return *own;
  }
  if (const auto first = manuscript->first_definition(key)) {
    if (const std::optional<ChapterText> chapter = chapter_text(s, *first->path)) {
      if (auto found =
              label_markdown(*chapter->text, key, manuscript->relative(*first->path), dialects))
        return *found;
    }
  }
  return "`@" + key + "`: no label `{#" + key + "}` in this manuscript.";
}

void hover(ServerState& s, const TextDocumentPositionParams& p, Reply reply) {
  const Text text = get_document(s, p.document.uri);
  const cite::Dialects& dialects = dialects_of(s, p.document.uri);
  const std::optional<cite::CitationRef> r =
      text ? reference_at(*text, position_to_offset(*text, p.position), dialects) : std::nullopt;
  if (!r) return reply.result([](JsonWriter& w) { w.null(); });
  std::string markdown;
  if (const std::optional<std::string> label = cite::label_of(*r, dialects)) {
    markdown = cross_reference_markdown(s, p.document, *text, *label);
  } else {
    const DocumentBibliography b = bibliography_details(s, p.document);
    const cite::BibDetails* entry = b.index ? b.index->find(r->key) : nullptr;
    markdown = entry ? entry_markdown(*entry) : missing_entry_markdown(*r, b, p.document);
  }
  PositionCursor positions(*text);
  const Range range{positions(r->start), positions(r->end)};
  reply.result([&](JsonWriter& w) {
    w.begin_object().key("contents").begin_object().key("kind").value("markdown");
    w.key("value").value(markdown).end_object().key("range");
    write_json(w, range);
    w.end_object();
  });
}

// ---- Completion ----

constexpr std::size_t kMaxItems = 200;

bool any_starts_with(const std::vector<std::string>& words, std::string_view prefix) {
  return std::any_of(words.begin(), words.end(),
                     [&](const std::string& w) { return w.starts_with(prefix); });
}

bool key_starts_with(std::string_view key, std::string_view prefix) {
  return is_ascii(key) ? starts_with_ascii_ci(key, prefix) : to_lower(key).starts_with(prefix);
}

// ---- Word count ----

struct WordCount {
  std::size_t chapter = 0;
  std::size_t manuscript = 0;
  std::optional<std::uint64_t> target;
};

WordCount word_count(ServerState& s, const DocumentUri& document, std::string_view text) {
  WordCount out;
  out.chapter = lint::count_words(text);
  out.manuscript = out.chapter;
  if (!document.file_path) return out;
  const std::optional<ChapterList> manuscript =
      find_chapters(s.caches.manuscripts, *document.file_path);
  if (!manuscript) return out;
  out.target = manuscript->project.manifest.project.word_target;
  const fs::path self = document.file_path->lexically_normal();
  bool counted_self = false;
  std::size_t total = 0;
  for (const fs::path& chapter : manuscript->chapters) {
    if (chapter == self) {
      counted_self = true;
      total += out.chapter;
      continue;
    }
    const std::shared_ptr<const std::size_t> words = s.chapter_words.get(
        chapter, get_document(s, file_path_to_uri(chapter)),
        [](std::string_view chapter_text) { return lint::count_words(chapter_text); });
    if (words != nullptr) total += *words;
  }
  out.manuscript = counted_self ? total : total + out.chapter;
  return out;
}

// ---- Workspace symbols ----

// The manuscripts of the documents the editor has open, each once.
std::vector<ChapterList> open_manuscripts(ServerState& s) {
  std::vector<ChapterList> out;
  for (const std::string& uri : s.documents.uris()) {
    const std::optional<DocumentUri> document = parse_document_uri(uri);
    if (!document || !document->file_path) continue;
    std::optional<ChapterList> m = find_chapters(s.caches.manuscripts, *document->file_path);
    if (!m) continue;
    const bool known = std::any_of(out.begin(), out.end(), [&](const ChapterList& o) {
      return o.project.root == m->project.root;
    });
    if (!known) out.push_back(std::move(*m));
  }
  return out;
}

enum class WorkspaceSymbolKind : std::uint8_t { String = 15, Key = 20 };

bool matches_query(const ChapterSymbol& symbol, std::string_view lower_query) {
  return symbol.lower.find(lower_query) != std::string::npos;
}

// The headings of `text` and its labels where they are defined: the first {#label} of each, as
// go to definition finds it. A label matches queries without its "#".
std::vector<ChapterSymbol> chapter_symbols(std::string_view text, md::Md& md) {
  std::vector<ChapterSymbol> out;
  for (DocumentSymbol& heading : document_symbols(text, md.outline(text))) {
    std::string lower = to_lower(heading.name);
    out.push_back({std::move(heading.name), std::move(lower),
                   static_cast<int>(WorkspaceSymbolKind::String), heading.range});
  }
  PositionCursor positions(text);
  StringSet seen;
  for (std::size_t at = text.find("{#"); at != std::string_view::npos;
       at = text.find("{#", at + 2)) {
    std::size_t end = at + 2;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '.' &&
           text[end] != '}')
      ++end;
    const std::string_view label = text.substr(at + 2, end - at - 2);
    if (!cite::is_xref(label) || !seen.insert(std::string(label)).second) continue;
    const Position start = positions(at + 1);
    out.push_back({"#" + std::string(label), to_lower(label),
                   static_cast<int>(WorkspaceSymbolKind::Key), Range{start, positions(end)}});
  }
  return out;
}

}  // namespace

std::optional<Location> citation_definition(ServerState& s, const DocumentUri& document,
                                            std::string_view text, Position position) {
  const cite::Dialects& dialects = dialects_of(s, document.uri);
  const std::optional<cite::CitationRef> r =
      reference_at(text, position_to_offset(text, position), dialects);
  if (!r || cite::label_of(*r, dialects)) return std::nullopt;
  const DocumentBibliography b = bibliography_details(s, document);
  const cite::BibDetails* entry = b.index ? b.index->find(r->key) : nullptr;
  if (!entry) return std::nullopt;
  const auto point = [](const cite::FilePoint& f) {
    return Position{static_cast<std::uint32_t>(f.line), static_cast<std::uint32_t>(f.character)};
  };
  return Location{file_path_to_uri(*bibliography_file(b)),
                  Range{point(entry->start), point(entry->end)}};
}

void write_extended_completion(JsonWriter& w, ServerState& s, const DocumentUri& document,
                               std::string_view text, Position position) {
  const auto offset = static_cast<std::size_t>(position_to_offset(text, position));
  std::size_t at = offset;
  while (at > 0 && cite::is_key_byte(text[at - 1])) --at;
  const cite::Dialects& dialects = dialects_of(s, document.uri);
  // After bookdown's "\@ref(", labels alone are offered.
  const bool labels_only = dialects.bookdown && at >= 6 && text.substr(at - 6, 6) == "\\@ref(";
  if (!labels_only && (at == 0 || text[at - 1] != '@')) return (void)w.null();
  const std::string_view typed = text.substr(at, offset - at);
  const std::string prefix = to_lower(typed);
  const Range range{offset_to_position(text, at), position};
  const DocumentBibliography b = bibliography_details(s, document);

  // Ranked: keys that begin with what was typed, labels that do, then entries found by an
  // author's family name, the year, or a word of the title; in file order within each rank.
  enum Rank : std::uint8_t { kKey, kAuthor, kYear, kTitle, kRanks };
  std::vector<std::size_t> ranked[kRanks];
  if (b.index && !labels_only) {
    const auto& entries = b.index->entries;
    const auto& words = b.index->words;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (key_starts_with(entries[i].key, prefix)) {
        ranked[kKey].push_back(i);
      } else if (prefix.empty()) {
        continue;
      } else if (any_starts_with(words[i].authors, prefix)) {
        ranked[kAuthor].push_back(i);
      } else if (entries[i].year.starts_with(prefix)) {
        ranked[kYear].push_back(i);
      } else if (any_starts_with(words[i].title, prefix)) {
        ranked[kTitle].push_back(i);
      }
    }
  }
  std::vector<ChapterLabelName> labels;  // with no chapter: this one's
  for (const std::string& label : cite::labels(text, dialects))
    if (key_starts_with(label, prefix)) labels.push_back({label, {}});
  const Manuscript* manuscript = manuscript_of(s, document.uri);
  if (manuscript != nullptr && document.file_path) {
    for (ChapterLabelName& l :
         manuscript->other_labels(document.file_path->lexically_normal().string()))
      if (key_starts_with(l.label, prefix)) labels.push_back(std::move(l));
  }

  const auto item = [&](std::size_t n, std::string_view key, std::string_view detail,
                        std::string_view description, bool found_by_key) {
    char sort[8];
    const auto end = std::to_chars(sort, sort + sizeof sort, 100000 + n).ptr;
    w.begin_object().key("label").value(key);
    w.key("kind").value(static_cast<int>(CompletionItemKind::Reference));
    w.key("detail").value(detail);
    if (!description.empty())
      w.key("labelDetails").begin_object().key("description").value(description).end_object();
    w.key("sortText").value(std::string_view(sort, static_cast<std::size_t>(end - sort)));
    // Clients filter by what was typed; an entry found by its author or title is kept by
    // beginning its filter text with exactly that.
    if (!found_by_key) w.key("filterText").value(std::string(typed) + " " + std::string(key));
    w.key("textEdit").begin_object().key("range");
    write_json(w, range);
    w.key("newText").value(key).end_object().end_object();
  };
  w.begin_object().key("isIncomplete").value(true).key("items").begin_array();
  std::size_t n = 0;
  const auto entries = [&](Rank rank) {
    for (const std::size_t i : ranked[rank]) {
      if (n == kMaxItems) return;
      const cite::BibDetails& e = b.index->entries[i];
      item(n++, e.key, byline(e), e.title, rank == kKey);
    }
  };
  entries(kKey);
  for (const ChapterLabelName& l : labels) {
    if (n < kMaxItems)
      item(n++, l.label, l.chapter.empty() ? "cross-reference" : "cross-reference in " + l.chapter,
           {}, true);
  }
  for (const Rank rank : {kAuthor, kYear, kTitle}) entries(rank);
  w.end_array().end_object();
}

void register_extended_methods(Dispatcher& d, ServerState& s) {
  // clang-format off
  d.on_extended_deferred_request<TextDocumentPositionParams>("textDocument/hover",
      [&s](const TextDocumentPositionParams& p, Reply reply) { hover(s, p, std::move(reply)); });
  d.on_extended_deferred_request<CodeActionParams>("textDocument/codeAction",
      [&s](const CodeActionParams& p, Reply reply) { code_actions(s, p, std::move(reply)); });
  d.on_extended_deferred_request<ReferenceParams>("textDocument/references",
      [&s](const ReferenceParams& p, Reply reply) { references(s, p, std::move(reply)); });
  d.on_extended_deferred_request<TextDocumentPositionParams>("textDocument/prepareRename",
      [&s](const TextDocumentPositionParams& p, Reply reply) { prepare_rename(s, p, std::move(reply)); });
  d.on_extended_deferred_request<RenameParams>("textDocument/rename",
      [&s](const RenameParams& p, Reply reply) { rename(s, p, std::move(reply)); });
  d.on_extended_deferred_request<DocumentParams>("orvel/wordCount",
      [&s](const DocumentParams& p, Reply reply) {
    const Text text = get_document(s, p.document.uri);
    if (!text) return reply.result([](JsonWriter& w) { w.null(); });
    const WordCount count = word_count(s, p.document, *text);
    reply.result([&](JsonWriter& w) {
      w.begin_object().key("chapter").value(std::uint64_t{count.chapter});
      w.key("manuscript").value(std::uint64_t{count.manuscript}).key("target");
      if (count.target) w.value(*count.target); else w.null();
      w.end_object();
    });
  });
  d.on_extended_deferred_request<WorkspaceSymbolParams>("workspace/symbol",
      [&s](const WorkspaceSymbolParams& p, Reply reply) {
    // Each chapter's symbols are made once for each text of it, and filtered for each query.
    const std::string query = to_lower(p.query);
    struct Found {
      const ChapterSymbol* symbol;
      std::size_t chapter;  // in `chapters`
    };
    struct Chapter {
      std::string uri;
      std::string relative;
      std::shared_ptr<const std::vector<ChapterSymbol>> symbols;  // what `found` points into
    };
    std::vector<Chapter> chapters;
    std::vector<Found> found;
    md::Md md;
    const auto make = [&md](std::string_view text) { return chapter_symbols(text, md); };
    for (const ChapterList& m : open_manuscripts(s)) {
      const fs::path root = m.project.root.lexically_normal();
      for (const fs::path& chapter : m.chapters) {
        const std::string uri = file_path_to_uri(chapter);
        auto symbols = s.chapter_symbols.get(chapter, get_document(s, uri), make);
        if (symbols == nullptr) continue;
        for (const ChapterSymbol& symbol : *symbols)
          if (matches_query(symbol, query)) found.push_back({&symbol, chapters.size()});
        chapters.push_back(
            {uri, chapter.lexically_relative(root).generic_string(), std::move(symbols)});
      }
    }
    reply.result([&](JsonWriter& w) {
      w.begin_array();
      for (const auto& [symbol, chapter] : found) {
        w.begin_object().key("name").value(symbol->name).key("kind").value(symbol->kind);
        w.key("location").begin_object().key("uri").value(chapters[chapter].uri).key("range");
        write_json(w, symbol->range);
        w.end_object().key("containerName").value(chapters[chapter].relative).end_object();
      }
      w.end_array();
    });
  });
  // clang-format on
}

}  // namespace orvel::lsp
