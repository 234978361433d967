// libFuzzer entry point: a chapter opened beside another in a project (its own chapter mode,
// manuscript mode, or a Quarto book in manuscript mode), then the extended requests at random
// positions, with edits of the chapter in between. What must hold:
// - every position and range an answer holds is inside the text it names;
// - the edits of a code action or a rename apply cleanly (apart, inside their text);
// - the fix-all action's text is what orvel-check --fix writes for the same file;
// - renaming a label there and back gives the texts back.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "citation_entry.hpp"
#include "code_actions.hpp"
#include "extended_completion.hpp"
#include "fix.hpp"
#include "fuzz_tree.hpp"
#include "hover.hpp"
#include "orvel/analysis/analyze.hpp"
#include "orvel/analysis/definition.hpp"
#include "orvel/analysis/positions.hpp"
#include "orvel/analysis/uri.hpp"
#include "orvel/file.hpp"
#include "orvel/utf8.hpp"
#include "references.hpp"
#include "rename.hpp"
#include "server.hpp"
#include "word_count.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvel;
using namespace orvel::lsp;
using analysis::Position;
using analysis::Range;
using analysis::TextEdit;

void ensure(bool ok) {
  if (!ok) __builtin_trap();
}

class NullSink final : public ByteSink {
 public:
  bool write_all(std::string_view, std::string_view) override { return true; }
};

constexpr const char* kProjects[] = {"chapter", "manuscript", "quarto"};

const char* const kOther[] = {
    "# Other {#sec:other}\n\nAs @sec:intro shows, and @fig:map [@smith2020].\n\n"
    "![Map](map.png){#fig:other}\n",
    "# Other {#sec:other}\n\nAs @sec:intro shows, and @fig:map [@smith2020].\n\n"
    "![Map](map.png){#fig:other}\n",
    "# Other {#sec-other}\n\nAs @sec-intro shows, and @Fig-map [@smith2020].\n\n"
    "![Map](map.png){#fig-other}\n"};

// The three projects, made once.
void make_projects(const fuzz::FuzzTree& tree) {
  static bool made = false;
  if (made) return;
  made = true;
  const std::string bib =
      "@book{smith2020, title = {Tides}}\n@article{jones1999, title = {Waves}}\n";
  for (int i = 0; i < 3; ++i) {
    const std::string dir = kProjects[i];
    tree.write(dir + "/refs.bib", bib);
    tree.write(dir + "/b.md", kOther[i]);
  }
  tree.write("chapter/orvel.toml", "[project]\nbibliography = \"refs.bib\"\n");
  tree.write("manuscript/orvel.toml",
             "[project]\nbibliography = \"refs.bib\"\nfiles = [\"a.md\", \"b.md\"]\n"
             "[check]\ncross_references = \"manuscript\"\n");
  tree.write("quarto/_quarto.yml",
             "project:\n  type: book\nbook:\n  chapters: [a.md, b.md]\nbibliography: refs.bib\n");
  tree.write("quarto/orvel.toml", "[check]\ncross_references = \"manuscript\"\n");
}

bool inside(std::string_view text, Position p) {
  return analysis::offset_to_position(text, analysis::position_to_offset(text, p)) == p;
}

bool ordered(Position a, Position b) {
  return a.line < b.line || (a.line == b.line && a.character <= b.character);
}

void check_range(std::string_view text, const Range& r) {
  ensure(inside(text, r.start) && inside(text, r.end) && ordered(r.start, r.end));
}

// The documents of the session: their URIs and texts.
struct Session {
  ServerState& s;
  std::map<std::string, std::string> texts;  // by URI
  std::map<std::string, fs::path> paths;

  const std::string* text_of(const std::string& uri) const {
    const auto it = texts.find(uri);
    return it == texts.end() ? nullptr : &it->second;
  }
  // Stores the text as the editor's and the file's, and analyses it.
  void set(const std::string& uri, std::string text) {
    fuzz::FuzzTree::get().write(paths.at(uri).lexically_relative(fuzz::FuzzTree::get().root()),
                                text);
    s.documents.put(uri, std::make_shared<const std::string>(text));
    const bool labels_changed = analyze_open(s, *analysis::parse_document_uri(uri), text);
    texts[uri] = std::move(text);
    // As the server does: the other chapters again when the labels changed.
    if (!labels_changed) return;
    for (const auto& [other, other_text] : texts) {
      if (other != uri) (void)analyze_open(s, *analysis::parse_document_uri(other), other_text);
    }
  }
};

// `text` with `edits` applied; each inside it and apart from the others.
std::string apply_edits(std::string_view text, std::vector<TextEdit> edits) {
  for (const TextEdit& e : edits) check_range(text, e.range);
  std::sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) {
    return ordered(a.range.start, b.range.start) && a.range.start != b.range.start;
  });
  std::string out;
  std::size_t at = 0;
  for (const TextEdit& e : edits) {
    const std::size_t start = analysis::position_to_offset(text, e.range.start);
    const std::size_t end = analysis::position_to_offset(text, e.range.end);
    ensure(start >= at);
    out.append(text.substr(at, start - at));
    out += e.newText;
    at = end;
  }
  out.append(text.substr(at));
  ensure(utf8::valid(out));
  return out;
}

// The texts after a workspace edit, checked.
std::map<std::string, std::string> applied(const Session& session,
                                           const analysis::WorkspaceEdit& edit) {
  std::map<std::string, std::string> out;
  for (const auto& [uri, edits] : edit.changes) {
    // An open document's text, or a file's (such as orvel.toml, which a fix may edit).
    const std::string* open = session.text_of(uri);
    std::string file;
    if (open == nullptr) {
      const auto document = analysis::parse_document_uri(uri);
      const auto read = document && document->file_path ? read_text_file(*document->file_path)
                                                        : Result<std::string>(Error("not a file"));
      if (read) file = read.value();
    }
    if ((open == nullptr && file.empty()) || out.count(uri) != 0) {
      std::fprintf(stderr, "an edit of %s, which is no text or is named twice\n", uri.c_str());
      __builtin_trap();
    }
    out[uri] = apply_edits(open != nullptr ? *open : file, edits);
  }
  return out;
}

void check_location(const Session& session, const analysis::Location& l) {
  if (const std::string* text = session.text_of(l.uri)) check_range(*text, l.range);
}

// The text orvel-check --fix writes for the chapter `uri` (whose file holds `text`).
std::string checker_fix(const std::string& uri, const std::string& text) {
  analysis::Caches caches;
  const auto document = analysis::parse_document_uri(uri);
  const analysis::DocumentAnalysis a = analysis::analyze_document(*document, text, caches);
  return check::apply_replacements(text, a.findings).text;
}

// Renames the label at `at` and back, when the server renames it, and checks that the texts come
// back.
void rename_there_and_back(Session& session, const std::string& uri, Position at,
                           std::uint8_t suffix) {
  const auto prepared = prepare_rename(session.s, {*analysis::parse_document_uri(uri), at});
  if (!prepared) return;
  check_range(session.texts.at(uri), prepared->range);
  const std::string old_name = prepared->placeholder;
  const std::size_t cut = old_name.find_first_of(":-");
  if (cut == std::string::npos) return;
  const std::string new_name = old_name.substr(0, cut + 1) + "zz" + std::to_string(suffix % 10);
  const RenameOutcome there =
      rename(session.s, {*analysis::parse_document_uri(uri), prepared->range.start, new_name});
  if (!there.edit) return;
  const std::map<std::string, std::string> before = session.texts;
  // Where the label starts after the edits: moved by the edits before it.
  const std::string& text = session.texts.at(uri);
  std::size_t start = analysis::position_to_offset(text, prepared->range.start);
  std::ptrdiff_t shift = 0;
  for (const auto& [edit_uri, edits] : there.edit->changes) {
    if (edit_uri != uri) continue;
    for (const TextEdit& e : edits) {
      const std::size_t from = analysis::position_to_offset(text, e.range.start);
      const std::size_t to = analysis::position_to_offset(text, e.range.end);
      if (from < start || (from == start && to == start))
        shift +=
            static_cast<std::ptrdiff_t>(e.newText.size()) - static_cast<std::ptrdiff_t>(to - from);
    }
  }
  for (auto& [edit_uri, edited] : applied(session, *there.edit)) session.set(edit_uri, edited);
  start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(start) + shift);
  const Position moved = analysis::offset_to_position(session.texts.at(uri), start);
  const RenameOutcome back =
      rename(session.s, {*analysis::parse_document_uri(uri), moved, old_name});
  if (!back.edit) {
    std::fprintf(stderr, "renamed %s to %s at %s %u:%u, then back: %s\n", old_name.c_str(),
                 new_name.c_str(), uri.c_str(), prepared->range.start.line,
                 prepared->range.start.character, back.refusal.value_or("").c_str());
    for (const auto& [u, es] : there.edit->changes)
      for (const TextEdit& e : es)
        std::fprintf(stderr, "edit %s %u:%u-%u:%u %s\n", u.c_str(), e.range.start.line,
                     e.range.start.character, e.range.end.line, e.range.end.character,
                     e.newText.c_str());
    __builtin_trap();
  }
  for (auto& [edit_uri, edited] : applied(session, *back.edit)) session.set(edit_uri, edited);
  ensure(session.texts == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const unsigned project = in.ConsumeIntegralInRange<unsigned>(0, 2);
  std::string text = in.ConsumeRandomLengthString(4096);
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // an editor sends none
  if (!utf8::valid(text)) return 0;

  const fuzz::FuzzTree& tree = fuzz::FuzzTree::get();
  make_projects(tree);
  NullSink sink;
  Client client(sink);
  ServerState state(client);
  state.extended = true;
  Session session{state, {}, {}};
  const fs::path dir = tree / kProjects[project];
  const std::string a = analysis::file_path_to_uri(dir / "a.md");
  const std::string b = analysis::file_path_to_uri(dir / "b.md");
  session.paths[a] = dir / "a.md";
  session.paths[b] = dir / "b.md";
  session.set(b, kOther[project]);
  session.set(a, std::move(text));

  for (int op = 0; op < 12 && in.remaining_bytes() > 0; ++op) {
    const std::uint8_t kind = in.ConsumeIntegral<std::uint8_t>();
    const std::string& uri = (kind & 0x80) != 0 ? b : a;
    const std::string& t = session.texts.at(uri);
    const auto document = *analysis::parse_document_uri(uri);
    const auto lines = static_cast<std::uint32_t>(std::count(t.begin(), t.end(), '\n'));
    const Position p{in.ConsumeIntegralInRange<std::uint32_t>(0, lines + 1),
                     in.ConsumeIntegralInRange<std::uint32_t>(0, 90)};
    switch (kind % 8) {
      case 0:
        if (const auto h = hover(state, {document, p})) check_range(t, h->range);
        break;
      case 1: {
        static const std::vector<std::string> kOnly[] = {
            {}, {"quickfix"}, {"source.fixAll"}, {"source"}, {"source.fixAll.orvel", "quickfix"}};
        CodeActionParams params{document, {p, p}, kOnly[in.ConsumeIntegralInRange(0, 4)]};
        if (inside(t, p)) {
          const Position q = analysis::offset_to_position(
              t, std::min<std::size_t>(t.size(), analysis::position_to_offset(t, p) +
                                                     in.ConsumeIntegral<std::uint8_t>()));
          params.range.end = q;
        }
        const auto actions = code_actions(state, params);
        bool fix_all = false;
        for (const analysis::CodeAction& action :
             actions.value_or(std::vector<analysis::CodeAction>{})) {
          if (action.diagnostic) check_range(t, action.diagnostic->range);
          const auto texts = applied(session, action.edit);
          if (action.kind == "source.fixAll.orvel") {
            fix_all = true;
            ensure(texts.size() == 1 && texts.begin()->first == uri);
            ensure(texts.begin()->second == checker_fix(uri, t));
          }
        }
        const bool asked = std::any_of(params.only.begin(), params.only.end(), [](const auto& k) {
          return k == "source" || k.starts_with("source.fixAll");
        });
        if (asked && !fix_all) ensure(checker_fix(uri, t) == t);
        break;
      }
      case 2:
        for (const analysis::Location& l : references(state, {document, p, in.ConsumeBool()})
                                               .value_or(std::vector<analysis::Location>{}))
          check_location(session, l);
        break;
      case 3:
        rename_there_and_back(session, uri, p, in.ConsumeIntegral<std::uint8_t>());
        break;
      case 4:
        if (const auto list = extended_completion(state, document, t, p)) {
          // The edit ends at the cursor as sent, even past the line's end (as the plain
          // completion does); it starts inside the text.
          for (const analysis::CompletionItem& item : list->items) {
            ensure(item.textEdit.range.end == p);
            if (inside(t, p)) check_range(t, item.textEdit.range);
            ensure(inside(t, item.textEdit.range.start));
          }
        }
        break;
      case 5:
        if (const auto l = citation_definition(state, document, t, p)) check_location(session, *l);
        if (const auto r = analysis::find_definition(t, p, dialects_of(state, uri)))
          check_range(t, *r);
        break;
      case 6: {
        ensure(word_count(state, {document}).has_value());
        break;
      }
      case 7: {
        // The writer types: a piece of the text replaced.
        const std::size_t from =
            std::min<std::size_t>(analysis::position_to_offset(t, p), t.size());
        const std::size_t to = std::min(t.size(), from + in.ConsumeIntegral<std::uint8_t>() % 16);
        std::string typed = in.ConsumeRandomLengthString(16);
        std::string next = t.substr(0, from) + typed + t.substr(to);
        if (utf8::valid(next)) session.set(uri, std::move(next));
        break;
      }
    }
  }
  return 0;
}
