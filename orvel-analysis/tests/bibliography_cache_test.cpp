#include "orvel/analysis/bibliography_cache.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using orvel::analysis::BibliographyKeyCache;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "orvel-bib-cache-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path write(const std::string& relative, const std::string& content) const {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  fs::path operator/(const std::string& relative) const { return root_ / relative; }

 private:
  fs::path root_;
};

std::vector<std::string> keys_of(BibliographyKeyCache& cache, const fs::path& document) {
  const auto lookup = cache.lookup("doc", document);
  std::vector<std::string> keys;
  if (lookup.entries.set) keys.assign(lookup.entries.set->begin(), lookup.entries.set->end());
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Sets the modification time of `path` to `seconds` ago; its change time becomes now.
void age(const fs::path& path, int seconds) {
  timespec times[2]{};
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Past the file system's clock tick, so that the next write stamps a later change time.
void next_tick() {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST(BibliographyKeyCache, ReadsAFileAgainExactlyWhenItsIdentityChanges) {
  TempDir dir;
  const fs::path doc = dir / "ch/one.md";
  const fs::path bib = dir.write("ch/refs.bib", "@misc{aa, title={x}}\n");
  BibliographyKeyCache cache(std::chrono::nanoseconds(0));  // no read is racy

  EXPECT_EQ(keys_of(cache, doc), std::vector<std::string>{"aa"});
  EXPECT_EQ(keys_of(cache, doc), std::vector<std::string>{"aa"});
  EXPECT_EQ(cache.reads(), 1u);

  // The same size and the same modification time: the change time tells.
  struct stat before {};
  ASSERT_EQ(::stat(bib.c_str(), &before), 0);
  next_tick();
  dir.write("ch/refs.bib", "@misc{bb, title={x}}\n");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, bib.c_str(), times, 0), 0);
  EXPECT_EQ(keys_of(cache, doc), std::vector<std::string>{"bb"});
  EXPECT_EQ(cache.reads(), 2u);

  // Replaced by a rename: another inode.
  dir.write("ch/new.tmp", "@misc{cc, title={x}}\n");
  fs::rename(dir / "ch/new.tmp", bib);
  EXPECT_EQ(keys_of(cache, doc), std::vector<std::string>{"cc"});

  // Unreadable now, then deleted: the lookup finds what is there.
  ASSERT_EQ(::chmod(bib.c_str(), 0), 0);
  if (::geteuid() != 0) {
    const auto lookup = cache.lookup("doc", doc);
    ASSERT_EQ(lookup.trace.loads.size(), 1u);
    EXPECT_TRUE(lookup.trace.loads[0].error.has_value());
    EXPECT_EQ(lookup.entries.set, nullptr);
  }
  fs::remove(bib);
  EXPECT_TRUE(keys_of(cache, doc).empty());
  EXPECT_EQ(cache.size(), 0u);
}

// A file just written is read at each lookup, but parsed again only when its bytes changed: the
// same bytes, told by their hash, keep what was made of them.
TEST(BibliographyKeyCache, AFileChangedWithinTheGranularityOfItsReadIsReadAgain) {
  TempDir dir;
  const fs::path doc = dir / "one.md";
  const fs::path bib = dir.write("refs.bib", "@misc{aa, title={x}}\n");
  BibliographyKeyCache cache;  // two seconds

  EXPECT_EQ(keys_of(cache, doc), std::vector<std::string>{"aa"});
  EXPECT_EQ(keys_of(cache, doc), std::vector<std::string>{"aa"});
  EXPECT_EQ(cache.reads(), 1u);  // just written: read again, the same bytes

  // Rewritten in place at once, the same size: most often the same identity, other bytes.
  dir.write("refs.bib", "@misc{bb, title={x}}\n");
  EXPECT_EQ(keys_of(cache, doc), std::vector<std::string>{"bb"});
  EXPECT_EQ(cache.reads(), 2u);

  // Modified long ago, but its status changed just now: still racy, still the same bytes.
  age(bib, 3600);
  EXPECT_EQ(keys_of(cache, doc), std::vector<std::string>{"bb"});
  EXPECT_EQ(cache.reads(), 2u);
}

TEST(BibliographyKeyCache, HoldsOnlyTheFilesThatSomeUsersLastLookupRead) {
  TempDir dir;
  const fs::path a = dir / "a/one.md", b = dir / "b/two.md";
  dir.write("a/refs.bib", "@misc{aa, title={x}}\n");
  dir.write("b/refs.bib", "@misc{bb, title={x}}\n");
  BibliographyKeyCache cache(std::chrono::nanoseconds(0));

  (void)cache.lookup("first", a);
  (void)cache.lookup("second", b);
  EXPECT_EQ(cache.size(), 2u);
  (void)cache.lookup("first", b);  // a/refs.bib is no longer used
  EXPECT_EQ(cache.size(), 1u);
  cache.forget("first");
  EXPECT_EQ(cache.size(), 1u);
  cache.forget("second");
  EXPECT_EQ(cache.size(), 0u);
  cache.forget("never seen");
  EXPECT_EQ(cache.reads(), 2u);
}

}  // namespace
