// Loading manifests and walking up to the nearest usable one, on throwaway directory trees.
#include "orvel/project.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "orvel/error.hpp"

namespace orvel::project {
namespace {
namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempTree {
 public:
  TempTree() {
    std::string pattern = (fs::temp_directory_path() / "orvel-project-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::system_error(errno, std::generic_category());
    root_ = pattern;
  }
  ~TempTree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  [[nodiscard]] const fs::path& root() const { return root_; }
  [[nodiscard]] fs::path operator/(const fs::path& rel) const { return root_ / rel; }

  fs::path dir(const fs::path& rel) const {
    fs::create_directories(root_ / rel);
    return root_ / rel;
  }
  fs::path file(const fs::path& rel, std::string_view text) const {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << text;
    return root_ / rel;
  }

 private:
  fs::path root_;
};

// Runs the test body in another directory and comes back whatever happens.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
  }
  ~InDirectory() {
    std::error_code ec;
    fs::current_path(previous_, ec);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path previous_;
};

std::string title_of(const Project& p) {
  return p.manifest.project.title.value_or("<none>");
}

TEST(ProjectLoad, ReadsManifestAndTakesRootLexically) {
  TempTree t;
  t.file("b/orvel.toml", "[project]\ntitle = \"Tides\"\nfiles = [\"a.md\"]\n");
  const Result<Project> p = Project::load(t / "b/orvel.toml");
  ASSERT_TRUE(p.ok()) << p.error().chain();
  EXPECT_EQ(p.value().root, t / "b");
  EXPECT_EQ(p.value().manifest.project.title, "Tides");
  EXPECT_EQ(p.value().manifest.project.files, std::vector<std::string>{"a.md"});

  InDirectory in(t.root());
  const Result<Project> bare = Project::load("b/orvel.toml");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare.value().root, fs::path("b"));
  InDirectory deeper(t / "b");
  const Result<Project> here = Project::load("orvel.toml");
  ASSERT_TRUE(here.ok());
  EXPECT_EQ(here.value().root, fs::path("."));
}

TEST(ProjectLoad, EmptyManifestHasEveryFieldAbsent) {
  TempTree t;
  t.file("orvel.toml", "");
  const Result<Project> p = Project::load(t / "orvel.toml");
  ASSERT_TRUE(p.ok()) << p.error().chain();
  EXPECT_EQ(p.value().manifest, Manifest{});
  EXPECT_TRUE(p.value().manifest.project.files.empty());
}

TEST(ProjectLoad, ErrorsCarryContextAndCause) {
  TempTree t;
  t.dir("dir/orvel.toml");
  t.file("latin1/orvel.toml", "[project]\ntitle = \"Caf\xE9\"\n");
  t.file("negative/orvel.toml", "[project]\nword_target = -1\n");
  t.file("syntax/orvel.toml", "[project\n");
  ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);

  struct Case {
    std::string_view name;
    fs::path path;
    std::string message;
    std::string_view cause_has;
  };
  const Case cases[] = {
      {"missing", t / "none/orvel.toml", "reading " + (t / "none/orvel.toml").string(),
       "No such file"},
      {"directory", t / "dir/orvel.toml", "reading " + (t / "dir/orvel.toml").string(), ""},
      {"FIFO", t / "fifo", "reading " + (t / "fifo").string(), ""},
      {"not UTF-8", t / "latin1/orvel.toml", "reading " + (t / "latin1/orvel.toml").string(),
       "UTF-8"},
      {"wrong type", t / "negative/orvel.toml", "parsing orvel.toml", "word_target"},
      {"syntax error", t / "syntax/orvel.toml", "parsing orvel.toml", "line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<Project> p = Project::load(c.path);
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error().message(), c.message);
    ASSERT_NE(p.error().cause(), nullptr);
    EXPECT_FALSE(p.error().cause()->message().empty());
    EXPECT_NE(p.error().cause()->message().find(c.cause_has), std::string::npos)
        << p.error().chain();
  }
}

TEST(ProjectDiscover, NearestUsableManifestWins) {
  TempTree t;
  t.file("b/orvel.toml", "[project]\ntitle = \"outer\"\n");
  t.file("b/ch/orvel.toml", "[project]\ntitle = \"inner\"\n");
  t.file("b/ch/doc.md", "# Doc\n");
  t.dir("b/ch/sub");
  t.dir("b/ch/sub/orvel.toml");  // a directory, not a manifest

  struct Case {
    std::string_view name;
    fs::path path;
    fs::path root;
  };
  const Case cases[] = {
      {"document file", t / "b/ch/doc.md", t / "b/ch"},
      {"missing file is taken as a file", t / "b/ch/new.md", t / "b/ch"},
      {"the manifest itself", t / "b/ch/orvel.toml", t / "b/ch"},
      {"existing directory", t / "b/ch", t / "b/ch"},
      {"directory named orvel.toml is passed over", t / "b/ch/sub/doc.md", t / "b/ch"},
      {"path through a missing directory", t / "b/ch/gone/deeper/doc.md", t / "b/ch"},
      {"outer document", t / "b/doc.md", t / "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Project> p = Project::discover(c.path);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->root, c.root);
  }

  // Nothing is cached: an edit shows at the next call, and a broken nearest manifest falls back.
  t.file("b/ch/orvel.toml", "[project]\ntitle = \"edited\"\n");
  EXPECT_EQ(title_of(Project::discover(t / "b/ch/doc.md").value()), "edited");
  t.file("b/ch/orvel.toml", "[project]\nword_target = -1\n");
  const std::optional<Project> fallback = Project::discover(t / "b/ch/doc.md");
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(fallback->root, t / "b");
  EXPECT_EQ(title_of(*fallback), "outer");
}

TEST(ProjectDiscover, UnusableManifestsFallBackToParent) {
  TempTree t;
  t.file("orvel.toml", "[project]\ntitle = \"top\"\n");
  t.file("latin1/orvel.toml", "[project]\ntitle = \"Caf\xE9\"\n");
  t.file("syntax/orvel.toml", "title = \n");
  t.file("unreadable/orvel.toml", "[project]\ntitle = \"secret\"\n");
  fs::permissions(t / "unreadable/orvel.toml", fs::perms::none);
  t.dir("fifo");
  ASSERT_EQ(::mkfifo((t / "fifo/orvel.toml").c_str(), 0600), 0);

  // Privileged users read the file regardless of its mode; then that case proves nothing.
  const bool can_refuse = ::access((t / "unreadable/orvel.toml").c_str(), R_OK) != 0;
  for (const char* dir : {"latin1", "syntax", "unreadable"}) {
    SCOPED_TRACE(dir);
    if (std::string_view(dir) == "unreadable" && !can_refuse) continue;
    const std::optional<Project> p = Project::discover(t / dir / "doc.md");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->root, t.root());
  }

  // A FIFO must be refused, not opened and waited on: run the walk aside so a regression fails
  // here instead of hanging the suite.
  const fs::path fifo = t / "fifo/orvel.toml";
  auto walk = std::async(std::launch::async, [&] { return Project::discover(t / "fifo/doc.md"); });
  if (walk.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the stuck open return
    if (fd >= 0) ::close(fd);
    FAIL() << "discover blocked on a FIFO named orvel.toml";
  }
  const std::optional<Project> p = walk.get();
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->root, t.root());
}

TEST(ProjectDiscover, ReportsWhatItPassedOver) {
  TempTree t;
  t.file("orvel.toml", "[project]\ntitle = \"top\"\n");
  t.file("a/orvel.toml", "[project]\ntitle = \"Caf\xE9\"\n");
  t.file("a/b/orvel.toml", "[project]\n\ntitle = = 1\n");
  t.file("a/b/c/orvel.toml", "[project]\nword_target = -1\n");
  t.dir("a/b/c/d/orvel.toml");

  std::vector<PassedOver> passed;
  const std::optional<Project> p = Project::discover(t / "a/b/c/d/doc.md", &passed);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->root, t.root());

  std::vector<fs::path> manifests;
  std::vector<std::string> errors;
  for (const PassedOver& o : passed) {
    manifests.push_back(o.manifest);
    errors.push_back(o.error.chain());
  }
  EXPECT_EQ(manifests, (std::vector<fs::path>{t / "a/b/c/d/orvel.toml", t / "a/b/c/orvel.toml",
                                              t / "a/b/orvel.toml", t / "a/orvel.toml"}));
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_THAT(errors[0], ::testing::HasSubstr("not a regular file"));
  EXPECT_THAT(errors[1], ::testing::StartsWith("parsing orvel.toml: project.word_target"));
  // A syntax error names where it is.
  EXPECT_THAT(errors[2], ::testing::StartsWith("parsing orvel.toml: "));
  EXPECT_THAT(errors[2], ::testing::HasSubstr("(line 3, column "));
  EXPECT_THAT(errors[3], ::testing::HasSubstr("UTF-8"));

  // The nearest usable manifest ends the walk before anything above it is looked at.
  passed.clear();
  ASSERT_TRUE(Project::discover(t / "doc.md", &passed).has_value());
  EXPECT_TRUE(passed.empty());
}

// Each step of the walk must cost the component it removes, not the whole path: at this depth
// a walk that copies the path at every step takes minutes.
TEST(ProjectDiscover, VeryDeepPathIsWalkedInLinearTime) {
  TempTree t;
  t.file("orvel.toml", "[project]\ntitle = \"top\"\n");
  std::string deep = t.root().string();
  for (int i = 0; i < (1 << 16); ++i) deep += "/d";
  deep += "/doc.md";
  const std::optional<Project> p = Project::discover(deep);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->root, t.root());
}

TEST(ProjectDiscover, WalkIsLexicalThroughLinks) {
  TempTree t;
  t.file("orvel.toml", "[project]\ntitle = \"top\"\n");
  t.file("real/orvel.toml", "[project]\ntitle = \"real\"\n");
  t.dir("real/ch");
  fs::create_directory_symlink(t / "real/ch", t / "link");
  // The link counts as a directory, but its parent is the link's parent, not real/.
  const std::optional<Project> p = Project::discover(t / "link");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->root, t.root());
  EXPECT_EQ(title_of(*p), "top");
}

TEST(ProjectDiscover, RelativePathStopsAtCurrentDirectory) {
  TempTree t;
  t.file("orvel.toml", "[project]\ntitle = \"above\"\n");
  t.file("cwd/a/orvel.toml", "[project]\ntitle = \"a\"\n");
  t.dir("cwd/x/y");
  InDirectory in(t / "cwd");

  // Neither cwd nor its subdirectories hold a usable manifest on these walks, and the one above
  // the current directory must never be reached.
  EXPECT_FALSE(Project::discover("x/doc.md").has_value());
  EXPECT_FALSE(Project::discover("x/y/doc.md").has_value());
  EXPECT_FALSE(Project::discover("x").has_value());
  EXPECT_FALSE(Project::discover("doc.md").has_value());
  EXPECT_FALSE(Project::discover("").has_value());

  const std::optional<Project> a = Project::discover("a/doc.md");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->root, fs::path("a"));

  t.file("cwd/orvel.toml", "[project]\ntitle = \"cwd\"\n");
  for (const char* path : {"x/y/doc.md", "doc.md", "."}) {
    SCOPED_TRACE(path);
    const std::optional<Project> p = Project::discover(path);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(title_of(*p), "cwd");
  }
  EXPECT_EQ(Project::discover("doc.md")->root, fs::path("."));
  EXPECT_FALSE(Project::discover("").has_value());
}

TEST(ProjectDiscover, WalkEndsWithoutManifest) {
  TempTree t;
  t.dir("a/b");
  // Whatever lies above the temporary directory is not ours; only require that the walk ends
  // and finds nothing inside the tree.
  const std::optional<Project> p = Project::discover(t / "a/b/doc.md");
  if (p) {
    EXPECT_NE(p->root, t / "a/b");
    EXPECT_NE(p->root, t / "a");
    EXPECT_NE(p->root, t.root());
  }
  (void)Project::discover("/");
}

TEST(ProjectDiscover, PathWithNulIsNeverCutShort) {
  TempTree t;
  t.file("orvel.toml", "[project]\ntitle = \"top\"\n");
  t.file("d/orvel.toml", "[project]\ntitle = \"d\"\n");
  // Cut at the NUL, every candidate on the way up from here would be the top manifest itself,
  // and it would load with a root that names nothing.
  const fs::path through_nul = t.root().string() + std::string("/orvel.toml\0/x/doc.md", 21);
  const std::optional<Project> p = Project::discover(through_nul);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->root, t.root());
  const fs::path nul_file = t.root().string() + std::string("/d/do\0c.md", 10);
  ASSERT_TRUE(Project::discover(nul_file).has_value());
  EXPECT_EQ(Project::discover(nul_file)->root, t / "d");
}

}  // namespace
}  // namespace orvel::project
