// orvel-check (and the command line of orvel-lsp) end to end: the built binaries run on
// throwaway trees, their output and exit status compared exactly.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.hpp"
#include "temp_tree.hpp"

using namespace orvel::test;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `binary` with `args` in `cwd`; standard output and error go to files, so neither can
// fill up a pipe.
Outcome run(const std::string& binary, const std::vector<std::string>& args,
            const fs::path& cwd = {}) {
  TempTree io;
  const fs::path out = io.root() / "out", err = io.root() / "err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = open("/dev/null", O_RDONLY);
    if (o < 0 || e < 0 || null < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || dup2(null, 0) < 0)
      _exit(126);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

Outcome check(const std::vector<std::string>& args, const fs::path& cwd = {}) {
  return run(ORVEL_CHECK_BINARY, args, cwd);
}

// Every occurrence of `from` in `s` replaced by `to`.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

const char* const kBib = "@article{wave2020, title = {Waves}}\n@book{tide2019, title = {Tides}}\n";

// A curly apostrophe, an e-acute and two sentences on line 1; after a character outside the
// Basic Multilingual Plane, an undefined cross-reference and citations on line 2.
const char* const kDraft =
    "It\u2019s caf\u00E9. Then more.\n\U0001F600 @sec:intro @oak99 @wave2020\n";

// A project with a bibliography and three documents; paths in the output are relative to it.
void write_project(const TempTree& t) {
  t.write("orvel.toml", "[project]\nbibliography = \"refs.bib\"\n");
  t.write("refs.bib", kBib);
  t.write("ch/draft.md", kDraft);
  t.write("ch/clean.md", "Clean text.\n");
  t.write("notes, 100%: \u00E9.md", "@sec:x\n");
}

}  // namespace

TEST(Check, FindingsInEachFormatAndThreshold) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {"a clean file",
       {"ch/clean.md"},
       0,
       "1 file checked, 0 errors, 0 warnings, 0 information, 0 hints\n"},
      {"findings in the server's order, columns in characters",
       {"ch/draft.md"},
       1,
       "ch/draft.md:1:3: information: smart punctuation '\u2019' -> \"'\"\n"
       "ch/draft.md:1:9: warning: non-ASCII U+00E9 '\u00E9'\n"
       "ch/draft.md:2:1: warning: non-ASCII U+1F600 '\U0001F600'\n"
       "ch/draft.md:1:1: hint: multiple sentences on one line (semantic line breaks)\n"
       "ch/draft.md:2:3: warning: undefined cross-reference @sec:intro\n"
       "ch/draft.md:2:14: warning: undefined citation @oak99\n"
       "1 file checked, 0 errors, 4 warnings, 1 information, 1 hint\n"},
      {"github workflow commands, with escaped properties and message",
       {"--format", "github", "ch/draft.md", "notes, 100%: \u00E9.md"},
       1,
       "::notice file=ch/draft.md,line=1,col=3::smart punctuation '\u2019' -> \"'\"\n"
       "::warning file=ch/draft.md,line=1,col=9::non-ASCII U+00E9 '\u00E9'\n"
       "::warning file=ch/draft.md,line=2,col=1::non-ASCII U+1F600 '\U0001F600'\n"
       "::notice file=ch/draft.md,line=1,col=1::multiple sentences on one line (semantic line "
       "breaks)\n"
       "::warning file=ch/draft.md,line=2,col=3::undefined cross-reference @sec:intro\n"
       "::warning file=ch/draft.md,line=2,col=14::undefined citation @oak99\n"
       "::warning file=notes%2C 100%25%3A \u00E9.md,line=1,col=1::undefined cross-reference "
       "@sec:x\n"
       "2 files checked, 0 errors, 5 warnings, 1 information, 1 hint\n"},
      {"a threshold hides and stops counting what is below it",
       {"--min-severity=warning", "ch/draft.md"},
       1,
       "ch/draft.md:1:9: warning: non-ASCII U+00E9 '\u00E9'\n"
       "ch/draft.md:2:1: warning: non-ASCII U+1F600 '\U0001F600'\n"
       "ch/draft.md:2:3: warning: undefined cross-reference @sec:intro\n"
       "ch/draft.md:2:14: warning: undefined citation @oak99\n"
       "1 file checked, 0 errors, 4 warnings\n"},
      {"nothing at or above the threshold",
       {"--min-severity", "error", "ch/draft.md"},
       0,
       "1 file checked, 0 errors\n"},
      {"quiet: only the summary",
       {"--quiet", "ch/draft.md"},
       1,
       "1 file checked, 0 errors, 4 warnings, 1 information, 1 hint\n"},
      {"a directory: *.md files in sorted order, hidden directories passed over",
       {"--min-severity", "warning", "."},
       1,
       "ch/draft.md:1:9: warning: non-ASCII U+00E9 '\u00E9'\n"
       "ch/draft.md:2:1: warning: non-ASCII U+1F600 '\U0001F600'\n"
       "ch/draft.md:2:3: warning: undefined cross-reference @sec:intro\n"
       "ch/draft.md:2:14: warning: undefined citation @oak99\n"
       "notes, 100%: \u00E9.md:1:1: warning: undefined cross-reference @sec:x\n"
       "3 files checked, 0 errors, 5 warnings\n"},
  };
  TempTree t;
  write_project(t);
  t.write(".git/hidden.md", "@sec:hidden\n");
  t.write("ch/.drafts/old.md", "@sec:old\n");
  t.write("ch/readme.txt", "@sec:txt\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = check(c.args, t.root());
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status) << r.err;
  }
}

TEST(Check, UsageErrorsAndUnreadableFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;  // exactly
    std::string err;  // the start of standard error
  };
  const std::string usage = "usage: orvel-check [options] PATH...\n";
  const Case cases[] = {
      {"help", {"--help"}, 0, "", ""},
      {"version", {"--version"}, 0, "orvel-check " ORVEL_VERSION "\n", ""},
      {"unknown option",
       {"--bogus", "ch/clean.md"},
       2,
       "",
       "orvel-check: unknown option '--bogus'\n" + usage},
      {"unknown format",
       {"--format", "xml", "ch/clean.md"},
       2,
       "",
       "orvel-check: unknown format 'xml' (text, json or github)\n" + usage},
      {"missing value",
       {"ch/clean.md", "--min-severity"},
       2,
       "",
       "orvel-check: option --min-severity needs a value\n" + usage},
      {"no path", {"--quiet"}, 2, "", "orvel-check: no PATH given\n" + usage},
      {"a missing file: the others are still checked",
       {"--min-severity=warning", "missing.md", "ch/draft.md"},
       2,
       "ch/draft.md:1:9: warning: non-ASCII U+00E9 '\u00E9'\n"
       "ch/draft.md:2:1: warning: non-ASCII U+1F600 '\U0001F600'\n"
       "ch/draft.md:2:3: warning: undefined cross-reference @sec:intro\n"
       "ch/draft.md:2:14: warning: undefined citation @oak99\n"
       "1 file checked, 0 errors, 4 warnings, 1 file not read\n",
       "orvel-check: reading missing.md: No such file or directory\n"},
      {"a file that is not UTF-8",
       {"--quiet", "latin1.md", "ch/clean.md"},
       2,
       "1 file checked, 0 errors, 0 warnings, 0 information, 0 hints, 1 file not read\n",
       "orvel-check: reading latin1.md: stream did not contain valid UTF-8"},
  };
  TempTree t;
  write_project(t);
  t.write("latin1.md", "caf\xE9\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = check(c.args, t.root());
    EXPECT_EQ(r.status, c.status);
    if (c.args[0] == "--help") {
      EXPECT_THAT(r.out, StartsWith(usage));
      EXPECT_THAT(r.out, HasSubstr("Exit status"));
    } else {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_THAT(r.err, StartsWith(c.err));
  }
}

TEST(Check, ServerCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;  // the start of standard error
  };
  const Case cases[] = {
      // Serves standard input, which is empty here: the server ends with status 0.
      {{"--stdio"}, 0, "", ""},
      {{"--version"}, 0, "orvel-lsp " ORVEL_VERSION "\n", ""},
      {{"--stdio", "--version"}, 0, "orvel-lsp " ORVEL_VERSION "\n", ""},
      {{"--stdio", "--bogus"}, 2, "", "orvel-lsp: unknown argument '--bogus'\nusage: orvel-lsp"},
      {{"file.md"}, 2, "", "orvel-lsp: unknown argument 'file.md'\nusage: orvel-lsp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Outcome r = run(ORVEL_LSP_BINARY, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_THAT(r.err, StartsWith(c.err));
  }
  const Outcome help = run(ORVEL_LSP_BINARY, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, StartsWith("usage: orvel-lsp [--stdio]\n"));
  EXPECT_EQ(help.err, "");
}

TEST(Check, ExplainsWhyCitationsAreOrAreNotChecked) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string err;  // R stands for the tree's root
  };
  const std::string csl = R"([{"id": "oak99", "title": "Oaks"}, {"id": "elm01"}])";
  const Case cases[] = {
      {"no manifest and no .bib: once per directory",
       {{"a/one.md", "x\n"}, {"a/two.md", "x\n"}, {"b/three.md", "x\n"}},
       "no project manifest for R/a\n"
       "  no *.bib file in R/a\n"
       "  citations are not checked\n"
       "no project manifest for R/b\n"
       "  no *.bib file in R/b\n"
       "  citations are not checked\n"},
      {"the manifest's bibliography: once per project",
       {{"orvel.toml", "[project]\nbibliography = \"refs.json\"\n"},
        {"refs.json", csl},
        {"a/one.md", "x\n"},
        {"b/two.md", "x\n"}},
       "project R (manifest R/orvel.toml)\n"
       "  bibliography R/refs.json: 2 entries\n"
       "  citations are checked against 2 entries\n"},
      {"a manifest that does not parse is passed over, with where it fails",
       {{"orvel.toml", "[project]\n"},
        {"a/orvel.toml", "[project]\n\ntitle = = 1\n"},
        {"a/refs.bib", kBib},
        {"a/one.md", "x\n"}},
       "project R (manifest R/orvel.toml)\n"
       "  passed over R/a/orvel.toml: parsing orvel.toml: Error while parsing value: could not "
       "determine value type (line 3, column 9)\n"
       "  no *.bib file in R\n"
       "  bibliography R/a/refs.bib: 2 entries\n"
       "  citations are checked against 2 entries\n"},
      {"the named bibliography is missing; neither directory holds one",
       {{"orvel.toml", "[project]\nbibliography = \"missing.bib\"\n"}, {"a/one.md", "x\n"}},
       "project R (manifest R/orvel.toml)\n"
       "  the manifest names the bibliography R/missing.bib, which does not exist\n"
       "  no *.bib file in R\n"
       "  no *.bib file in R/a\n"
       "  citations are not checked\n"},
      {"the named bibliography is not a regular file",
       {{"orvel.toml", "[project]\nbibliography = \"refs\"\n"},
        {"refs/x", ""},
        {"root.bib", kBib},
        {"a/one.md", "x\n"}},
       "project R (manifest R/orvel.toml)\n"
       "  bibliography R/refs cannot be read: reading R/refs: not a regular file\n"
       "  citations are not checked\n"},
      {"the named bibliography is not UTF-8",
       {{"orvel.toml", "[project]\nbibliography = \"latin1.bib\"\n"},
        {"latin1.bib", "@misc{caf\xE9, title={x}}"},
        {"a/one.md", "x\n"}},
       "project R (manifest R/orvel.toml)\n"
       "  bibliography R/latin1.bib cannot be read: reading R/latin1.bib: stream did not contain "
       "valid UTF-8 (invalid byte at offset 9)\n"
       "  citations are not checked\n"},
      {"an empty bibliography beside the document",
       {{"a/empty.bib", "% nothing here\n"}, {"a/one.md", "x\n"}},
       "no project manifest for R/a\n"
       "  bibliography R/a/empty.bib has no entries\n"
       "  citations are not checked\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    for (const auto& [path, content] : c.files) t.write(path, content);
    const Outcome r = check({"."}, t.root());
    EXPECT_EQ(replace_all(r.err, t.root().string(), "R"), c.err);
    // Quiet means quiet.
    EXPECT_EQ(check({"--quiet", "."}, t.root()).err, "");
  }
}

TEST(Check, JsonIsWhatTheServerPublishesWithTheProjectExplained) {
  TempTree t;
  write_project(t);
  t.write("ch/broken/orvel.toml", "[project]\nword_target = -1\n");
  t.write("ch/broken/x.md", "@tide2019 @nope\n");
  const Outcome r = check({"--format", "json", "."}, t.root());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  const Json out = Json::parse(r.out);
  ASSERT_EQ(out["files"].size(), 4u);
  EXPECT_EQ(out["summary"], Json::parse(R"({"files": 4, "unreadable": 0, "error": 0, "warning": 6,
                                            "information": 1, "hint": 1})"));

  // Each file's uri and diagnostics are the server's publishDiagnostics for that file opened
  // under that URI, member order included.
  Server lsp;
  lsp.handshake();
  std::vector<std::string> paths;
  for (const Json& file : out["files"]) {
    paths.push_back(file["path"]);
    lsp.notify("textDocument/didOpen",
               {{"textDocument",
                 {{"uri", file["uri"]},
                  {"languageId", "markdown"},
                  {"version", 1},
                  {"text", slurp(t.root() / file["path"].get<std::string>())}}}});
    const std::optional<std::string> published = lsp.next_body();
    ASSERT_TRUE(published.has_value());
    const Json params = Json::parse(*published)["params"];
    EXPECT_EQ(params.dump(),
              Json({{"uri", file["uri"]}, {"diagnostics", file["diagnostics"]}}).dump());
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"ch/broken/x.md", "ch/clean.md", "ch/draft.md",
                                             "notes, 100%: \u00E9.md"}));
  EXPECT_EQ(out["files"][3]["uri"],
            "file://" + t.root().string() + "/notes%2C%20100%25%3A%20%C3%A9.md");

  const std::string root = t.root().string();
  EXPECT_EQ(out["files"][0]["project"],
            Json({{"manifest", root + "/orvel.toml"},
                  {"passed_over",
                   {{{"manifest", root + "/ch/broken/orvel.toml"},
                     {"error",
                      "parsing orvel.toml: project.word_target: expected a "
                      "non-negative integer, found -1"}}}},
                  {"bibliography", root + "/refs.bib"},
                  {"entries", 2},
                  {"citations_checked", true},
                  {"explanation",
                   {"project " + root + " (manifest " + root + "/orvel.toml)",
                    "passed over " + root +
                        "/ch/broken/orvel.toml: parsing orvel.toml: "
                        "project.word_target: expected a non-negative integer, found -1",
                    "bibliography " + root + "/refs.bib: 2 entries",
                    "citations are checked against 2 entries"}}}));
}

TEST(Check, FixRewritesPunctuationInPlaceAndOnlyWhenAsked) {
  TempTree t;
  const std::string original =
      "\u201CQuoted\u201D \u2018single\u2019 a\u2013b a\u2014b wait\u2026 5\u2032 6\u2033"
      " no\u00A0break caf\u00E9 \u201B\n";
  const std::string fixed =
      "\"Quoted\" 'single' a-b a--b wait... 5' 6\" no break caf\u00E9 \u201B\n";
  const fs::path doc = t.write("doc.md", original);
  fs::permissions(doc, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::path latin1 = t.write("latin1.md", "caf\xE9 \xE2\x80\x94\n");

  // Without --fix nothing is written.
  EXPECT_EQ(check({"--quiet", "doc.md"}, t.root()).status, 1);
  EXPECT_EQ(slurp(doc), original);

  const Outcome first = check({"--fix", "doc.md"}, t.root());
  EXPECT_EQ(first.out,
            "doc.md: 10 replacements\n"
            "doc.md:1:54: warning: non-ASCII U+00E9 '\u00E9'\n"
            "doc.md:1:56: warning: non-ASCII U+201B '\u201B'\n"
            "1 file checked, 0 errors, 2 warnings, 0 information, 0 hints\n");
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(slurp(doc), fixed);
  EXPECT_EQ(fs::status(doc).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  const Outcome second = check({"--fix", "doc.md"}, t.root());
  EXPECT_THAT(second.out, StartsWith("doc.md:1:54: warning"));
  EXPECT_EQ(slurp(doc), fixed);

  // A file that is not UTF-8 is refused and left alone; nothing is left beside it.
  const Outcome refused = check({"--fix", "latin1.md", "doc.md"}, t.root());
  EXPECT_EQ(refused.status, 2);
  EXPECT_THAT(refused.err, StartsWith("orvel-check: reading latin1.md: stream did not contain "
                                      "valid UTF-8"));
  EXPECT_EQ(slurp(latin1), "caf\xE9 \xE2\x80\x94\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(t.root())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"doc.md", "latin1.md"}));
}
