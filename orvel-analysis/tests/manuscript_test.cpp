// The manuscript hears of every change of a chapter's file made outside the editor, whether the
// system reports it (the watch) or the file is looked at again: each change below is made
// between two refreshes, and the labels must follow.
#include "orvel/analysis/manuscript.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "orvel/platform.hpp"

namespace {

namespace fs = std::filesystem;
using orvel::analysis::Manuscript;

// A book's folder, inside a temporary folder of its own so that "../outside" is in it too.
class TempBook {
 public:
  TempBook() {
    std::string pattern = (fs::temp_directory_path() / "orvel-manuscript-XXXXXX").string();
    top_ = ::mkdtemp(pattern.data());
    fs::create_directories(top_ / "book");
  }
  ~TempBook() {
    std::error_code ec;
    fs::remove_all(top_, ec);
  }
  fs::path write(const std::string& relative, const std::string& content) const {
    const fs::path path = (*this / relative).lexically_normal();
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
  }
  fs::path operator/(const std::string& relative) const { return top_ / "book" / relative; }
  fs::path root() const { return top_ / "book"; }

 private:
  fs::path top_;
};

// Writes `content` into the file at `path` in place, and gives it back the timestamps it had, so
// that only its change time tells.
void overwrite_keeping_times(const fs::path& path, const std::string& content) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << content;
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct Change {
  const char* what;
  const char* manifest_files;  // the manifest's files, or "" for every *.md under the root
  std::function<void(const TempBook&)> before;  // the tree before the first refresh
  std::function<void(const TempBook&)> change;
  std::vector<const char*> defined;    // labels defined after the change
  std::vector<const char*> undefined;  // and labels no longer defined
};

TEST(Manuscript, FollowsEveryChangeOfTheChaptersOnDisk) {
  const auto two_chapters = [](const TempBook& t) {
    t.write("chapters/01.md", "# One {#sec:aa}\n");
    t.write("chapters/02.md", "# Two {#sec:bb}\n");
  };
  const std::vector<Change> changes = {
      {"written in place, same size and times",
       "",
       two_chapters,
       [](const TempBook& t) {
         overwrite_keeping_times(t / "chapters/01.md", "# One {#sec:zz}\n");
       },
       {"sec:zz", "sec:bb"},
       {"sec:aa"}},
      {"replaced by a rename over it",
       "",
       two_chapters,
       [](const TempBook& t) {
         t.write("chapters/.01.md.swp", "# One {#sec:new}\n");
         fs::rename(t / "chapters/.01.md.swp", t / "chapters/01.md");
       },
       {"sec:new"},
       {"sec:aa"}},
      {"a new chapter",
       "",
       two_chapters,
       [](const TempBook& t) { t.write("chapters/03.md", "{#sec:cc}\n"); },
       {"sec:cc", "sec:aa"},
       {}},
      {"a new folder with a chapter",
       "",
       two_chapters,
       [](const TempBook& t) { t.write("part2/chapters/04.md", "{#sec:dd}\n"); },
       {"sec:dd"},
       {}},
      {"a chapter removed",
       "",
       two_chapters,
       [](const TempBook& t) { fs::remove(t / "chapters/02.md"); },
       {"sec:aa"},
       {"sec:bb"}},
      {"a chapter moved out of the manuscript",
       "",
       two_chapters,
       [](const TempBook& t) { fs::rename(t / "chapters/02.md", t / "02.txt"); },
       {"sec:aa"},
       {"sec:bb"}},
      {"the target of a linked chapter",
       "",
       [&](const TempBook& t) {
         two_chapters(t);
         t.write("elsewhere/linked.txt", "{#sec:ll}\n");
         fs::create_symlink(t / "elsewhere/linked.txt", t / "chapters/05.md");
       },
       [](const TempBook& t) { t.write("elsewhere/linked.txt", "{#sec:mm}\n"); },
       {"sec:mm"},
       {"sec:ll"}},
      {"a chapter written through another of its links",
       "",
       [&](const TempBook& t) {
         two_chapters(t);
         fs::create_hard_link(t / "chapters/01.md", t / "other-name.txt");
       },
       [](const TempBook& t) {
         overwrite_keeping_times(t / "other-name.txt", "# One {#sec:hh}\n");
       },
       {"sec:hh"},
       {"sec:aa"}},
      {"a listed chapter that appears",
       "missing.md",
       [](const TempBook& t) { t.write("present.md", "{#sec:pp}\n"); },
       [](const TempBook& t) { t.write("missing.md", "{#sec:mi}\n"); },
       {"sec:mi"},
       {"sec:pp"}},
      {"a listed chapter in another folder, written",
       "../outside/x.md",
       [](const TempBook& t) { t.write("../outside/x.md", "{#sec:xa}\n"); },
       [](const TempBook& t) { overwrite_keeping_times(t / "../outside/x.md", "{#sec:xb}\n"); },
       {"sec:xb"},
       {"sec:xa"}},
  };
  // A watch with no watches left (as when the system's limit is 0): it can add nothing, so the
  // chapters are looked at as without one.
  class NoWatchesLeft final : public orvel::platform::Watch {
   public:
    bool add_folder(const fs::path&) override { return false; }
    bool add_file(const fs::path&, const orvel::platform::OpenedFile&) override { return false; }
    bool take_changes(std::vector<fs::path>&) override { return true; }
  };
  // With a watch, as the server makes one, without, as the checker runs, and with one that can
  // watch nothing.
  enum class Watched { Yes, No, NoneLeft };
  for (const Watched watched : {Watched::Yes, Watched::No, Watched::NoneLeft})
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(c.what) + (watched == Watched::Yes  ? ", watched"
                                          : watched == Watched::No ? ", not watched"
                                                                   : ", no watches left"));
      TempBook t;
      c.before(t);
      orvel::analysis::ChapterSet chapters{t.root(), {}, false};
      if (*c.manifest_files != '\0') chapters.files = {t.root() / c.manifest_files};
      Manuscript m(t.root(), watched == Watched::Yes        ? orvel::platform::make_watch()
                             : watched == Watched::NoneLeft ? std::make_unique<NoWatchesLeft>()
                                                            : nullptr);
      const auto refresh = [&] {
        m.set_chapters(chapters);
        m.refresh();
      };
      refresh();
      refresh();  // nothing changed: the labels hold
      c.change(t);
      refresh();
      for (const char* label : c.defined) EXPECT_TRUE(m.defines(label)) << label;
      for (const char* label : c.undefined) EXPECT_FALSE(m.defines(label)) << label;
    }
}

}  // namespace
