// Projects as their toolchains declare them (Quarto, bookdown, pandoc's defaults and metadata
// files, front matter, orvel.toml's list of bibliographies): the chapters the checker finds,
// the bibliographies both programs use, and the checker's JSON for each chapter equal to what
// the server publishes for it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e.hpp"
#include "run_program.hpp"
#include "temp_tree.hpp"

using namespace orvel::test;
namespace fs = std::filesystem;

namespace {

// orvel-check with `args`, run in `cwd`.
Outcome check(const std::vector<std::string>& args, const fs::path& cwd) {
  return run_command(program_command(ORVEL_CHECK_BINARY, args), How{cwd, {}, false});
}

std::vector<std::string> messages(const Json& diagnostics) {
  std::vector<std::string> out;
  for (const Json& d : diagnostics) out.push_back(d["message"]);
  return out;
}

// YAML whose aliases would copy 100,000 values.
const char* const kAliasBomb =
    "a: &a [x, x, x, x, x, x, x, x, x, x]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
    "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, "
    "*c]\ne: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: [*e, *e, *e, *e, *e, *e, *e, *e]\n";

struct Case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> args;  // after --format json; run in the project's root
  // Each chapter checked, in order, with the messages of its findings.
  std::vector<std::pair<std::string, std::vector<std::string>>> chapters;
  // Lines of the explanation on standard error ({root} stands for the project's root).
  std::vector<std::string> explained;
};

const Case kCases[] = {
    {"Quarto book: chapters, parts and appendices in order, two bibliographies, lang",
     {{"_quarto.yml",
       "project:\n  type: book\nbook:\n  chapters:\n    - index.qmd\n    - part: Part one\n"
       "      chapters:\n        - ch/one.qmd\n  appendices:\n    - app.qmd\n"
       "bibliography: [references.bib, grateful-refs.bib]\nlang: fr\n"},
      {"references.bib", "@book{smith, title = {S}}\n@book{both, title = {B}}\n"},
      {"grateful-refs.bib", "@software{pkg, title = {P}}\n@software{both, title = {B2}}\n"},
      {"index.qmd", "---\ntitle: T\n---\nSee @smith and @pkg.\n"},
      {"ch/one.qmd", "See @both and @nope.\n"},
      {"app.qmd", "Nothing.\n"},
      {"README.md", "See @readme.\n"},
      {"_book/out.md", "See @built.\n"}},
     {},
     {{"index.qmd", {}}, {"ch/one.qmd", {"undefined citation @nope"}}, {"app.qmd", {}}},
     {"project {root} (Quarto)", "  language fr (from {root}/_quarto.yml)",
      "  bibliography {root}/references.bib: 2 entries",
      "  bibliography {root}/grateful-refs.bib: 2 entries",
      "  @both is in {root}/references.bib and {root}/grateful-refs.bib: the entry of "
      "{root}/references.bib is used",
      "  citations are checked against 4 entries of 2 bibliographies"}},
    {"Quarto folder walk: .qmd in, README and _book out",
     {{"_quarto.yml", "project:\n  type: website\n"},
      {"a.qmd", "Text.\n"},
      {"sub/b.md", "Text.\n"},
      {"README.md", "See @readme.\n"},
      {"LICENSE.md", "Text.\n"},
      {"_site/c.md", "Text.\n"},
      {".quarto/d.md", "Text.\n"}},
     {"."},
     {{"a.qmd", {}}, {"sub/b.md", {}}},
     {"project {root} (Quarto)"}},
    {"bookdown: index.Rmd's front matter for the book, every .Rmd not starting with _",
     {{"_bookdown.yml", "book_filename: b\n"},
      {"index.Rmd", "---\ntitle: B\nbibliography: [book.bib, packages.bib]\n---\nSee @knuth.\n"},
      {"01-intro.Rmd", "See @R-base and @missing.\n"},
      {"_setup.Rmd", "See @ignored.\n"},
      {"book.bib", "@book{knuth, title = {K}}\n"},
      {"packages.bib", "@manual{R-base, title = {R}}\n"}},
     {},
     {{"index.Rmd", {}}, {"01-intro.Rmd", {"undefined citation @missing"}}},
     {"project {root} (bookdown)", "  bibliography {root}/book.bib: 1 entry",
      "  bibliography {root}/packages.bib: 1 entry",
      "  citations are checked against 2 entries of 2 bibliographies"}},
    {"pandoc defaults file: input files, CSL-JSON, and a metadata file with CSL-YAML and lang",
     {{"pandoc/book.yaml",
       "input-files:\n  - ch/a.md\n  - ch/b.md\nbibliography: refs.json\n"
       "metadata-files:\n  - meta.yaml\n"},
      {"meta.yaml", "bibliography: refs.yaml\nlang: de\n"},
      {"refs.json", "[{\"id\": \"j1\", \"title\": \"J\"}]"},
      {"refs.yaml", "references:\n- id: y1\n  title: Y\n"},
      {"ch/a.md", "See @j1 and @y1.\n"},
      {"ch/b.md", "See @z9.\n"},
      {"ch/notes.md", "See @notinbook.\n"}},
     {},
     {{"ch/a.md", {}}, {"ch/b.md", {"undefined citation @z9"}}},
     {"project {root} (pandoc)", "  language de (from {root}/meta.yaml)",
      "  bibliography {root}/refs.json: 1 entry", "  bibliography {root}/refs.yaml: 1 entry"}},
    {"a chapter's front matter before the metadata file, in a default manifest's project",
     {{"orvel.toml", "[project]\n"},
      {"metadata.yaml", "bibliography: refs.yml\n"},
      {"refs.yml", "- id: m1\n  title: M\n"},
      {"sub/one.md", "---\nbibliography: own.bib\n---\nSee @m1 and @own1 and @x.\n"},
      {"sub/own.bib", "@book{own1, title = {O}}\n"}},
     {"sub/one.md"},
     {{"sub/one.md", {"undefined citation @x"}}},
     {"  declarations read from {root}/sub/one.md, {root}/metadata.yaml",
      "  bibliography {root}/sub/own.bib: 1 entry", "  bibliography {root}/refs.yml: 1 entry"}},
    {"orvel.toml's list: a missing file explained, the others used",
     {{"orvel.toml", "[project]\nbibliography = [\"a.bib\", \"gone.bib\", \"b.json\"]\n"},
      {"a.bib", "@book{a1, title = {A}}\n"},
      {"b.json", "[{\"id\": \"b1\"}]"},
      {"ch.md", "See @a1 and @b1 and @c1.\n"}},
     {"ch.md"},
     {{"ch.md", {"undefined citation @c1"}}},
     {"  bibliography {root}/gone.bib, declared in {root}/orvel.toml, does not exist",
      "  citations are checked against 2 entries of 2 bibliographies"}},
    {"an unreadable _quarto.yml is explained; the first *.bib serves",
     {{"_quarto.yml", "book: [unclosed\n"},
      {"refs.bib", "@book{k, title = {K}}\n"},
      {"x.qmd", "See @k and @u.\n"}},
     {},
     {{"x.qmd", {"undefined citation @u"}}},
     {"  cannot read {root}/_quarto.yml: YAML: ", "  bibliography {root}/refs.bib: 1 entry"}},
    {"Quarto cross-references across the book: custom kinds, code, labels defined twice",
     {{"_quarto.yml",
       "project:\n  type: book\nbook:\n  chapters:\n    - index.qmd\n    - b.qmd\n"
       "crossref:\n  custom:\n    - kind: float\n      key: vid\n"},
      {"index.qmd",
       "# Intro {#sec-intro}\n\n![A](a.png){#fig-a}\n\n```{r}\n#| label: fig-plot\nplot(1)\n"
       "```\n\n::: {#vid-one}\nV\n:::\n"},
      {"b.qmd",
       "# B {#sec-b}\n\nSee @fig-a, @Fig-plot and [@sec-intro; @tbl-none].\n\n"
       "Also @vid-one and @vid-two.\n\n```\n![C](c.png){#fig-code}\n```\n\nSee @fig-code.\n\n"
       "![Again](a.png){#fig-a}\n"}},
     {},
     {{"index.qmd", {}},
      {"b.qmd",
       {"undefined cross-reference @tbl-none", "undefined cross-reference @vid-two",
        "undefined cross-reference @fig-code",
        "duplicate label {#fig-a}, first defined in index.qmd:3"}}},
     {"project {root} (Quarto)"}},
    {"bookdown references: \\@ref to chunks, tables, headings' identifiers, across chapters",
     {{"_bookdown.yml", "rmd_files: [index.Rmd, 02-b.Rmd]\n"},
      {"index.Rmd",
       "# Introduction\n\n```{r cars, fig.cap='Cars'}\nplot(cars)\n```\n\n"
       "Table: (\\#tab:t1) A table.\n"},
      {"02-b.Rmd",
       "# Results {#res}\n\nSee Figure \\@ref(fig:cars), Table \\@ref(tab:t1).\n\n"
       "Chapter \\@ref(introduction) and \\@ref(res).\n\nMissing \\@ref(fig:none).\n"},
      {"notes.Rmd", "Not listed: \\@ref(nowhere).\n"}},
     {},
     {{"index.Rmd", {}}, {"02-b.Rmd", {"undefined cross-reference \\@ref(fig:none)"}}},
     {"project {root} (bookdown)"}},
    {"pandoc-crossref in a defaults file's book: subfigures, capitals, attributes over lines",
     {{"pandoc/defaults.yaml", "input-files:\n  - a.md\n  - b.md\n"},
      {"a.md",
       "<div id=\"fig:sub\">\n\n![x](x.png){#fig:sub1}\n\n</div>\n\n"
       "![y](y.png){#fig:wide\nwidth=50%}\n"},
      {"b.md",
       "See @Fig:sub, @fig:sub1, @fig:wide and @fig:gone.\n\nMail me at a\\@example.org.\n"}},
     {},
     {{"a.md", {}}, {"b.md", {"undefined cross-reference @fig:gone"}}},
     {"project {root} (pandoc)"}},
    {"orvel.toml's lang for the project, a chapter's own front matter over it",
     {{"orvel.toml", "[project]\nlang = \"fr\"\n"},
      {"a.md", "Il dit \u00ab\u00a0bonjour\u00a0\u00bb\u202f: caf\u00e9.\n"},
      {"b.md", "---\nlang: de\n---\nEr sagt \u201eHallo\u201c und \u201cnein\u201d.\n"}},
     {"a.md", "b.md"},
     {{"a.md", {}},
      {"b.md",
       {"smart punctuation '\u201c' -> \"\u201e\"", "smart punctuation '\u201d' -> \"\u201c\""}}},
     {"  language fr (from {root}/orvel.toml)", "  language de (from {root}/b.md)"}},
    {"bookdown without _bookdown.yml: index.Rmd names the site",
     {{"index.Rmd", "---\nsite: bookdown::bookdown_site\nbibliography: book.bib\n---\n# Intro\n"},
      {"02-b.Rmd", "See \\@ref(intro), @k and @nope.\n"},
      {"book.bib", "@book{k, title = {K}}\n"}},
     {},
     {{"index.Rmd", {}}, {"02-b.Rmd", {"undefined citation @nope"}}},
     {"project {root} (bookdown)", "  bibliography {root}/book.bib: 1 entry"}},
    {"a pandoc book: the first input file's metadata for the whole book, its paths from the "
     "project's folder",
     {{"defaults.yaml", "input-files:\n  - content/00_header.md\n  - content/01.md\n"},
      {"content/00_header.md", "---\nbibliography: content/refs.bib\nlang: de\n---\n"},
      {"content/01.md", "Siehe @k und @nope, Gr\u00FC\u00DFe.\n"},
      {"content/refs.bib", "@book{k, title = {K}}\n"}},
     {},
     {{"content/00_header.md", {}}, {"content/01.md", {"undefined citation @nope"}}},
     {"project {root} (pandoc)", "  language de (from {root}/content/00_header.md)",
      "  bibliography {root}/content/refs.bib: 1 entry"}},
    {"an alias bomb as a bibliography costs nothing and is explained",
     {{"meta.yaml", "bibliography: bomb.yaml\n"}, {"bomb.yaml", kAliasBomb}, {"ch.md", "@a\n"}},
     {"ch.md"},
     {{"ch.md", {}}},
     {"  bibliography {root}/bomb.yaml is not readable CSL-YAML: YAML: aliases would copy more "
      "than 10000 values",
      "  citations are not checked"}},
};

std::string replace_root(std::string s, const std::string& root) {
  for (std::size_t at = 0; (at = s.find("{root}", at)) != std::string::npos; at += root.size())
    s.replace(at, 6, root);
  return s;
}

}  // namespace

TEST(Toolchains, BothProgramsReadTheProjectAsItsToolchainDoes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    for (const auto& [path, text] : c.files) t.write(path, text);
    const std::string root = t.root().string();

    std::vector<std::string> args = {"--format", "json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = check(args, t.root());
    ASSERT_NE(r.status, 2) << r.err;
    const Json out = Json::parse(r.out);
    std::vector<std::pair<std::string, std::vector<std::string>>> got;
    for (const Json& f : out["files"]) got.emplace_back(f["path"], messages(f["diagnostics"]));
    EXPECT_EQ(got, c.chapters);

    // The text format explains the project on standard error.
    std::vector<std::string> text_args = c.args;
    const Outcome text = check(text_args, t.root());
    for (const std::string& line : c.explained)
      EXPECT_NE(text.err.find(replace_root(line, root)), std::string::npos)
          << replace_root(line, root) << "\nin:\n"
          << text.err;

    // The server publishes for each chapter what the checker wrote.
    Server lsp;
    lsp.handshake();
    for (const Json& f : out["files"]) {
      lsp.notify("textDocument/didOpen",
                 {{"textDocument",
                   {{"uri", f["uri"]},
                    {"languageId", "markdown"},
                    {"version", 1},
                    {"text", slurp(t.root() / f["path"].get<std::string>())}}}});
      const Json params = lsp.expect_notification("textDocument/publishDiagnostics");
      EXPECT_EQ(params.dump(), Json({{"uri", f["uri"]}, {"diagnostics", f["diagnostics"]}}).dump());
    }
  }
}

TEST(Toolchains, TheJsonReportListsEachDeclaredBibliography) {
  TempTree t;
  t.write("orvel.toml", "[project]\nbibliography = [\"a.bib\", \"gone.bib\"]\n");
  t.write("a.bib", "@book{a1, title = {A}}\n@book{a2, title = {A2}}\n");
  t.write("ch.md", "See @a1.\n");
  const Outcome r = check({"--format", "json", "ch.md"}, t.root());
  const std::string root = t.root().string();
  EXPECT_EQ(
      Json::parse(r.out)["files"][0]["project"]["bibliographies"],
      Json::parse(R"([{"path": ")" + root + R"(/a.bib", "declared_in": ")" + root +
                  R"(/orvel.toml", "entries": 2}, {"path": ")" + root +
                  R"(/gone.bib", "declared_in": ")" + root + R"(/orvel.toml", "entries": null}])"));
}

TEST(Toolchains, APathThatHoldsNoChapterIsAUsageError) {
  TempTree t;
  t.write("book/_quarto.yml", "project:\n  type: book\n");
  t.write("book/README.md", "Read me.\n");
  t.write("notes/.hidden/a.md", "Text.\n");
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {
      {"book", "orvel-check: book holds no chapter: no .md, .markdown, .qmd or .Rmd file"},
      {"notes", "orvel-check: notes holds no chapter: no .md file is in it or below"},
  };
  for (const auto& c : cases) {
    const Outcome r = check({c.path}, t.root());
    EXPECT_EQ(r.status, 2) << c.path;
    EXPECT_EQ(r.err.rfind(c.reason, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// Hostile project files: each is refused or passed over quickly, said in the explanation, and
// the rest of the project is still read (the chapter's own finding is there).
TEST(Toolchains, HostileProjectFilesAreExplainedQuickly) {
  std::string deep =
      "---\nlang: " + std::string(100'000, '[') + std::string(100'000, ']') + "\n---\nSee @nope.\n";
  std::string huge_scalar = "title: " + std::string(std::size_t{100} << 20, 'x') + "\n";
  std::string many = "---\nbibliography:\n";
  for (int i = 0; i < 10'000; ++i) many += "  - refs/r" + std::to_string(i) + ".bib\n";
  many += "---\nSee @r5 and @r9999 and @nope.\n";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    std::vector<std::string> explained;  // lines of standard error ({root}: the project's root)
  } cases[] = {
      {"an alias bomb in _quarto.yml",
       {{"_quarto.yml", kAliasBomb}, {"ch.qmd", "See @nope.\n"}},
       {"ch.qmd"},
       {"  cannot read {root}/_quarto.yml: YAML: aliases would copy more than 10000 values"}},
      {"front matter nested 100,000 levels deep",
       {{"_quarto.yml", "lang: fr\n"}, {"ch.qmd", deep}},
       {"ch.qmd"},
       {"  cannot read {root}/ch.qmd: YAML: nesting deeper than 256 levels",
        "  language fr (from {root}/_quarto.yml)"}},
      {"a metadata file holding a 100 MB scalar",
       {{"_quarto.yml", "lang: de\n"}, {"metadata.yaml", huge_scalar}, {"ch.qmd", "@nope\n"}},
       {"ch.qmd"},
       {"  cannot read {root}/metadata.yaml: the file is 100 MB, more than the 1 MB read",
        "  language de (from {root}/_quarto.yml)"}},
      {"a list of 10,000 bibliographies, two of them there",
       {{"_quarto.yml", "project:\n  type: book\n"},
        {"ch.qmd", many},
        {"refs/r5.bib", "@book{r5, title = {A}}\n"},
        {"refs/r9999.bib", "@book{r9999, title = {B}}\n"}},
       {"ch.qmd"},
       {"  bibliography {root}/refs/r0.bib, declared in {root}/ch.qmd, does not exist",
        "  bibliography {root}/refs/r9998.bib, declared in {root}/ch.qmd, does not exist",
        "  citations are checked against 2 entries of 2 bibliographies"}},
      {"a defaults file whose input files lie outside the project or are a device",
       {{"pandoc/book.yaml", "input-files:\n  - ch.md\n  - ../outside.md\n  - /dev/zero\n"},
        {"ch.md", "See @nope.\n"}},
       {},
       {"orvel-check: reading ../outside.md: No such file or directory\n",
        "orvel-check: reading ../../dev/zero: not a regular file\n"}},
      {"front matter never closed",
       {{"_quarto.yml", "lang: fr\n"}, {"ch.qmd", "---\nlang: [de\nSee @nope.\n"}},
       {"ch.qmd"},
       {"  cannot read {root}/ch.qmd: the front matter opened on line 1 is never closed",
        "  language fr (from {root}/_quarto.yml)"}},
      {"a lang of 10 KB",
       {{"_quarto.yml", "lang: " + std::string(10'000, 'x') + "\n"}, {"ch.qmd", "\"@nope\"\n"}},
       {"ch.qmd"},
       {"  language " + std::string(10'000, 'x')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    for (const auto& [path, text] : c.files) t.write(path, text);
    t.write("refs.bib", "@book{k, title = {K}}\n");  // where nothing else is declared
    const std::string root = t.root().string();
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = check(c.args, t.root());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Findings (1), or a chapter that could not be read (2): the others are checked all the same.
    EXPECT_EQ(r.status, c.args.empty() ? 2 : 1) << r.err;
    EXPECT_NE(r.out.find("undefined citation @nope"), std::string::npos) << r.out;
    for (const std::string& line : c.explained)
      EXPECT_NE(r.err.find(replace_root(line, root)), std::string::npos)
          << replace_root(line, root) << "\nin:\n"
          << r.err.substr(0, 4000);
  }
}

TEST(Toolchains, TheServerFollowsAReferenceToAnotherChapterOfTheBook) {
  TempTree t;
  t.write("_quarto.yml", "project:\n  type: book\nbook:\n  chapters: [index.qmd, b.qmd]\n");
  t.write("index.qmd", "# Intro\n\n![A](a.png){#fig-a}\n");
  t.write("b.qmd", "See @Fig-a.\n");
  const std::string uri = "file://" + (t.root() / "b.qmd").string();
  Server lsp;
  lsp.handshake();
  EXPECT_EQ(open(lsp, uri, "See @Fig-a.\n"), Json::array());
  const Json found = lsp.request("textDocument/definition",
                                 {{"textDocument", {{"uri", uri}}}, {"position", pos(0, 6)}});
  EXPECT_EQ(found["result"], Json({{"uri", "file://" + (t.root() / "index.qmd").string()},
                                   {"range", range(2, 13, 2, 18)}}));
}
