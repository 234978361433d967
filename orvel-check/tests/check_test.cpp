// orvel-check (and the command line of orvel-lsp) end to end: the built binaries run on
// throwaway trees, their output and exit status compared exactly.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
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
#include "run_program.hpp"
#include "temp_tree.hpp"

using namespace orvel::test;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

namespace {

// Hands the tree to the unprivileged user, when the tests run as root.
void give_to_nobody(const fs::path& root) {
  // Without root the tree stays with the current user, who is already unprivileged.
  if (!is_root()) return;
  // lchown changes a symbolic link itself rather than what it points to; an ASSERT failure ends
  // this function at once.
  ASSERT_EQ(lchown(root.c_str(), kNobody, kNoGroup), 0);
  for (const auto& e : fs::recursive_directory_iterator(root))
    ASSERT_EQ(lchown(e.path().c_str(), kNobody, kNoGroup), 0);
}

// Where the unprivileged user can run `binary` from: a copy in a folder of its own under the
// temporary directory (removed at exit), since the build tree may lie under a folder only its
// owner may enter, such as a clone in /root. Empty, with the reason in `why`, when nobody could
// reach even the copy.
fs::path reachable_copy(const std::string& binary, std::string& why) {
  // One folder for every copy in the process, so each binary is copied at most once and then
  // reused.
  static TempTree copies;
  const fs::path copy = copies.root() / fs::path(binary).filename();
  std::error_code ec;
  if (!fs::exists(copy)) {
    // rwxr-xr-x, so other users may list and enter the folder and run the copy.
    fs::permissions(copies.root(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    if (!fs::copy_file(binary, copy, ec)) {
      why = "cannot copy " + binary + " to " + copy.string() + ": " + ec.message();
      return {};
    }
  }
  // Every folder from the copies' folder up to, but not including, the file-system root must let
  // others pass through its execute bit; for /tmp/a/b that means b, a and tmp.
  for (fs::path dir = copies.root(); dir != dir.root_path(); dir = dir.parent_path()) {
    struct stat st {};
    // A folder that cannot be stat'ed counts as closed as well.
    if (stat(dir.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) {
      why = "nobody may not enter " + dir.string() +
            ", which holds the temporary directory: set TMPDIR to a folder others may enter";
      return {};
    }
  }
  return copy;
}

// Runs `binary`, a program of this build, with `args` (as nobody, from a copy it can reach, when
// `how` asks for it and the tests run as root).
Outcome run(const std::string& binary, const std::vector<std::string>& args, const How& how) {
  // The copy is needed only when privileges are dropped; a run that is not root is already
  // unprivileged.
  if (how.unprivileged && is_root()) {
    std::string why;
    const fs::path copy = reachable_copy(binary, why);
    if (copy.empty()) {
      // A non-fatal failure: the caller goes on with an empty Outcome, and its own expectations
      // fail.
      ADD_FAILURE() << "cannot run " << binary << " as nobody: " << why;
      return {};
    }
    return run_command(program_command(copy.string(), args), how);
  }
  return run_command(program_command(binary, args), how);
}

Outcome run(const std::string& binary, const std::vector<std::string>& args,
            const fs::path& cwd = {}) {
  // Runs as the current user, with How's second field left empty (one test sets it to "/dev/full"
  // for standard output).
  return run(binary, args, How{cwd, {}, false});
}

// Runs a shell script.
Outcome shell(const std::string& script, const fs::path& cwd = {}) {
  // Used to look for programs and to drive git and pre-commit from one script.
  return run_command({"/bin/sh", "-c", script}, How{cwd, {}, false});
}

Outcome check(const std::vector<std::string>& args, const fs::path& cwd = {}) {
  return run(ORVEL_CHECK_BINARY, args, cwd);
}

Outcome check(const std::vector<std::string>& args, const How& how) {
  return run(ORVEL_CHECK_BINARY, args, how);
}

// Every occurrence of `from` in `s` replaced by `to`.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

// Two entries, so the explanations read "2 entries"; wave2020 is cited in kDraft, oak99 is not
// defined here.
const char* const kBib = "@article{wave2020, title = {Waves}}\n@book{tide2019, title = {Tides}}\n";

// A curly apostrophe, an e-acute and two sentences on line 1; after a character outside the
// Basic Multilingual Plane, an undefined cross-reference and citations on line 2.
const char* const kDraft =
    "It\u2019s caf\u00E9. Then more.\n\U0001F600 @sec:intro @oak99 @wave2020\n";

// A project with a bibliography and three documents; paths in the output are relative to it.
void write_project(const TempTree& t) {
  // The manifest names refs.bib, so the draft's @wave2020 resolves while @oak99 stays undefined.
  t.write("orvel.toml", "[project]\nbibliography = \"refs.bib\"\n");
  t.write("refs.bib", kBib);
  t.write("ch/draft.md", kDraft);
  t.write("ch/clean.md", "Clean text.\n");
  // A name with a comma, spaces, '%', ':' and a non-ASCII letter, which every format must escape
  // in its own way.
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
  // Status 1 whenever a finding at or above the threshold is counted, and 0 when none is, whatever
  // lies below it.
  const Case cases[] = {
      {"a clean file",
       {"ch/clean.md"},
       0,
       "1 file checked, 0 errors, 0 warnings, 0 information, 0 hints\n"},
      {"findings in reading order, columns in characters",
       {"ch/draft.md"},
       1,
       "ch/draft.md:1:1: hint: multiple sentences on one line (semantic line breaks)\n"
       "ch/draft.md:1:3: information: smart punctuation '\u2019' -> \"'\"\n"
       "ch/draft.md:1:9: warning: non-ASCII U+00E9 '\u00E9'\n"
       "ch/draft.md:2:1: warning: non-ASCII U+1F600 '\U0001F600'\n"
       "ch/draft.md:2:3: warning: undefined cross-reference @sec:intro\n"
       "ch/draft.md:2:14: warning: undefined citation @oak99\n"
       "1 file checked, 0 errors, 4 warnings, 1 information, 1 hint\n"},
      {"github workflow commands, with escaped properties and message",
       {"--format", "github", "ch/draft.md", "notes, 100%: \u00E9.md"},
       1,
       "::notice file=ch/draft.md,line=1,col=1::multiple sentences on one line (semantic line "
       "breaks)\n"
       "::notice file=ch/draft.md,line=1,col=3::smart punctuation '\u2019' -> \"'\"\n"
       "::warning file=ch/draft.md,line=1,col=9::non-ASCII U+00E9 '\u00E9'\n"
       "::warning file=ch/draft.md,line=2,col=1::non-ASCII U+1F600 '\U0001F600'\n"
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
  // A Markdown file in a hidden folder at the top, one in a hidden folder lower down, and a .txt
  // file: none of them may appear in the directory case, which counts 3 files.
  t.write(".git/hidden.md", "@sec:hidden\n");
  t.write("ch/.drafts/old.md", "@sec:old\n");
  t.write("ch/readme.txt", "@sec:txt\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case runs from the tree's root, so the paths in the output are relative to it.
    const Outcome r = check(c.args, t.root());
    EXPECT_EQ(r.out, c.out);
    // Standard error is shown only when the status differs.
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
  // Only the first line of the usage text is pinned, so the rest may change without touching these
  // cases.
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
       "orvel-check: unknown format 'xml' (text, json, github or sarif)\n" + usage},
      {"missing value",
       {"ch/clean.md", "--min-severity"},
       2,
       "",
       "orvel-check: option --min-severity needs a value\n" + usage},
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
  // A lone byte E9 is not valid UTF-8, so reading the file fails; the message is matched only by
  // its start.
  t.write("latin1.md", "caf\xE9\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = check(c.args, t.root());
    EXPECT_EQ(r.status, c.status);
    // The help is compared only by its first line and by the presence of the exit statuses.
    if (c.args[0] == "--help") {
      EXPECT_THAT(r.out, StartsWith(usage));
      EXPECT_THAT(r.out, HasSubstr("Exit status"));
    } else {
      EXPECT_EQ(r.out, c.out);
    }
    // An empty expected start matches anything, so cases without one accept any standard error.
    EXPECT_THAT(r.err, StartsWith(c.err));
  }
}

// The server's command line: it serves only with --stdio, takes no file, and --version wins over
// --stdio.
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
    // The last argument tells the cases apart in a failure's trace.
    SCOPED_TRACE(c.args.back());
    const Outcome r = run(ORVEL_LSP_BINARY, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_THAT(r.err, StartsWith(c.err));
  }
  // --help prints on standard output and nothing on standard error.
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
  // Two entries in CSL-JSON; the one without a title still counts.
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
      {"the document beside the manifest: its folder is listed once",
       {{"orvel.toml", "[project]\n"}, {"one.md", "x\n"}},
       "project R (manifest R/orvel.toml)\n"
       "  no *.bib file in R\n"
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
      {"a manifest value of the wrong kind is named with its place",
       {{"orvel.toml", "[project]\n"},
        {"a/orvel.toml", "[project]\ntitle = \"T\"\nword_target = \"80000\"\n"},
        {"a/one.md", "x\n"}},
       "project R (manifest R/orvel.toml)\n"
       "  passed over R/a/orvel.toml: parsing orvel.toml: project.word_target: expected a "
       "non-negative integer, found a string (line 3, column 15)\n"
       "  no *.bib file in R\n"
       "  no *.bib file in R/a\n"
       "  citations are not checked\n"},
      {"a BibTeX entry that is never closed takes the rest of the file",
       {{"refs.bib", "@misc{a, title={A}}\n@book{b, title={Open\n@misc{c}\n"}, {"one.md", "x\n"}},
       "no project manifest for R\n"
       "  bibliography R/refs.bib: 2 entries; reading stopped at the entry on line 2, which is "
       "never closed (1 entry before it)\n"
       "  citations are checked against 2 entries\n"},
      {"a CSL-JSON file that is not JSON",
       {{"orvel.toml", "[project]\nbibliography = \"refs.json\"\n"},
        {"refs.json", "[\n  {\"id\": \"oak99\"},\n]\n"},
        {"one.md", "x\n"}},
       "project R (manifest R/orvel.toml)\n"
       "  bibliography R/refs.json is not valid JSON: line 3, column 1: syntax error while "
       "parsing value - unexpected ']'; expected '[', '{', or a literal\n"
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
    // A fresh tree for each case, so no case sees another's files.
    for (const auto& [path, content] : c.files) t.write(path, content);
    // The explanations come once per project, or once per folder without a manifest, never once
    // per file.
    const Outcome r = check({"."}, t.root());
    // The root's absolute path is replaced by R, so the expected text does not depend on where the
    // temporary tree lies.
    EXPECT_EQ(replace_all(r.err, t.root().string(), "R"), c.err);
    // Quiet means quiet.
    EXPECT_EQ(check({"--quiet", "."}, t.root()).err, "");
  }
}

TEST(Check, JsonIsWhatTheServerPublishesWithTheProjectExplained) {
  TempTree t;
  write_project(t);
  // word_target = -1 makes this manifest fail to parse, so x.md belongs to the root's project,
  // whose refs.bib defines tide2019 but not nope.
  t.write("ch/broken/orvel.toml", "[project]\nword_target = -1\n");
  t.write("ch/broken/x.md", "@tide2019 @nope\n");
  const Outcome r = check({"--format", "json", "."}, t.root());
  EXPECT_EQ(r.status, 1);
  // With JSON the explanations go into each file's "project" rather than to standard error.
  EXPECT_EQ(r.err, "");
  const Json out = Json::parse(r.out);
  // 6 warnings: four in ch/draft.md, the cross-reference in the notes file and @nope in x.md; the
  // information and the hint come from ch/draft.md alone.
  ASSERT_EQ(out["files"].size(), 4u);
  EXPECT_EQ(out["summary"], Json::parse(R"({"files": 4, "unreadable": 0, "unlisted": 0,
                                            "unwritten": 0, "error": 0, "warning": 6,
                                            "information": 1, "hint": 1})"));
  EXPECT_EQ(out["failures"], Json::array());

  // Each file's uri and diagnostics are the server's publishDiagnostics for that file opened
  // under that URI, member order included.
  Server lsp;
  lsp.handshake();
  std::vector<std::string> paths;
  for (const Json& file : out["files"]) {
    paths.push_back(file["path"]);
    // The checker's own URI and the file's text, so the server analyses exactly what the checker
    // did.
    lsp.notify("textDocument/didOpen",
               {{"textDocument",
                 {{"uri", file["uri"]},
                  {"languageId", "markdown"},
                  {"version", 1},
                  {"text", slurp(t.root() / file["path"].get<std::string>())}}}});
    // One publish per didOpen is expected; a missing one ends the test.
    const std::optional<std::string> published = lsp.next_body();
    ASSERT_TRUE(published.has_value());
    const Json params = Json::parse(*published)["params"];
    EXPECT_EQ(params.dump(),
              Json({{"uri", file["uri"]}, {"diagnostics", file["diagnostics"]}}).dump());
  }
  // Sorted by path, so ch/broken/x.md comes first.
  EXPECT_EQ(paths, (std::vector<std::string>{"ch/broken/x.md", "ch/clean.md", "ch/draft.md",
                                             "notes, 100%: \u00E9.md"}));
  // The URI is absolute and percent-encodes the spaces as %20, as well as the comma, '%', ':' and
  // the UTF-8 bytes of the e-acute.
  EXPECT_EQ(out["files"][3]["uri"],
            "file://" + t.root().string() + "/notes%2C%20100%25%3A%20%C3%A9.md");

  const std::string root = t.root().string();
  // The project of x.md: the root manifest, with the broken one passed over and named with its
  // error.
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
  // Ten characters to rewrite: two double and two single curly quotes, an en and an em dash, an
  // ellipsis, a prime, a double prime and a no-break space. The e-acute and U+201B have no ASCII
  // rewrite and stay as warnings.
  const std::string original =
      "\u201CQuoted\u201D \u2018single\u2019 a\u2013b a\u2014b wait\u2026 5\u2032 6\u2033"
      " no\u00A0break caf\u00E9 \u201B\n";
  const std::string fixed =
      "\"Quoted\" 'single' a-b a--b wait... 5' 6\" no break caf\u00E9 \u201B\n";
  const fs::path doc = t.write("doc.md", original);
  // Mode 0640, checked again after the rewrite.
  fs::permissions(doc, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Not UTF-8 as a whole because of the lone E9, though it holds a UTF-8 em dash, so it must be
  // refused whole.
  const fs::path latin1 = t.write("latin1.md", "caf\xE9 \xE2\x80\x94\n");

  // Without --fix nothing is written.
  EXPECT_EQ(check({"--quiet", "doc.md"}, t.root()).status, 1);
  // Unchanged without --fix, although it held ten fixable findings.
  EXPECT_EQ(slurp(doc), original);

  const Outcome first = check({"--fix", "doc.md"}, t.root());
  // Findings after a fix come from the rewritten text. The em dash grows to two characters and the
  // ellipsis to three, so the e-acute, the 51st character before, is the 54th after.
  EXPECT_EQ(first.out,
            "doc.md: 10 replacements\n"
            "doc.md:1:54: warning: non-ASCII U+00E9 '\u00E9'\n"
            "doc.md:1:56: warning: non-ASCII U+201B '\u201B'\n"
            "1 file checked, 0 errors, 2 warnings, 0 information, 0 hints\n");
  // Still 1, since the two warnings remain.
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(slurp(doc), fixed);
  // The mode survives the rewrite.
  EXPECT_EQ(fs::status(doc).permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // Nothing is left to replace, so no count line comes before the findings, and the text stays as
  // it was.
  const Outcome second = check({"--fix", "doc.md"}, t.root());
  EXPECT_THAT(second.out, StartsWith("doc.md:1:54: warning"));
  EXPECT_EQ(slurp(doc), fixed);

  // A file that is not UTF-8 is refused and left alone; nothing is left beside it.
  const Outcome refused = check({"--fix", "latin1.md", "doc.md"}, t.root());
  // The refusal outranks the warnings doc.md still has.
  EXPECT_EQ(refused.status, 2);
  EXPECT_THAT(refused.err, StartsWith("orvel-check: reading latin1.md: stream did not contain "
                                      "valid UTF-8"));
  EXPECT_EQ(slurp(latin1), "caf\xE9 \xE2\x80\x94\n");
  std::vector<std::string> names;
  // Only the two documents remain: no temporary file is left from the refusal or from the earlier
  // rewrites.
  for (const auto& e : fs::directory_iterator(t.root())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"doc.md", "latin1.md"}));
}

TEST(Check, AReportThatCannotBeWrittenFailsTheRun) {
  TempTree t;
  write_project(t);
  // Every format, quiet text included, writes at least a summary or a log, so each must notice
  // that standard output is full.
  const std::vector<std::vector<std::string>> cases = {
      {"ch/draft.md"},
      {"--quiet", "ch/draft.md"},
      {"--format", "json", "."},
      {"--format", "github", "."},
      {"--format", "sarif", "."},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.back() + " " + args.front());
    // Standard output goes to /dev/full, where every write fails with ENOSPC.
    const Outcome r = check(args, How{t.root(), "/dev/full", false});
    EXPECT_EQ(r.status, 2);
    // The failure is the last thing said on standard error.
    EXPECT_THAT(r.err, ::testing::EndsWith(
                           "orvel-check: writing standard output: No space left on device\n"));
  }
}

TEST(Check, TheEditorsViewOfAFileAndEachFileOnce) {
  TempTree t;
  write_project(t);
  // The UTF-8 byte order mark.
  const std::string bom = "\xEF\xBB\xBF";
  const fs::path doc = t.write("bom.md", bom + "It\u2019s caf\u00E9.\n");

  // No finding for the mark, and line 1's columns as an editor shows them.
  const std::string findings =
      "bom.md:1:3: information: smart punctuation '\u2019' -> \"'\"\n"
      "bom.md:1:9: warning: non-ASCII U+00E9 '\u00E9'\n";
  // The mark is neither a finding nor a column: the apostrophe is at column 3, as it would be
  // without the mark.
  Outcome r = check({"bom.md"}, t.root());
  EXPECT_EQ(r.out, findings + "1 file checked, 0 errors, 1 warning, 1 information, 0 hints\n");
  EXPECT_EQ(r.status, 1);
  // --fix keeps the mark.
  r = check({"--fix", "bom.md"}, t.root());
  EXPECT_EQ(r.out,
            "bom.md: 1 replacement\n"
            "bom.md:1:9: warning: non-ASCII U+00E9 '\u00E9'\n"
            "1 file checked, 0 errors, 1 warning, 0 information, 0 hints\n");
  EXPECT_EQ(slurp(doc), bom + "It's caf\u00E9.\n");

  // Named directly, through its directory and through ./: checked once, where it first appears.
  r = check({"--format", "json", "ch/clean.md", "./ch/clean.md", "ch", "ch/../ch/draft.md", "./"},
            t.root());
  const Json out = Json::parse(r.out);
  std::vector<std::string> paths;
  for (const Json& f : out["files"]) paths.push_back(f["path"]);
  // Each file is listed once, under the path it was first spelled with. The second clean.md, the
  // draft reached through ch and through ch/../ch, and the chapters again under ./ are dropped;
  // the two files first found under ./ keep that prefix.
  EXPECT_EQ(paths, (std::vector<std::string>{"ch/clean.md", "ch/draft.md", "./bom.md",
                                             "./notes, 100%: \u00E9.md"}));
  EXPECT_EQ(out["summary"]["files"], 4);
}

TEST(Check, EveryFailureInEveryFormat) {
  TempTree t;
  write_project(t);
  t.write("locked/x.md", "x\n");
  // No permission at all, and the tree is handed to nobody, so listing the folder fails even when
  // the tests run as root.
  fs::permissions(t.root() / "locked", fs::perms::none);
  give_to_nobody(t.root());
  // At --min-severity=error, clean.md adds nothing, so the output holds only the failures and the
  // summary.
  const std::vector<std::string> args = {"--min-severity=error", "missing.md", "locked",
                                         "ch/clean.md"};
  // "1 file not read" is missing.md and "1 folder not listed" is locked.
  const std::string summary = "1 file checked, 0 errors, 1 file not read, 1 folder not listed\n";
  const std::string list_failure = "cannot list locked: Permission denied";
  const std::string read_failure = "reading missing.md: No such file or directory";

  struct Case {
    std::string format;
    std::string out;  // for json, the failures and summary
  };
  // In the github and JSON output the listing failure comes first, though missing.md is named
  // first; in text format the failures go only to standard error.
  const Case cases[] = {
      {"text", summary},
      {"github", "::error file=locked::" + list_failure +
                     "\n::error file=missing.md::" + read_failure + "\n" + summary},
      {"json",
       Json({{"failures",
              {{{"kind", "list"}, {"path", "locked"}, {"reason", list_failure}},
               {{"kind", "read"}, {"path", "missing.md"}, {"reason", read_failure}}}},
             {"summary",
              {{"files", 1}, {"unreadable", 1}, {"unlisted", 1}, {"unwritten", 0}, {"error", 0}}}})
           .dump()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<std::string> full = {"--format", c.format};
    full.insert(full.end(), args.begin(), args.end());
    const Outcome got = check(full, How{t.root(), {}, true});
    // Status 2 in every format.
    EXPECT_EQ(got.status, 2);
    if (c.format == "json") {
      Json out = Json::parse(got.out);
      // The files are left out so that only the failures and the summary are compared; at this
      // threshold the summary has no warning count.
      out.erase("files");
      EXPECT_EQ(out.dump(), c.out);
    } else {
      EXPECT_EQ(got.out, c.out);
    }
    // Each failure is also said on standard error, in every format.
    EXPECT_THAT(got.err, HasSubstr("orvel-check: " + list_failure + "\n"));
    EXPECT_THAT(got.err, HasSubstr("orvel-check: " + read_failure + "\n"));
  }
  // Restored so that the tree can be removed.
  fs::permissions(t.root() / "locked", fs::perms::owner_all);
}

TEST(Check, FixLeavesWhatItMayNotWriteAndKeepsOwnerGroupAndMode) {
  const std::string original = "\u201CQuoted\u201D\n";
  const std::string fixed = "\"Quoted\"\n";
  {
    TempTree t;
    const fs::path doc = t.write("doc.md", original);
    // Read-only for everyone (0444). As root, the tree is handed to nobody and the fix runs as
    // nobody, so the writer is refused either way.
    fs::permissions(doc, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    give_to_nobody(t.root());
    const Outcome r = check({"--fix", "doc.md"}, How{t.root(), {}, true});
    EXPECT_EQ(r.status, 2);
    // The findings are still reported, on the unchanged text: the closing quote is the 8th
    // character of the quoted word.
    EXPECT_EQ(r.out,
              "doc.md:1:1: information: smart punctuation '\u201C' -> \"\"\"\n"
              "doc.md:1:8: information: smart punctuation '\u201D' -> \"\"\"\n"
              "1 file checked, 0 errors, 0 warnings, 2 information, 0 hints, 1 fix not written\n");
    EXPECT_THAT(r.err, HasSubstr("orvel-check: writing doc.md: Permission denied\n"));
    EXPECT_EQ(slurp(doc), original);
    // The folder holds only doc.md: nothing is left from the failed attempt.
    EXPECT_EQ(std::distance(fs::directory_iterator(t.root()), fs::directory_iterator()), 1);
  }
  if (!is_root()) GTEST_SKIP() << "keeping another user's ownership needs a run as root";
  TempTree t;
  const fs::path doc = t.write("doc.md", original);
  const fs::path link = t.root() / "link.md";
  // A second name for the same file, which shows whether the text is replaced or written into.
  fs::create_hard_link(doc, link);
  ASSERT_EQ(chmod(doc.c_str(), 0640), 0);
  ASSERT_EQ(chown(doc.c_str(), kNobody, kNoGroup), 0);
  // Status 0: after the fix the text holds no finding.
  EXPECT_EQ(check({"--quiet", "--fix", "doc.md"}, t.root()).status, 0);
  struct stat st {};
  ASSERT_EQ(stat(doc.c_str(), &st), 0);
  // The owner, the group and the 0640 mode carry over to the new file.
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNoGroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(slurp(doc), fixed);
  // Replaced, not written into: another hard link keeps the old text.
  EXPECT_EQ(slurp(link), original);
}

TEST(Check, ManuscriptModeChecksTheProject) {
  struct Case {
    const char* name;
    std::string manifest;  // empty: no manifest
    std::string cwd;       // relative to the tree
    int status;
    std::string out;
    std::string err;  // the start of standard error, or a part of it
  };
  const std::string usage = "usage: orvel-check [options] PATH...\n";
  // gone.md is listed but absent, so the status is 2 while the other two are still checked in the
  // manifest's order. From part/ the paths are printed relative to it. Without a files list the
  // root is searched in sorted order, and .hidden is passed over.
  const Case cases[] = {
      {"the manifest's files in their order",
       "[project]\nfiles = [\"ch2.md\", \"part/ch1.md\", \"gone.md\"]\n", "", 2,
       "ch2.md:1:1: warning: undefined cross-reference @sec:two\n"
       "part/ch1.md:1:1: warning: undefined cross-reference @sec:one\n"
       "2 files checked, 0 errors, 2 warnings, 1 file not read\n",
       "orvel-check: reading gone.md: No such file or directory\n"},
      {"from a folder inside the project", "[project]\nfiles = [\"ch2.md\", \"part/ch1.md\"]\n",
       "part", 1,
       "../ch2.md:1:1: warning: undefined cross-reference @sec:two\n"
       "../part/ch1.md:1:1: warning: undefined cross-reference @sec:one\n"
       "2 files checked, 0 errors, 2 warnings\n",
       ""},
      {"no files listed: every chapter under the root", "[project]\n", "part", 1,
       "../ch2.md:1:1: warning: undefined cross-reference @sec:two\n"
       "../extra.md:1:1: warning: undefined cross-reference @sec:extra\n"
       "../part/ch1.md:1:1: warning: undefined cross-reference @sec:one\n"
       "3 files checked, 0 errors, 3 warnings\n",
       ""},
      {"outside any project", "", "", 2, "",
       "orvel-check: no PATH given, and no orvel.toml in this folder or above it: name the "
       "files or folders to check\n" +
           usage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    if (!c.manifest.empty()) t.write("orvel.toml", c.manifest);
    t.write("ch2.md", "@sec:two\n");
    t.write("part/ch1.md", "@sec:one\n");
    t.write("extra.md", "@sec:extra\n");
    t.write(".hidden/old.md", "@sec:old\n");
    // No path is given: the project is found from the working directory, which is either the root
    // or part/.
    const Outcome r = check({"--min-severity=warning"}, t.root() / c.cwd);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // An empty expected part matches any standard error.
    EXPECT_THAT(r.err, HasSubstr(c.err));
  }
}

TEST(Check, WordCountsAndProgressTowardTheTarget) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    std::string out;
  };
  // 41,230 one-letter words, for grouping the digits and rounding the per cent.
  const std::string big = [] {
    std::string s;
    for (int i = 0; i < 41230; ++i) s += "w ";
    return s + "\n";
  }();
  // a.md counts the heading's "Title" and "One two three." but not the label or the fenced code,
  // which gives 4. b.md counts the link text but not its URL or the HTML comment: "See the docs
  // now." is also 4. 8 of 80 is 10 %, and 41,230 of 80,000 is 51.54 %, shown as 52. Without a
  // manifest there is no target line.
  const Case cases[] = {
      {"per file and in all, with the target",
       {{"orvel.toml", "[project]\nword_target = 80\n"},
        {"a.md", "# Title {#sec:t}\n\nOne two three.\n\n```\ncode here\n```\n"},
        {"b.md", "See [the docs](https://x.org/docs) <!-- not this -->now.\n"}},
       {"--stats"},
       "a.md: 4 words\nb.md: 4 words\n8 words in 2 files\n8 of 80 words, 10 %\n"
       "2 files checked, 0 errors, 0 warnings, 0 information, 0 hints\n"},
      {"grouped digits and a rounded per cent",
       {{"orvel.toml", "[project]\nword_target = 80000\n"}, {"big.md", big}},
       {"--stats", "--quiet"},
       "41,230 words in 1 file\n41,230 of 80,000 words, 52 %\n"
       "1 file checked, 0 errors, 0 warnings, 0 information, 0 hints\n"},
      {"no target outside a project",
       {{"one.md", "One word? Two.\n"}},
       {"--stats", "--min-severity=error", "one.md"},
       "one.md: 3 words\n3 words in 1 file\n1 file checked, 0 errors\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t;
    for (const auto& [path, content] : c.files) t.write(path, content);
    const Outcome r = check(c.args, t.root());
    EXPECT_EQ(r.out, c.out);
  }

  TempTree t;
  t.write("orvel.toml", "[project]\nword_target = 80\n");
  t.write("a.md", "One two.\n");
  // The JSON gives each file's words, and the run's words and target, as numbers.
  const Json out = Json::parse(check({"--format", "json", "--stats"}, t.root()).out);
  EXPECT_EQ(out["files"][0]["words"], 2);
  EXPECT_EQ(out["summary"]["words"], 2);
  EXPECT_EQ(out["summary"]["word_target"], 80);
}

TEST(Check, SarifForCodeScanning) {
  TempTree t;
  write_project(t);
  // Two files: six findings in the draft and one in the notes file, hence 7 results.
  const Outcome r = check({"--format", "sarif", "ch/draft.md", "notes, 100%: \u00E9.md"}, t.root());
  EXPECT_EQ(r.status, 1);
  const Json log = Json::parse(r.out);
  EXPECT_EQ(log["version"], "2.1.0");
  ASSERT_EQ(log["runs"].size(), 1u);
  const Json& sarif_run = log["runs"][0];
  EXPECT_EQ(sarif_run["tool"]["driver"]["name"], "orvel-check");
  EXPECT_EQ(sarif_run["tool"]["driver"]["version"], ORVEL_VERSION);
  std::vector<std::string> rules;
  for (const Json& rule : sarif_run["tool"]["driver"]["rules"]) rules.push_back(rule["id"]);
  // Only the five rules listed in every log, in their fixed order, since every finding here uses
  // one of them.
  EXPECT_EQ(rules,
            (std::vector<std::string>{"smart-punctuation", "non-ascii", "semantic-line-breaks",
                                      "undefined-cross-reference", "undefined-citation"}));
  EXPECT_EQ(sarif_run["columnKind"], "unicodeCodePoints");
  // Results follow the order of each file's shown findings, which is not the reading order of the
  // text report: index 1 is the e-acute.
  ASSERT_EQ(sarif_run["results"].size(), 7u);
  // The e-acute of line 1, in characters; the file's URI relative to the current folder.
  EXPECT_EQ(sarif_run["results"][1], Json::parse(R"({"ruleId": "non-ascii", "ruleIndex": 1,
    "level": "warning", "message": {"text": "non-ASCII U+00E9 '\u00E9'"},
    "locations": [{"physicalLocation": {"artifactLocation": {"uri": "ch/draft.md"},
      "region": {"startLine": 1, "startColumn": 9, "endLine": 1, "endColumn": 10}}}]})"));
  // Index 6 is the notes file's only finding, after the draft's six.
  EXPECT_EQ(sarif_run["results"][6]["locations"][0]["physicalLocation"]["artifactLocation"]["uri"],
            "notes%2C%20100%25%3A%20%C3%A9.md");
  EXPECT_EQ(sarif_run["invocations"][0]["executionSuccessful"], true);

  // The validator is optional; without it, the checks above still stand.
  if (!fs::exists(ORVEL_SARIF_MULTITOOL))
    GTEST_SKIP() << "no SARIF Multitool at " ORVEL_SARIF_MULTITOOL ": run scripts/install-deps";
  // The validator's own log must hold no error; a failed run (a missing file) is checked too.
  const fs::path sarif = t.write("report.sarif", r.out);
  // missing.md gives a log with a failed invocation and one notification, which is validated as
  // well.
  const fs::path failed =
      t.write("failed.sarif", check({"--format", "sarif", "missing.md"}, t.root()).out);
  for (const fs::path& input : {sarif, failed}) {
    SCOPED_TRACE(input.filename().string());
    const fs::path verdict = t.root() / "verdict.sarif";
    // A program of this machine, never emulated.
    const Outcome v = run_command({ORVEL_SARIF_MULTITOOL, "validate", input.string(), "-o",
                                   verdict.string(), "--log", "ForceOverwrite", "--quiet"},
                                  How{t.root(), {}, false});
    ASSERT_EQ(v.status, 0) << v.out << v.err;
    std::vector<std::string> errors;
    const Json verdict_log = Json::parse(slurp(verdict));
    // A result without a level is taken as a warning, so only errors fail the check.
    for (const Json& result : verdict_log["runs"][0]["results"])
      if (result.value("level", "warning") == "error") errors.push_back(result.dump());
    EXPECT_EQ(errors, std::vector<std::string>{});
  }
}

TEST(Check, PreCommitRunsTheHook) {
  if (shell("command -v pre-commit && command -v git").status != 0)
    GTEST_SKIP() << "pre-commit or git is missing: run scripts/install-deps";
  TempTree t;
  // The hook's definition comes from the source tree, in a repository of its own.
  t.write("hooks/.pre-commit-hooks.yaml", slurp(ORVEL_SOURCE_DIR "/.pre-commit-hooks.yaml"));
  t.write("book/a.md", "Caf\u00E9 here.\n");
  t.write("book/b.md", "Plain.\n");
  // A .txt file with the same e-acute, which must not reach the checker.
  t.write("book/c.txt", "caf\u00E9\n");
  // The folder of the built binary, put first on PATH by the script.
  std::string bin = fs::path(ORVEL_CHECK_BINARY).parent_path().string();
  if (!emulator().empty()) {  // the hook runs orvel-check by name: a wrapper that emulates it
    const fs::path wrapper =
        t.write("bin/orvel-check",
                "#!/bin/sh\nexec " + std::string(emulator()) + " " ORVEL_CHECK_BINARY " \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    bin = wrapper.parent_path().string();
  }
  // HOME and GIT_CONFIG_NOSYSTEM keep the user's and the system's git settings out, and
  // PRE_COMMIT_HOME keeps pre-commit's cache inside the tree.
  const std::string script =
      "set -e\n"
      "export GIT_CONFIG_NOSYSTEM=1 HOME=\"$PWD\" PRE_COMMIT_HOME=\"$PWD/cache\"\n"
      "git config --global user.name t && git config --global user.email t@example.org\n"
      "cd hooks && git init -q && git add . && git commit -qm hooks && cd ..\n"
      "cd book && git init -q && git add .\n"
      "PATH=\"" +
      bin + ":$PATH\" pre-commit try-repo ../hooks orvel-check --all-files --color never\n";
  const Outcome r = shell(script, t.root());
  // The hook fails with the checker's status 1 for the warning, and set -e ends the script with
  // it.
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("- hook id: orvel-check\n- exit code: 1\n"));
  // Only the Markdown files are handed to the checker.
  EXPECT_THAT(r.out, HasSubstr("a.md:1:4: warning: non-ASCII U+00E9 '\u00E9'\n"
                               "2 files checked, 0 errors, 1 warning, 0 information, 0 hints\n"));
}

namespace {

// Opens each file of the checker's JSON output in a server under its URI and expects the
// publish to be the file's diagnostics.
void expect_server_publishes(const Json& out, const fs::path& root) {
  Server lsp;
  lsp.handshake();
  for (const Json& file : out["files"]) {
    lsp.notify("textDocument/didOpen",
               {{"textDocument",
                 {{"uri", file["uri"]},
                  {"languageId", "markdown"},
                  {"version", 1},
                  {"text", slurp(root / file["path"].get<std::string>())}}}});
    const std::optional<std::string> published = lsp.next_body();
    ASSERT_TRUE(published.has_value());
    EXPECT_EQ(Json::parse(*published)["params"].dump(),
              Json({{"uri", file["uri"]}, {"diagnostics", file["diagnostics"]}}).dump())
        << file["path"];
  }
}

}  // namespace

TEST(Check, TheCheckTableAndSuppressionCommentsInBothPrograms) {
  // A chapter with a finding of every kind on lines 1 to 3.
  const std::string kChapter = "Caf\u00E9 \u201Cq\u201D. Two. Lines.\n@sec:none @nope\n{#sec:a}\n";
  const std::vector<std::string> kAll = {
      "ch.md:1:4: warning: non-ASCII U+00E9 '\u00E9'",
      "ch.md:1:6: information: smart punctuation '\u201C' -> \"\"\"",
      "ch.md:1:8: information: smart punctuation '\u201D' -> \"\"\"",
      "ch.md:1:1: hint: multiple sentences on one line (semantic line breaks)",
      "ch.md:2:1: warning: undefined cross-reference @sec:none",
      "ch.md:2:11: warning: undefined citation @nope",
  };
  struct Case {
    std::string name;
    std::string check;              // the [check] table's lines
    std::string text;               // what precedes the chapter
    std::vector<std::size_t> kept;  // of kAll, shifted by the lines of `text`
    std::vector<std::string> more;  // further lines, in reading order after the kept ones
    std::string note;               // a line of the explanation on standard error
  };
  const std::vector<Case> cases = {
      {"no table", "", "", {0, 1, 2, 3, 4, 5}, {}, ""},
      {"disable", "disable = [\"non-ascii\", \"undefined-citation\"]\n", "", {1, 2, 3, 4}, {}, ""},
      {"allow", "allow = [\"\u00E9\", \"\u201C\"]\n", "", {2, 3, 4, 5}, {}, ""},
      {"chapter mode said",
       "cross_references = \"chapter\"\n",
       "",
       {0, 1, 2, 3, 4, 5},
       {},
       "  cross-references are resolved within each chapter\n"},
      {"unknown rule: the key is ignored",
       "disable = [\"non-ascii\", \"nonascii\"]\n",
       "",
       {0, 1, 2, 3, 4, 5},
       {},
       "  ignored in orvel.toml: check.disable[1]: no rule is named \"nonascii\" (line 4, "
       "column 25)\n"},
      {"allow: two characters",
       "allow = [\"\u00E9\u00E9\"]\n",
       "",
       {0, 1, 2, 3, 4, 5},
       {},
       "  ignored in orvel.toml: check.allow[0]: expected one character, found "
       "\"\u00E9\u00E9\" (line 4, column 10)\n"},
      {"wrong kinds",
       "cross_references = 1\ndisable = \"non-ascii\"\n",
       "",
       {0, 1, 2, 3, 4, 5},
       {},
       "  ignored in orvel.toml: check.cross_references: expected a string, found an integer "
       "(line 4, column 20)\n"},
      {"bad mode",
       "cross_references = \"book\"\n",
       "",
       {0, 1, 2, 3, 4, 5},
       {},
       "  ignored in orvel.toml: check.cross_references: expected \"chapter\" or "
       "\"manuscript\", found \"book\" (line 4, column 20)\n"},
      {"next line, every rule", "", "<!-- orvel-disable-next-line -->\n", {4, 5}, {}, ""},
      {"next line, two rules",
       "",
       "<!--orvel-disable-next-line non-ascii, smart-punctuation-->\n",
       {3, 4, 5},
       {},
       ""},
      {"disable to the end",
       "",
       "<!-- orvel-disable undefined-cross-reference -->\n",
       {0, 1, 2, 3, 5},
       {},
       ""},
      {"disable then enable",
       "",
       "<!-- orvel-disable -->\n\u00E9\n<!-- orvel-enable non-ascii -->\n",
       {0},
       {},
       ""},
      {"unknown rule in a comment",
       "",
       "<!-- orvel-disable-next-line sembr -->\n",
       {0, 1, 2, 3, 4, 5},
       {"ch.md:1:1: information: unknown rule sembr in orvel-disable-next-line"},
       ""},
      {"no directive in a fence",
       "",
       "```\n<!-- orvel-disable -->\n```\n",
       {0, 1, 2, 3, 4, 5},
       {},
       ""},
      {"no directive in a code span", "", "`<!-- orvel-disable -->`\n", {0, 1, 2, 3, 4, 5}, {}, ""},
      {"no directive inside another comment",
       "",
       "<!-- a note: <!-- orvel-disable --> -->\n",
       {0, 1, 2, 3, 4, 5},
       {},
       ""},
      {"a comment over lines", "", "<!--\n  orvel-disable-next-line\n-->\n", {4, 5}, {}, ""},
  };
  for (const Case& c : cases) {
    TempTree t;
    t.write("orvel.toml", "[project]\nbibliography = \"refs.bib\"\n" +
                              (c.check.empty() ? "" : "[check]\n" + c.check));
    t.write("refs.bib", kBib);
    // The text before the chapter shifts its findings down by its own lines: one directive line
    // moves kAll[4] from "ch.md:2:1" to "ch.md:3:1".
    t.write("ch.md", c.text + kChapter);
    const auto lines_before =
        static_cast<std::size_t>(std::count(c.text.begin(), c.text.end(), '\n'));
    std::vector<std::string> expected = c.more;
    for (const std::size_t i : c.kept) {
      const std::string& line = kAll[i];
      // "ch.md:" is six characters, so the line number starts at index 6 and ends at the next
      // colon.
      const std::size_t colon = line.find(':', 6);
      const std::size_t number = std::stoul(line.substr(6, colon - 6)) + lines_before;
      expected.push_back(line.substr(0, 6) + std::to_string(number) + line.substr(colon));
    }
    // The findings, whatever their order (the summary line left out).
    const Outcome text = check({}, t.root());
    std::vector<std::string> found;
    std::istringstream lines(text.out);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("ch.md:")) found.push_back(line);
    // Sorted on both sides, since kAll is not in reading order.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << c.name;
    if (!c.note.empty()) {
      // The note names the manifest by its absolute path, as standard error does.
      EXPECT_THAT(text.err,
                  HasSubstr(replace_all(c.note, "orvel.toml", (t.root() / "orvel.toml").string())))
          << c.name;
    }
    const Outcome json = check({"--format", "json"}, t.root());
    // The server must publish the same diagnostics under the same table and comments.
    expect_server_publishes(Json::parse(json.out), t.root());
  }
}

TEST(Check, ManuscriptModeResolvesAcrossChaptersAsTheServerDoes) {
  TempTree t;
  fs::copy(fs::path(ORVEL_SOURCE_DIR) / "examples/manuscript", t.root(),
           fs::copy_options::recursive);
  // The example is checked first in its own mode, then again after manuscript-wide references are
  // appended to its manifest.
  const std::string chapter_mode = check({"--format", "json"}, t.root()).out;
  std::ofstream(t.root() / "orvel.toml", std::ios::app)
      << "[check]\ncross_references = \"manuscript\"\n";
  const Outcome r = check({"--format", "json"}, t.root());
  const Json out = Json::parse(r.out);
  // The example's two references to labels of other chapters resolve; the rest is as before.
  std::vector<std::string> before, after;
  const Json chapters = Json::parse(chapter_mode);
  for (const Json& file : chapters["files"])
    for (const Json& d : file["diagnostics"]) before.push_back(d["message"]);
  for (const Json& file : out["files"])
    for (const Json& d : file["diagnostics"]) after.push_back(d["message"]);
  // Once the two messages that manuscript mode resolves are removed, the earlier list must equal
  // the later one, order included.
  std::erase(before, "undefined cross-reference @sec:intro");
  std::erase(before, "undefined cross-reference @sec:scope");
  EXPECT_EQ(after, before);
  // Text mode states the mode on standard error.
  EXPECT_THAT(check({}, t.root()).err,
              HasSubstr("  cross-references are resolved across the manuscript\n"));
  expect_server_publishes(out, t.root());
}

TEST(Check, TheWritersConventionsInBothPrograms) {
  // A French chapter: its front matter names the language; its project says nothing else.
  const std::string french =
      "---\ntitle: \u00AB\u00A0Th\u00E8se\u00A0\u00BB\nlang: fr\n---\n\n"
      "L\u2019homme dit\u00A0: \u00AB\u00A0Bonjour\u00A0\u00BB et \u201Epartez\u201C.\n\n"
      "```\ncode \u201Cx\u201D \u00E9\n```\n"
      "<!-- orvel-disable-next-line smart-punctuation -->\n"
      "Encore \u201Cl\u00E0\u201D, pages 12\u201115.\n";
  TempTree t;
  t.write("orvel.toml", "[project]\ntitle = \"Th\u00E8se\"\n");
  const fs::path doc = t.write("ch.md", french);
  const Outcome before = check({}, t.root());
  EXPECT_EQ(before.out,
            "ch.md:6:30: information: smart punctuation '\u201E' -> \"\u00AB\"\n"
            "ch.md:6:37: information: smart punctuation '\u201C' -> \"\u00BB\"\n"
            "ch.md:12:22: warning: non-ASCII U+2011 '\u2011' (non-breaking hyphen)\n"
            "1 file checked, 0 errors, 1 warning, 2 information, 0 hints\n");
  expect_server_publishes(Json::parse(check({"--format", "json"}, t.root()).out), t.root());

  // --fix changes the two German quotes and no correct character.
  const Outcome fix = check({"--fix", "ch.md"}, t.root());
  EXPECT_THAT(fix.out, StartsWith("ch.md: 2 replacements\n"));
  // The fenced quotes and the ones under the comment stay; only the quotes around "partez" change.
  EXPECT_EQ(slurp(doc), replace_all(french, "\u201Epartez\u201C", "\u00ABpartez\u00BB"));

  // The same chapter without its language: the plain scan, every character.
  TempTree plain;
  // Without lang the plain scan runs: 8 warnings and 10 information.
  plain.write("ch.md", replace_all(french, "lang: fr\n", ""));
  EXPECT_THAT(check({"ch.md"}, plain.root()).out,
              HasSubstr("1 file checked, 0 errors, 8 warnings, 10 information, 0 hints\n"));

  // [check] conventions turns them on without a language: English, with its ASCII advice.
  TempTree english;
  english.write("orvel.toml", "[check]\nconventions = true\n");
  // With conventions on, the u-umlaut and the e-acute pass; the apostrophe after the name is at
  // column 7.
  english.write("ch.md", "M\u00FCller\u2019s caf\u00E9, e.g. Dr. Smith. The end.\n");
  EXPECT_EQ(check({}, english.root()).out,
            "ch.md:1:1: hint: multiple sentences on one line (semantic line breaks)\n"
            "ch.md:1:7: information: smart punctuation '\u2019' -> \"'\"\n"
            "1 file checked, 0 errors, 0 warnings, 1 information, 1 hint\n");
  english.write("orvel.toml", "[check]\nconventions = \"yes\"\n");
  const Outcome wrong = check({}, english.root());
  EXPECT_THAT(wrong.err, HasSubstr(": check.conventions: expected a boolean, found a string "
                                   "(line 2, column 15)\n"));
  EXPECT_THAT(wrong.out, HasSubstr("warning: non-ASCII U+00FC"));
}

// --fix on a full disk: the temporary file cannot be written; the chapter keeps its text, no
// temporary file is left, and the failure is said.
TEST(Check, FixOnAFullDiskLeavesTheFileWhole) {
  if (!is_root()) GTEST_SKIP() << "mounting a small file system needs a run as root";
  TempTree t;
  const fs::path disk = t.root() / "disk";
  fs::create_directory(disk);
  // A 64 KiB tmpfs, small enough to fill.
  if (std::system(
          ("mount -t tmpfs -o size=64k tmpfs '" + disk.string() + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "this machine cannot mount a tmpfs";
  // About 20 KB, so a rewritten copy cannot fit once the filler has taken the rest.
  const std::string original = "\u201CQuoted\u201D " + std::string(20'000, 'x') + "\n";
  const fs::path doc = disk / "doc.md";
  std::ofstream(doc, std::ios::binary) << original;
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    // Writes 4 KiB blocks until a write or a flush fails, that is, until the disk is full.
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  const Outcome r = check({"--fix", "doc.md"}, disk);
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("orvel-check: writing doc.md: writing the temporary file: No space "
                               "left on device\n"));
  EXPECT_THAT(r.out, HasSubstr("1 fix not written\n"));
  // The chapter keeps its original text.
  EXPECT_EQ(slurp(doc), original);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(disk)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  // Only the document and the filler remain: no temporary file was left.
  EXPECT_EQ(left, (std::vector<std::string>{"doc.md", "filler"}));
  // Unmounted so that the tree can be removed.
  EXPECT_EQ(std::system(("umount '" + disk.string() + "'").c_str()), 0);
}

// A chapter of the manuscript that cannot be read: said once, and the other chapters are
// checked; a reference to a label only the unreadable chapter holds is undefined for the checker,
// which the failure explains.
TEST(Check, AnUnreadableChapterOfTheManuscriptIsSaid) {
  TempTree t;
  t.write("orvel.toml", "[check]\ncross_references = \"manuscript\"\n");
  const fs::path locked = t.write("a.md", "# A {#sec:a}\n");
  t.write("b.md", "See @sec:a.\n");
  fs::permissions(locked, fs::perms::none);
  give_to_nobody(t.root());
  // Run as nobody, who may not read a.md.
  const Outcome r = check({"."}, How{t.root(), {}, true});
  // As root, if privileges could not be dropped, a.md is read after all and the case does not
  // apply.
  if (is_root() && r.err.find("Permission denied") == std::string::npos)
    GTEST_SKIP() << "the check could not run as another user";
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("orvel-check: reading a.md: Permission denied\n"));
  // sec:a is defined only in the unreadable a.md, so the reference in b.md is undefined; it starts
  // at column 5, after "See ".
  EXPECT_THAT(r.out, HasSubstr("b.md:1:5: warning: undefined cross-reference @sec:a\n"));
  // Restored so that the tree can be removed.
  fs::permissions(locked, fs::perms::owner_all);
}
