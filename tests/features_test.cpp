// Diagnostics, completion, go to definition and document symbols through the real binary,
// with project trees on disk.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "e2e.hpp"
#include "temp_tree.hpp"

using namespace orvel::test;

namespace {

std::vector<std::string> messages(const Json& diagnostics) {
  std::vector<std::string> out;
  for (const Json& d : diagnostics) out.push_back(d["message"]);
  return out;
}

Json request_at(Server& lsp, const std::string& method, const std::string& uri, Json position) {
  return lsp.request(
      method, {{"textDocument", {{"uri", uri}}}, {"position", std::move(position)}})["result"];
}

const char* const kBib = "@article{wave2020, title = {Waves}}\n@book{tide2019, title = {Tides}}\n";

}  // namespace

// A chapter and its bibliography under non-ASCII names (wide names at every system call on
// Windows), with CRLF line endings: the same findings and positions on every system.
TEST(Diagnostics, NonAsciiNamesAndCrlf) {
  TempTree tree;
  tree.write("Th\u00E8se/orvel.toml", "[project]\nbibliography = \"Quellen \u00FC.bib\"\n");
  tree.write("Th\u00E8se/Quellen \u00FC.bib", kBib);
  Server lsp;
  lsp.handshake();
  const Json d =
      open(lsp, tree.uri("Th\u00E8se/Kapitel \u00C4.md"), "@wave2020 @oak99\r\nOne. Two.\r\n");
  // The carriage return belongs to the line's text, as everywhere.
  const Json expected = Json::parse(R"json([
    {"range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 10}},
     "severity": 4, "source": "orvel", "message": "multiple sentences on one line (semantic line breaks)"},
    {"range": {"start": {"line": 0, "character": 10}, "end": {"line": 0, "character": 16}},
     "severity": 2, "source": "orvel", "message": "undefined citation @oak99"}
  ])json");
  EXPECT_EQ(d, expected);
}

TEST(Diagnostics, GroupsSeveritiesAndRanges) {
  Server lsp;
  lsp.handshake();
  // Curly apostrophe, then an e-acute, two sentences on line 1, a reference on line 2 after a
  // character outside the Basic Multilingual Plane (two UTF-16 units).
  const Json d =
      open(lsp, "untitled:1", "It\u2019s caf\u00E9. Then more.\n\U0001F600 @sec:intro\n");
  const Json expected = Json::parse(R"json([
    {"range": {"start": {"line": 0, "character": 2}, "end": {"line": 0, "character": 3}},
     "severity": 3, "source": "orvel", "message": "smart punctuation '\u2019' -> \"'\""},
    {"range": {"start": {"line": 0, "character": 8}, "end": {"line": 0, "character": 9}},
     "severity": 2, "source": "orvel", "message": "non-ASCII U+00E9 '\u00E9'"},
    {"range": {"start": {"line": 0, "character": 0}, "end": {"line": 0, "character": 21}},
     "severity": 4, "source": "orvel", "message": "multiple sentences on one line (semantic line breaks)"},
    {"range": {"start": {"line": 1, "character": 0}, "end": {"line": 1, "character": 2}},
     "severity": 2, "source": "orvel", "message": "non-ASCII U+1F600 '\ud83d\ude00'"},
    {"range": {"start": {"line": 1, "character": 3}, "end": {"line": 1, "character": 13}},
     "severity": 2, "source": "orvel", "message": "undefined cross-reference @sec:intro"}
  ])json");
  // Lint groups first (punctuation, then line breaks), then references.
  EXPECT_EQ(d[0], expected[0]);
  EXPECT_EQ(d[1], expected[1]);
  EXPECT_EQ(d[2], expected[3]);
  EXPECT_EQ(d[3], expected[2]);
  EXPECT_EQ(d[4], expected[4]);
  EXPECT_EQ(d.size(), 5u);

  // A label anywhere defines it; repeated undefined references are each reported.
  EXPECT_EQ(messages(open(lsp, "untitled:2", "@sec:a {#sec:a}\n@sec:b @sec:b\n")),
            (std::vector<std::string>{"undefined cross-reference @sec:b",
                                      "undefined cross-reference @sec:b"}));
  EXPECT_EQ(open(lsp, "untitled:3", "plain ascii.\n"), Json::array());
}

TEST(Diagnostics, TheBibliographyIsFoundAfreshForEveryAnalysis) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> expected;  // for the text "@wave2020 @oak99 @elm01"
  };
  const std::string csl = R"([{"id": "oak99", "title": "Oaks"}, {"id": "elm01"}])";
  const Case cases[] = {
      {"no bibliography anywhere", {}, {}},
      {"a .bib beside the document",
       {{"ch/refs.bib", kBib}},
       {"undefined citation @oak99", "undefined citation @elm01"}},
      {"the manifest names CSL-JSON",
       {{"orvel.toml", "[project]\nbibliography = \"refs.json\"\n"},
        {"refs.json", csl},
        {"ch/x.bib", kBib}},
       {"undefined citation @wave2020"}},
      {"the manifest names a missing file: the root is scanned",
       {{"orvel.toml", "[project]\nbibliography = \"missing.bib\"\n"}, {"root.bib", kBib}},
       {"undefined citation @oak99", "undefined citation @elm01"}},
      {"the manifest names a file that is not UTF-8: nothing, and no scan",
       {{"orvel.toml", "[project]\nbibliography = \"latin1.bib\"\n"},
        {"latin1.bib", "@misc{caf\xE9, title={x}}"},
        {"root.bib", kBib},
        {"ch/refs.bib", kBib}},
       {}},
      {"an invalid manifest is passed over",
       {{"orvel.toml", "[project]\nword_target = -1\nbibliography = \"refs.json\"\n"},
        {"refs.json", csl},
        {"ch/refs.bib", kBib}},
       {"undefined citation @oak99", "undefined citation @elm01"}},
      {"only files named *.bib are found",
       {{"ch/refs.BIB", kBib}, {"ch/.bib", kBib}, {"ch/refs.bibtex", kBib}},
       {}},
      {"an empty bibliography checks nothing", {{"ch/empty.bib", "% nothing here\n"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    for (const auto& [path, content] : c.files) tree.write(path, content);
    Server lsp;
    lsp.handshake();
    EXPECT_EQ(messages(open(lsp, tree.uri("ch/one.md"), "@wave2020 @oak99 @elm01\n")), c.expected);
  }

  // Nothing is cached: an edit of the manifest shows in the very next analysis.
  TempTree tree;
  tree.write("refs.json", csl);
  tree.write("ch/refs.bib", kBib);
  Server lsp;
  lsp.handshake();
  const std::string uri = tree.uri("ch/one.md");
  EXPECT_EQ(messages(open(lsp, uri, "@oak99\n")),
            std::vector<std::string>{"undefined citation @oak99"});
  tree.write("orvel.toml", "[project]\nbibliography = \"refs.json\"\n");
  lsp.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                        {"contentChanges", {{{"text", "@oak99 @wave2020\n"}}}}});
  EXPECT_EQ(messages(lsp.expect_notification("textDocument/publishDiagnostics")["diagnostics"]),
            std::vector<std::string>{"undefined citation @wave2020"});
}

// The bibliography's keys are remembered between analyses, yet every edit of the file shows in
// the very next one.
TEST(Diagnostics, AnEditOfTheBibliographyShowsAtTheNextChange) {
  TempTree tree;
  const auto bib = tree.write("refs.bib", "@misc{aa, title={x}}\n");
  Server lsp;
  lsp.handshake();
  const std::string uri = tree.uri("one.md");
  EXPECT_EQ(messages(open(lsp, uri, "@aa @bb\n")),
            std::vector<std::string>{"undefined citation @bb"});
  int version = 1;
  const auto change = [&] {
    lsp.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                                          {"contentChanges", {{{"text", "@aa @bb\n"}}}}});
    return messages(lsp.expect_notification("textDocument/publishDiagnostics")["diagnostics"]);
  };
  EXPECT_EQ(change(), std::vector<std::string>{"undefined citation @bb"});

  // Within the same second, the same size.
  tree.write("refs.bib", "@misc{bb, title={x}}\n");
  EXPECT_EQ(change(), std::vector<std::string>{"undefined citation @aa"});
  // Replaced by a rename.
  tree.write("new.tmp", "@misc{aa, title={x}}\n@misc{bb, title={y}}\n");
  std::filesystem::rename(tree.root() / "new.tmp", bib);
  EXPECT_EQ(change(), std::vector<std::string>{});
  // Deleted: no bibliography, so citations are not checked.
  tree.write("refs.bib", "@misc{cc, title={x}}\n");
  EXPECT_EQ(change(),
            (std::vector<std::string>{"undefined citation @aa", "undefined citation @bb"}));
  std::filesystem::remove(bib);
  EXPECT_EQ(change(), std::vector<std::string>{});
}

TEST(Completion, KeysAndLabelsAfterAnAtSign) {
  TempTree tree;
  std::string bib = kBib;
  for (int i = 0; i < 300; ++i)
    bib += "@misc{many" + std::to_string(i) + ", title = {M" + std::to_string(i) + "}}\n";
  tree.write("refs.bib", bib);
  const std::string uri = tree.uri("one.md");
  const std::string text =
      "@\n"                        // 0: lone at sign
      "see @WAV\n"                 // 1: case-insensitive prefix
      "as in @sec:\n"              // 2: labels
      "mail me@wa\n"               // 3: an at sign inside a word still completes
      "list @many\n"               // 4: 300 matches
      "@wave2020 here\n"           // 5: cursor inside a key
      "a @x, b\n"                  // 6: cursor after a comma
      "caf\u00E9@ and @t\u00E9\n"  // 7: non-ASCII before the cursor
      "{#sec:intro} {#sec:into} {#fig:one}\n";
  Server lsp;
  lsp.handshake();
  open(lsp, uri, text);
  const auto labels_of = [](const Json& items) {
    std::vector<std::string> out;
    for (const Json& i : items) out.push_back(i["label"]);
    return out;
  };

  const Json lone = request_at(lsp, "textDocument/completion", uri, pos(0, 1));
  ASSERT_TRUE(lone.is_array());
  EXPECT_EQ(lone.size(), 200u);  // the first 200 candidates: bibliography order
  EXPECT_EQ(lone[0], (Json{{"label", "wave2020"},
                           {"kind", 18},
                           {"detail", "Waves"},
                           {"textEdit", {{"range", range(0, 1, 0, 1)}, {"newText", "wave2020"}}}}));
  EXPECT_EQ(lone[199]["label"], "many197");

  const Json wav = request_at(lsp, "textDocument/completion", uri, pos(1, 8));
  EXPECT_EQ(
      wav,
      (Json::array({{{"label", "wave2020"},
                     {"kind", 18},
                     {"detail", "Waves"},
                     {"textEdit", {{"range", range(1, 5, 1, 8)}, {"newText", "wave2020"}}}}})));

  Json sec = request_at(lsp, "textDocument/completion", uri, pos(2, 11));
  auto sec_labels = labels_of(sec);
  std::sort(sec_labels.begin(), sec_labels.end());
  EXPECT_EQ(sec_labels, (std::vector<std::string>{"sec:into", "sec:intro"}));
  EXPECT_EQ(sec[0]["detail"], "cross-reference");

  EXPECT_EQ(labels_of(request_at(lsp, "textDocument/completion", uri, pos(3, 10))),
            std::vector<std::string>{"wave2020"});
  const Json many = request_at(lsp, "textDocument/completion", uri, pos(4, 10));
  EXPECT_EQ(many.size(), 200u);
  EXPECT_EQ(many[0]["label"], "many0");

  // Inside a key: only the part before the cursor is the prefix and is replaced.
  const Json inside = request_at(lsp, "textDocument/completion", uri, pos(5, 4));
  EXPECT_EQ(labels_of(inside), std::vector<std::string>{"wave2020"});
  EXPECT_EQ(inside[0]["textEdit"]["range"], range(5, 1, 5, 4));

  // Past the end of the line: the prefix stops at the line end, the edit ends as sent.
  const Json past = request_at(lsp, "textDocument/completion", uri, pos(1, 40));
  EXPECT_EQ(labels_of(past), std::vector<std::string>{"wave2020"});
  EXPECT_EQ(past[0]["textEdit"]["range"], range(1, 5, 1, 40));

  // No completion context: null.
  for (const Json& p : {pos(0, 0), pos(6, 5), pos(6, 7), pos(7, 13), pos(8, 3)})
    EXPECT_EQ(request_at(lsp, "textDocument/completion", uri, p), nullptr) << p;
  // After a non-ASCII letter the at sign still opens a context; an empty filter result is [].
  EXPECT_EQ(request_at(lsp, "textDocument/completion", uri, pos(7, 5)).size(), 200u);
  EXPECT_EQ(request_at(lsp, "textDocument/completion", uri, pos(6, 4)), Json::array());

  // A document without a file path gets labels only.
  open(lsp, "untitled:u", "@\n{#fig:z}\n");
  const Json untitled = request_at(lsp, "textDocument/completion", "untitled:u", pos(0, 1));
  EXPECT_EQ(labels_of(untitled), std::vector<std::string>{"fig:z"});
}

TEST(Definition, CrossReferencesLeadToTheirLabel) {
  Server lsp;
  lsp.handshake();
  const std::string uri = "untitled:def";
  const std::string text =
      "See @sec:intro. And @wave2020 and @fig:none.\n"  // 0
      "`@sec:intro` in code\n"                          // 1
      "# Introduction {#sec:intro}\n"                   // 2
      "\U0001F600 {#fig:emoji}\n"                       // 3
      "@fig:emoji {#sec:introduction} @sec:intro\n"     // 4 (no later label beats an earlier one)
      "```\n{#tbl:fenced}\n```\n"                       // 5-7
      "@tbl:fenced\n";                                  // 8
  open(lsp, uri, text);
  const Json intro = {{"uri", uri}, {"range", range(2, 16, 2, 26)}};
  for (int c = 4; c <= 14; ++c)  // from just before the at sign to just after the key
    EXPECT_EQ(request_at(lsp, "textDocument/definition", uri, pos(0, c)), intro) << c;
  EXPECT_EQ(request_at(lsp, "textDocument/definition", uri, pos(0, 15)),
            nullptr);  // after the full stop
  EXPECT_EQ(request_at(lsp, "textDocument/definition", uri, pos(0, 22)), nullptr);  // a citation
  EXPECT_EQ(request_at(lsp, "textDocument/definition", uri, pos(0, 38)),
            nullptr);  // undefined label
  EXPECT_EQ(request_at(lsp, "textDocument/definition", uri, pos(1, 3)), nullptr);  // in a code span
  EXPECT_EQ(request_at(lsp, "textDocument/definition", uri, pos(4, 3)),
            (Json{{"uri", uri}, {"range", range(3, 4, 3, 14)}}));  // after a two-unit character
  EXPECT_EQ(request_at(lsp, "textDocument/definition", uri, pos(8, 3)),
            (Json{{"uri", uri}, {"range", range(6, 1, 6, 12)}}));  // a label in a code block counts

  // The first occurrence wins, even a longer label.
  open(lsp, "untitled:long", "{#sec:introduction}\n@sec:intro {#sec:intro}\n");
  EXPECT_EQ(request_at(lsp, "textDocument/definition", "untitled:long", pos(1, 2)),
            (Json{{"uri", "untitled:long"}, {"range", range(0, 1, 0, 11)}}));
  EXPECT_EQ(request_at(lsp, "textDocument/definition", "untitled:none", pos(0, 0)), nullptr);
}

TEST(Symbols, OneFlatSymbolPerHeading) {
  Server lsp;
  lsp.handshake();
  const auto symbols = [&](const std::string& text) {
    open(lsp, "untitled:s", text);
    return lsp.request("textDocument/documentSymbol",
                       {{"textDocument", {{"uri", "untitled:s"}}}})["result"];
  };
  const auto symbol = [](const char* name, const char* detail, Json r) {
    return Json{
        {"name", name}, {"detail", detail}, {"kind", 15}, {"range", r}, {"selectionRange", r}};
  };
  EXPECT_EQ(symbols(""), Json::array());
  EXPECT_EQ(symbols("# One\n### Three\n## Two"),
            (Json{symbol("One", "H1", range(0, 0, 0, 5)), symbol("Three", "H3", range(1, 0, 1, 9)),
                  symbol("Two", "H2", range(2, 0, 2, 6))}));
  EXPECT_EQ(symbols("#\n\nTitle\n---\n"), (Json{symbol("(untitled)", "H1", range(0, 0, 0, 1)),
                                                symbol("Title", "H2", range(2, 0, 2, 5))}));
  EXPECT_EQ(symbols("# Crlf\r\n\r\n> ## Quoted \U0001F600\r\n"),
            (Json{symbol("Crlf", "H1", range(0, 0, 0, 7)),
                  symbol("Quoted \U0001F600", "H2", range(2, 2, 2, 15))}));
  EXPECT_EQ(lsp.request("textDocument/documentSymbol",
                        {{"textDocument", {{"uri", "untitled:none"}}}})["result"],
            nullptr);
}

namespace {

void change(Server& lsp, const std::string& uri, const std::string& text) {
  lsp.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                        {"contentChanges", {{{"text", text}}}}});
}

// The publishes that arrive within a short while, by URI, the last of each.
std::map<std::string, Json> publishes(Server& lsp) {
  std::map<std::string, Json> out;
  while (const std::optional<Json> m = lsp.next(std::chrono::milliseconds(300))) {
    if ((*m)["method"] == "textDocument/publishDiagnostics")
      out[(*m)["params"]["uri"]] = (*m)["params"]["diagnostics"];
  }
  return out;
}

}  // namespace

TEST(Manuscript, CrossReferencesAcrossChapters) {
  TempTree t;
  t.write("orvel.toml",
          "[project]\nfiles = [\"a.md\", \"b.md\", \"c.md\"]\n[check]\n"
          "cross_references = \"manuscript\"\n");
  t.write("b.md", "Nothing here.\n");
  t.write("c.md", "Text.\n\n# C {#sec:c}\n");
  Server lsp;
  lsp.handshake();
  const std::string a = t.uri("a.md"), b = t.uri("b.md"), c = t.uri("c.md");

  // A label of a chapter on disk resolves; one no chapter defines does not.
  EXPECT_EQ(messages(open(lsp, a, "See @sec:b and @sec:c.\n")),
            std::vector<std::string>{"undefined cross-reference @sec:b"});
  EXPECT_EQ(messages(open(lsp, b, "Nothing here.\n")), std::vector<std::string>{});

  // The label appears in another open chapter: only the chapter it changes is published again.
  change(lsp, b, "# B {#sec:b}\n");
  std::map<std::string, Json> got = publishes(lsp);
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(got[a], Json::array());
  EXPECT_EQ(got[b], Json::array());
  // A change that moves no label publishes the chapter alone.
  change(lsp, b, "# B {#sec:b}\nMore.\n");
  got = publishes(lsp);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_TRUE(got.contains(b));

  // Definition into another chapter, open or on disk; completion across chapters.
  EXPECT_EQ(request_at(lsp, "textDocument/definition", a, pos(0, 6)),
            Json({{"uri", b}, {"range", range(0, 5, 0, 11)}}));
  EXPECT_EQ(request_at(lsp, "textDocument/definition", a, pos(0, 17)),
            Json({{"uri", c}, {"range", range(2, 5, 2, 11)}}));
  const Json items = request_at(lsp, "textDocument/completion", a, pos(0, 9));
  std::vector<std::string> details;
  for (const Json& item : items)
    details.push_back(item["label"].get<std::string>() + " " + item["detail"].get<std::string>());
  EXPECT_EQ(details, (std::vector<std::string>{"sec:b cross-reference in b.md",
                                               "sec:c cross-reference in c.md"}));

  // A label defined twice: a warning on the later block, in chapter order.
  change(lsp, a, "See @sec:b and @sec:c.\n\n{#sec:b}\n");
  got = publishes(lsp);
  EXPECT_EQ(got[a], Json::array());
  EXPECT_EQ(got[b], Json::parse(R"([{"range": {"start": {"line": 0, "character": 4},
      "end": {"line": 0, "character": 11}}, "severity": 2, "source": "orvel",
      "message": "duplicate label {#sec:b}, first defined in a.md:3"}])"));

  // The label disappears: the chapter that names it is published again.
  change(lsp, a, "See @sec:b and @sec:c.\n");
  got = publishes(lsp);
  EXPECT_EQ(got[b], Json::array());
  change(lsp, b, "No label.\n");
  got = publishes(lsp);
  EXPECT_EQ(messages(got[a]), std::vector<std::string>{"undefined cross-reference @sec:b"});
}
