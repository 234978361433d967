// The extended features, asked for at initialize, through the real binary; and the default
// mode, which answers as if they did not exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <tuple>

#include "e2e.hpp"
#include "temp_tree.hpp"

using namespace orvel::test;

namespace {

const Json kExtended = {{"extended", true}};

Json at(Server& lsp, const std::string& method, const std::string& uri, int line, int character) {
  return lsp.request(method,
                     {{"textDocument", {{"uri", uri}}}, {"position", pos(line, character)}});
}

const char* const kBib =
    "@article{wave2020,\n"
    "  author = {Smith, John and Ludwig van Beethoven and J. Doe and others},\n"
    "  title = {Waves of the {\\'E}cole},\n"
    "  journal = {Journal of Oceans}, year = 2020}\n"
    "@book{tide2019, author = {Anna M\\\"uller}, title = {Tides and Moons},\n"
    "  publisher = {Harbour Press}, year = {2019}}\n";

// A project with a manifest, a BibTeX bibliography and two chapters.
struct Project {
  TempTree tree;
  Project(const std::string& manifest = "[project]\nword_target = 80000\n") {
    tree.write("orvel.toml", manifest);
    tree.write("refs.bib", kBib);
    tree.write("chapters/01.md", "# One {#sec:one}\n\nSee @wave2020 and @tide2019.\n");
    tree.write("chapters/02.md", "# Two\n\nFour more words here.\n\n## Deeper {#sec:deep}\n");
  }
  [[nodiscard]] std::string uri(const std::string& relative) const { return tree.uri(relative); }
};

// The byte offset of a protocol position (UTF-16 code units) in `text`.
std::size_t offset_of(const std::string& text, const Json& position) {
  std::size_t at = 0;
  for (int line = position["line"]; line > 0; --line) at = text.find('\n', at) + 1;
  for (int units = position["character"]; units > 0 && at < text.size();) {
    const auto b = static_cast<unsigned char>(text[at]);
    const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    units -= len == 4 ? 2 : 1;
    at += len;
  }
  return at;
}

// `text` with the edits of `uri` in a code action applied, as an editor applies them.
std::string apply(std::string text, const Json& action, const std::string& uri) {
  std::vector<std::tuple<std::size_t, std::size_t, std::string>> edits;
  for (const Json& e : action["edit"]["changes"][uri])
    edits.emplace_back(offset_of(text, e["range"]["start"]), offset_of(text, e["range"]["end"]),
                       e["newText"]);
  std::sort(edits.rbegin(), edits.rend());
  for (const auto& [start, end, replacement] : edits) text.replace(start, end - start, replacement);
  return text;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

// Only initializationOptions.extended exactly true turns the features on; otherwise the
// capabilities and the unknown-method answers are the fixed ones.
TEST(Extended, OnlyTrueTurnsItOn) {
  const Json fixed = Json::parse(R"({"textDocumentSync": 1,
      "completionProvider": {"triggerCharacters": ["@"]},
      "definitionProvider": true, "documentSymbolProvider": true})");
  const Json not_found = {{"code", -32601}, {"message", "Method not found"}};
  const Json invalid = {{"code", -32602}, {"message", "Invalid params"}};
  const Json options[] = {nullptr,
                          Json::object(),
                          {{"extended", false}},
                          {{"extended", "true"}},
                          {{"extended", 1}},
                          Json::array({true}),
                          kExtended};
  for (const Json& option : options) {
    SCOPED_TRACE(option.dump());
    Server lsp;
    const Json init = lsp.handshake(option);
    const bool on = option == kExtended;
    if (!on) {
      EXPECT_EQ(init["capabilities"], fixed);
    }
    for (const auto& [name, value] : fixed.items()) EXPECT_EQ(init["capabilities"][name], value);
    EXPECT_EQ(init["capabilities"].contains("hoverProvider"), on);
    EXPECT_EQ(init["capabilities"].contains("workspaceSymbolProvider"), on);
    open(lsp, "untitled:a", "@sec:x\n");
    for (const char* method : {"textDocument/hover", "workspace/symbol", "orvel/wordCount"}) {
      // Parameters that do not decode too: an unknown method is unknown whatever it is sent.
      const Json bad = lsp.request(method, Json::object());
      EXPECT_EQ(bad["error"], on ? invalid : not_found) << method;
    }
  }
}

TEST(Extended, HoverShowsTheEntryTheMissingKeyAndTheLabel) {
  Project p;
  Server lsp;
  lsp.handshake(kExtended);
  const std::string uri = p.uri("chapters/01.md");
  open(lsp, uri,
       "# One {#sec:one}\n\nSee @wave2020, @tide2019 and @nope.\nBack to @sec:one, @sec:no.\n");
  struct Case {
    int line, character;
    const char* markdown;
  };
  const Case cases[] = {
      {2, 4,
       "**Waves of the École**\n\nSmith, van Beethoven, Doe et al. (2020)\n\n*Journal of Oceans*"},
      {2, 23, "**Tides and Moons**\n\nMüller (2019)\n\n*Harbour Press*"},
      {2, 30, "`@nope` is not in `../refs.bib` (2 entries)."},
      {3, 10, "Line 1:\n\n```markdown\n# One {#sec:one}\n```"},
      {3, 20, "`@sec:no`: no label `{#sec:no}` in this chapter."},
  };
  for (const Case& c : cases) {
    const Json hover = at(lsp, "textDocument/hover", uri, c.line, c.character)["result"];
    EXPECT_EQ(hover["contents"], (Json{{"kind", "markdown"}, {"value", c.markdown}}))
        << c.line << ":" << c.character;
  }
  EXPECT_EQ(at(lsp, "textDocument/hover", uri, 2, 4)["result"]["range"], range(2, 4, 2, 13));
  EXPECT_EQ(at(lsp, "textDocument/hover", uri, 0, 3)["result"], nullptr);  // no reference

  // Without a bibliography, the hover says where it was looked for.
  TempTree alone;
  const std::string lone = alone.uri("a.md");
  open(lsp, lone, "@wave2020\n");
  const std::string value =
      at(lsp, "textDocument/hover", lone, 0, 1)["result"]["contents"]["value"];
  EXPECT_EQ(value.rfind("`@wave2020`: no bibliography was found for this chapter", 0), 0u) << value;
}

TEST(Extended, DefinitionOpensTheEntry) {
  Project p;
  p.tree.write("orvel.toml", "[project]\nbibliography = \"refs.json\"\n");
  p.tree.write("refs.json",
               "[\n  {\"id\": \"oak99\", \"title\": \"Oaks\"},\n  {\"id\": \"elm\"}\n]\n");
  Server lsp;
  lsp.handshake(kExtended);
  const std::string uri = p.uri("chapters/01.md");
  open(lsp, uri, "# One {#sec:one}\n@elm @oak99 @sec:one @gone\n");
  EXPECT_EQ(at(lsp, "textDocument/definition", uri, 1, 1)["result"],
            (Json{{"uri", p.uri("refs.json")}, {"range", range(2, 2, 2, 15)}}));
  EXPECT_EQ(at(lsp, "textDocument/definition", uri, 1, 5)["result"]["range"], range(1, 2, 1, 34));
  EXPECT_EQ(at(lsp, "textDocument/definition", uri, 1, 14)["result"],  // a cross-reference
            (Json{{"uri", uri}, {"range", range(0, 7, 0, 15)}}));
  EXPECT_EQ(at(lsp, "textDocument/definition", uri, 1, 25)["result"], nullptr);

  p.tree.write("orvel.toml", "[project]\n");  // now refs.bib, found in the project folder
  EXPECT_EQ(at(lsp, "textDocument/definition", uri, 1, 1)["result"], nullptr);
  open(lsp, uri, "@tide2019\n");
  EXPECT_EQ(at(lsp, "textDocument/definition", uri, 0, 3)["result"],
            (Json{{"uri", p.uri("refs.bib")}, {"range", range(4, 0, 4, 14)}}));
}

TEST(Extended, CompletionFindsEntriesByAuthorYearAndTitle) {
  Project p;
  Server lsp;
  lsp.handshake(kExtended);
  const std::string uri = p.uri("chapters/01.md");
  open(lsp, uri, "{#sec:tides}\n@\n@t\n@mull\n@2020\n@moon\n@zzz\n");
  const auto labels = [&](int line, int character) {
    const Json list = at(lsp, "textDocument/completion", uri, line, character)["result"];
    EXPECT_EQ(list["isIncomplete"], true);
    std::vector<std::string> out;
    for (const Json& item : list["items"]) out.push_back(item["label"]);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(labels(1, 1), (V{"wave2020", "tide2019", "sec:tides"}));
  EXPECT_EQ(labels(2, 2), (V{"tide2019", "wave2020"}));  // the key, then "the" in a title
  EXPECT_EQ(labels(3, 5), (V{"tide2019"}));              // M\"uller, found without its accent
  EXPECT_EQ(labels(4, 5), (V{"wave2020"}));
  EXPECT_EQ(labels(5, 5), (V{"tide2019"}));
  EXPECT_EQ(labels(6, 4), V{});

  const Json item = at(lsp, "textDocument/completion", uri, 3, 5)["result"]["items"][0];
  EXPECT_EQ(item, Json::parse(R"({"label": "tide2019", "kind": 18, "detail": "Müller, 2019",
      "labelDetails": {"description": "Tides and Moons"}, "sortText": "100000",
      "filterText": "mull tide2019",
      "textEdit": {"range": {"start": {"line": 3, "character": 1},
                             "end": {"line": 3, "character": 5}}, "newText": "tide2019"}})"));
  EXPECT_EQ(at(lsp, "textDocument/completion", uri, 0, 3)["result"], nullptr);
}

// Past 200 candidates, entries and labels each keep a fair share of the list, keys that begin
// with what was typed first; the list says it is incomplete whenever something was left out
// or the bibliography was searched, and complete otherwise.
TEST(Extended, CompletionSharesTheListAndSaysWhenItIsIncomplete) {
  TempTree tree;
  tree.write("orvel.toml", "[project]\nbibliography = \"refs.bib\"\n");
  std::string bib, text;
  for (int i = 0; i < 150; ++i) bib += "@book{k" + std::to_string(i) + ", title = {T}}\n";
  tree.write("refs.bib", bib);
  for (int i = 0; i < 149; ++i) text += "{#sec:" + std::to_string(i) + "}\n";
  text += "@\n@sec:1\n";
  Server lsp;
  lsp.handshake(kExtended);
  const std::string uri = tree.uri("a.md");
  open(lsp, uri, text);
  struct Case {
    int line, character;
    bool incomplete;
    std::size_t keys, labels;
  };
  const Case cases[] = {
      {149, 1, true, 100, 100},  // 150 keys and 149 labels: half each
      {150, 6, true, 0, 60},     // sec:1, 10-19, 100-148: labels alone, but keys searched
  };
  for (const Case& c : cases) {
    const Json list = at(lsp, "textDocument/completion", uri, c.line, c.character)["result"];
    EXPECT_EQ(list["isIncomplete"], c.incomplete) << c.line;
    std::size_t keys = 0, labels = 0;
    bool labels_seen = false, in_order = true;
    for (const Json& item : list["items"]) {
      const bool label = item["label"].get<std::string>().starts_with("sec:");
      labels_seen = labels_seen || label;
      in_order = in_order && (label || !labels_seen);
      ++(label ? labels : keys);
    }
    EXPECT_EQ(keys, c.keys) << c.line;
    EXPECT_EQ(labels, c.labels) << c.line;
    EXPECT_TRUE(in_order) << c.line;
  }

  // Without a bibliography, a list of every label is complete.
  TempTree alone;
  const std::string lone = alone.uri("b.md");
  open(lsp, lone, "{#sec:a}\n@se\n");
  const Json list = at(lsp, "textDocument/completion", lone, 1, 3)["result"];
  EXPECT_EQ(list["isIncomplete"], false);
  EXPECT_EQ(list["items"].size(), 1u);
}

TEST(Extended, WordCountSumsTheChaptersWithTheirEditorText) {
  Project p("[project]\nfiles = [\"chapters/02.md\", \"chapters/01.md\"]\nword_target = 80000\n");
  Server lsp;
  lsp.handshake(kExtended);
  const std::string one = p.uri("chapters/01.md");
  open(lsp, one, "Just three words.\n");
  const Json request = {{"textDocument", {{"uri", one}}}};
  // Chapter 2 on disk: "Two", "Four more words here.", "Deeper" are 6 words.
  EXPECT_EQ(lsp.request("orvel/wordCount", request)["result"],
            (Json{{"chapter", 3}, {"manuscript", 9}, {"target", 80000}}));
  p.tree.write("chapters/02.md", "One.\n");
  EXPECT_EQ(lsp.request("orvel/wordCount", request)["result"]["manuscript"], 4);

  TempTree alone;
  const std::string lone = alone.uri("a.md");
  open(lsp, lone, "a b\n");
  EXPECT_EQ(lsp.request("orvel/wordCount", {{"textDocument", {{"uri", lone}}}})["result"],
            (Json{{"chapter", 2}, {"manuscript", 2}, {"target", nullptr}}));
  EXPECT_EQ(lsp.request("orvel/wordCount", {{"textDocument", {{"uri", "untitled:x"}}}})["result"],
            nullptr);
}

TEST(Extended, WorkspaceSymbolsAreEveryChaptersHeadingsAndLabels) {
  Project p;
  Server lsp;
  lsp.handshake(kExtended);
  open(lsp, p.uri("chapters/01.md"), "# One, edited {#sec:one}\n");
  const auto names = [&](const std::string& query) {
    std::vector<std::string> out;
    const Json symbols = lsp.request("workspace/symbol", Json{{"query", query}})["result"];
    for (const Json& s : symbols)
      out.push_back(s["name"].get<std::string>() + " @ " + s["containerName"].get<std::string>());
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(names(""), (V{"One, edited {#sec:one} @ chapters/01.md", "#sec:one @ chapters/01.md",
                          "Two @ chapters/02.md", "Deeper {#sec:deep} @ chapters/02.md",
                          "#sec:deep @ chapters/02.md"}));
  EXPECT_EQ(names("DEEP"),
            (V{"Deeper {#sec:deep} @ chapters/02.md", "#sec:deep @ chapters/02.md"}));
  const Json label = lsp.request("workspace/symbol", Json{{"query", "sec:deep"}})["result"][1];
  EXPECT_EQ(label,
            (Json{{"name", "#sec:deep"},
                  {"kind", 20},
                  {"location", {{"uri", p.uri("chapters/02.md")}, {"range", range(4, 11, 4, 20)}}},
                  {"containerName", "chapters/02.md"}}));
  // What was remembered of a chapter gives way to its new text, in the editor or on disk.
  open(lsp, p.uri("chapters/01.md"), "# One, again\n");
  p.tree.write("chapters/02.md", "# Two, rewritten\n");
  EXPECT_EQ(names(", "), (V{"One, again @ chapters/01.md", "Two, rewritten @ chapters/02.md"}));
}

TEST(Extended, CodeActionsCarryTheirEdits) {
  Project p("[project]\ntitle = \"T\"  # kept\n\n[check]\ndisable = []\n");
  Server lsp;
  lsp.handshake(kExtended);
  const std::string uri = p.uri("chapters/01.md");
  const std::string text =
      "It\u2019s caf\u00E9 \u201Cfine\u201D. Then more.\n  Indented one.  Two here. And three.\n";
  lsp.notify("textDocument/didOpen",
             {{"textDocument",
               {{"uri", uri}, {"languageId", "markdown"}, {"version", 1}, {"text", text}}}});
  std::vector<std::string> codes;
  const Json published = lsp.expect_notification("textDocument/publishDiagnostics");
  for (const Json& d : published["diagnostics"]) codes.push_back(d["code"]);
  EXPECT_EQ(codes, (std::vector<std::string>{"smart-punctuation", "non-ascii", "smart-punctuation",
                                             "smart-punctuation", "semantic-line-breaks",
                                             "semantic-line-breaks"}));
  const auto actions = [&](int l1, int c1, int l2, int c2, Json only = nullptr) {
    Json params = {{"textDocument", {{"uri", uri}}},
                   {"range", range(l1, c1, l2, c2)},
                   {"context", {{"diagnostics", Json::array()}}}};
    if (!only.is_null()) params["context"]["only"] = only;
    return lsp.request("textDocument/codeAction", params)["result"];
  };
  const auto titles = [](const Json& list) {
    std::vector<std::string> out;
    for (const Json& a : list)
      out.push_back(a["title"].get<std::string>() + " | " + a["kind"].get<std::string>());
    return out;
  };
  using V = std::vector<std::string>;
  const Json at_quote = actions(0, 2, 0, 2);
  EXPECT_EQ(titles(at_quote), (V{"Replace '\u2019' with ''' | quickfix",
                                 "Disable smart-punctuation for this line | quickfix",
                                 "Start the next sentence on a new line | quickfix",
                                 "Disable semantic-line-breaks for this line | quickfix",
                                 "Replace all typographic characters in this chapter | quickfix"}));
  EXPECT_EQ(at_quote[0]["diagnostics"][0]["code"], "smart-punctuation");
  EXPECT_EQ(at_quote[0]["isPreferred"], true);
  EXPECT_EQ(apply(text, at_quote[0], uri).substr(0, 5), "It's ");
  EXPECT_EQ(apply(text, at_quote[1], uri),
            "<!-- orvel-disable-next-line smart-punctuation -->\n" + text);

  // The line break keeps the indentation; the rendered text is the same.
  const Json on_second = actions(1, 4, 1, 4, Json::array({"quickfix"}));
  EXPECT_EQ(titles(on_second), (V{"Start the next sentence on a new line | quickfix",
                                  "Disable semantic-line-breaks for this line | quickfix"}));
  EXPECT_EQ(apply(text, on_second[0], uri).substr(text.find('\n') + 1),
            "  Indented one.\n  Two here.\n  And three.\n");

  // Allowing the e-acute adds the table's key and leaves the rest of the manifest as it was.
  const Json at_e = actions(0, 8, 0, 8);
  ASSERT_GE(at_e.size(), 2u);
  EXPECT_EQ(titles(at_e)[0], "Disable non-ascii for this line | quickfix");
  EXPECT_EQ(titles(at_e)[1], "Allow '\u00E9' in this project | quickfix");
  const std::string manifest = read_file(p.tree.root() / "orvel.toml");
  EXPECT_EQ(apply(manifest, at_e[1], p.uri("orvel.toml")),
            "[project]\ntitle = \"T\"  # kept\n\n[check]\nallow = [\"\u00E9\"]\ndisable = []\n");

  // Fix-all on save writes what orvel-check --fix writes.
  const Json fix_all = actions(0, 0, 0, 0, Json::array({"source.fixAll"}));
  ASSERT_EQ(titles(fix_all),
            (V{"Replace all typographic characters in this chapter | source.fixAll.orvel"}));
  p.tree.write("chapters/01.md", text);
  std::string command;
  for (const std::string& word : program_command(
           ORVEL_CHECK_BINARY, {"--fix", "--quiet", (p.tree.root() / "chapters/01.md").string()}))
    command += word + ' ';
  command += ">/dev/null 2>&1";
  ASSERT_NE(std::system(command.c_str()), -1);
  EXPECT_EQ(apply(text, fix_all[0], uri), read_file(p.tree.root() / "chapters/01.md"));
  EXPECT_EQ(apply(text, fix_all[0], uri).substr(0, 23), "It's caf\u00E9 \"fine\". Then");
}

// The manifest edit of "Allow": into the array, as a key of the table, or a new table.
TEST(Extended, AllowEditsTheManifestInPlace) {
  struct Case {
    const char* manifest;
    const char* edited;
  };
  const Case cases[] = {
      {"", "[check]\nallow = [\"\u00E9\"]\n"},
      {"[project]\ntitle = \"x\"", "[project]\ntitle = \"x\"\n\n[check]\nallow = [\"\u00E9\"]\n"},
      {"[check]\nallow = []\n", "[check]\nallow = [\"\u00E9\"]\n"},
      {"[check]\nallow = [\"\u201E\", # low\n  \"]\"]\n[other]\n",
       "[check]\nallow = [\"\u201E\", # low\n  \"]\", \"\u00E9\"]\n[other]\n"},
      {"[check]\nallow = [\"a\",]\n", "[check]\nallow = [\"a\", \"\u00E9\"]\n"},
  };
  for (const Case& c : cases) {
    Project p(c.manifest);
    Server lsp;
    lsp.handshake(kExtended);
    const std::string uri = p.uri("chapters/01.md");
    open(lsp, uri, "caf\u00E9\n");
    const Json list = lsp.request("textDocument/codeAction",
                                  {{"textDocument", {{"uri", uri}}},
                                   {"range", range(0, 3, 0, 3)},
                                   {"context", {{"diagnostics", Json::array()}}}})["result"];
    ASSERT_EQ(list.size(), 2u) << c.manifest;
    EXPECT_EQ(apply(c.manifest, list[1], p.uri("orvel.toml")), c.edited) << c.manifest;
  }
}

// Code actions answer the diagnostics the editor shows: those of the last analysis, until a
// change analyses the text again.
TEST(Extended, CodeActionsAnswerTheLastAnalysis) {
  Project p;
  Server lsp;
  lsp.handshake(kExtended);
  const std::string uri = p.uri("chapters/01.md");
  const Json document = {
      {"uri", uri}, {"languageId", "markdown"}, {"version", 1}, {"text", "caf\u00E9\n"}};
  lsp.notify("textDocument/didOpen", {{"textDocument", document}});
  const Json shown = lsp.expect_notification("textDocument/publishDiagnostics")["diagnostics"];
  ASSERT_EQ(shown.size(), 1u);
  const auto actions = [&] {
    return lsp.request("textDocument/codeAction",
                       {{"textDocument", {{"uri", uri}}},
                        {"range", range(0, 3, 0, 3)},
                        {"context", {{"diagnostics", Json::array()}}}})["result"];
  };
  p.tree.write("orvel.toml", "[check]\nallow = [\"\u00E9\"]\n");
  const Json before = actions();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before[0]["diagnostics"], Json::array({shown[0]}));

  lsp.notify("textDocument/didChange",
             {{"textDocument", {{"uri", uri}, {"version", 2}}},
              {"contentChanges", Json::array({{{"text", "caf\u00E9\n"}}})}});
  EXPECT_EQ(lsp.expect_notification("textDocument/publishDiagnostics")["diagnostics"],
            Json::array());
  EXPECT_EQ(actions(), Json::array());
}

TEST(Extended, ReferencesAndRenameOfALabel) {
  Project p;
  Server lsp;
  lsp.handshake(kExtended);
  const std::string uri = p.uri("chapters/01.md");
  open(lsp, uri, "# One {#sec:one}\n\nSee @sec:one, @wave2020.\nAgain @sec:one and @wave2020.\n");
  const auto refs = [&](int line, int character, bool declaration) {
    return lsp.request("textDocument/references",
                       {{"textDocument", {{"uri", uri}}},
                        {"position", pos(line, character)},
                        {"context", {{"includeDeclaration", declaration}}}})["result"];
  };
  const Json on_label = refs(0, 10, true);
  EXPECT_EQ(on_label, (Json{{{"uri", uri}, {"range", range(0, 8, 0, 15)}},
                            {{"uri", uri}, {"range", range(2, 4, 2, 12)}},
                            {{"uri", uri}, {"range", range(3, 6, 3, 14)}}}));
  EXPECT_EQ(refs(2, 6, false).size(), 2u);
  const Json cited = refs(3, 22, true);
  ASSERT_EQ(cited.size(), 3u);
  EXPECT_EQ(cited[0], (Json{{"uri", p.uri("refs.bib")}, {"range", range(0, 0, 0, 17)}}));

  EXPECT_EQ(at(lsp, "textDocument/prepareRename", uri, 2, 6)["result"],
            (Json{{"range", range(2, 5, 2, 12)}, {"placeholder", "sec:one"}}));
  EXPECT_EQ(at(lsp, "textDocument/prepareRename", uri, 2, 16)["result"], nullptr);  // a citation
  const auto rename = [&](const std::string& name) {
    return lsp.request(
        "textDocument/rename",
        {{"textDocument", {{"uri", uri}}}, {"position", pos(0, 10)}, {"newName", name}});
  };
  const Json renamed = rename("sec:first")["result"]["changes"][uri];
  ASSERT_EQ(renamed.size(), 3u);
  EXPECT_EQ(renamed[0], (Json{{"range", range(0, 8, 0, 15)}, {"newText", "sec:first"}}));
  EXPECT_EQ(renamed[2], (Json{{"range", range(3, 7, 3, 14)}, {"newText", "sec:first"}}));
  for (const char* bad : {"first", "sec:a b", "sec:a.", "sec:"})
    EXPECT_EQ(rename(bad)["error"]["code"], -32803) << bad;
  open(lsp, uri, "# One {#sec:one} {#sec:two}\n@sec:one\n");
  EXPECT_EQ(rename("sec:two")["error"]["message"], "{#sec:two} is already defined in this chapter");
  // A label that is no key ("sec:" alone) is not offered: no name could rename it back.
  open(lsp, uri, "# One {#sec:}\n@sec: and {#sec:\n");
  for (const int character : {10, 20})
    EXPECT_EQ(
        at(lsp, "textDocument/prepareRename", uri, character == 10 ? 0 : 1, character)["result"],
        nullptr);
  EXPECT_EQ(rename("sec:two")["error"]["message"], "Only a cross-reference label can be renamed");
}

// In manuscript mode, references, rename, hover and completion of labels reach every chapter:
// open ones with the editor's text, the others from disk.
TEST(Extended, LabelsAcrossTheManuscript) {
  Project p("[project]\n\n[check]\ncross_references = \"manuscript\"\n");
  p.tree.write("chapters/03.md", "## Three {#sec:three}\n\nSee @sec:one and @sec:deep.\n");
  Server lsp;
  lsp.handshake(kExtended);
  const std::string one = p.uri("chapters/01.md"), two = p.uri("chapters/02.md"),
                    three = p.uri("chapters/03.md");
  open(lsp, one, "# One {#sec:one}\n\nSee @sec:deep.\n");
  open(lsp, two, "# Two\n\n## Deeper {#sec:deep}\n");  // the file on disk has it on line 5

  EXPECT_EQ(lsp.request("textDocument/references",
                        {{"textDocument", {{"uri", one}}},
                         {"position", pos(2, 6)},
                         {"context", {{"includeDeclaration", true}}}})["result"],
            (Json{{{"uri", one}, {"range", range(2, 4, 2, 13)}},
                  {{"uri", two}, {"range", range(2, 12, 2, 20)}},
                  {{"uri", three}, {"range", range(2, 17, 2, 26)}}}));

  const auto rename = [&](const std::string& uri, int line, int character,
                          const std::string& name) {
    return lsp.request(
        "textDocument/rename",
        {{"textDocument", {{"uri", uri}}}, {"position", pos(line, character)}, {"newName", name}});
  };
  EXPECT_EQ(rename(one, 2, 6, "sec:deeper")["result"],
            (Json{{"changes",
                   {{one, {{{"range", range(2, 5, 2, 13)}, {"newText", "sec:deeper"}}}},
                    {two, {{{"range", range(2, 12, 2, 20)}, {"newText", "sec:deeper"}}}},
                    {three, {{{"range", range(2, 18, 2, 26)}, {"newText", "sec:deeper"}}}}}}}));
  EXPECT_EQ(rename(one, 2, 6, "sec:three")["error"]["message"],
            "{#sec:three} is already defined in chapters/03.md");
  EXPECT_EQ(rename(two, 2, 14, "sec:one")["error"]["message"],
            "{#sec:one} is already defined in chapters/01.md");

  EXPECT_EQ(at(lsp, "textDocument/hover", one, 2, 6)["result"]["contents"]["value"],
            "chapters/02.md, line 3:\n\n```markdown\n## Deeper {#sec:deep}\n```");

  const Json completion = at(lsp, "textDocument/completion", one, 2, 9);
  std::vector<std::string> offered;
  for (const Json& item : completion["result"]["items"])
    offered.push_back(item["label"].get<std::string>() + ": " + item["detail"].get<std::string>());
  EXPECT_EQ(offered, (std::vector<std::string>{"sec:one: cross-reference",
                                               "sec:deep: cross-reference in chapters/02.md",
                                               "sec:three: cross-reference in chapters/03.md"}));
}
