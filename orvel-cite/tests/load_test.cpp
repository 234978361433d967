// Loading bibliography files: read errors and the reader chosen by the extension.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "orvel/cite.hpp"
#include "orvel/error.hpp"

namespace orvel::cite {
namespace {

namespace fs = std::filesystem;

// Each test gets its own directory, named by process id and test name, so parallel runs do not
// share files. Any directory left from a crashed run is removed before it is created.
class LoadBibliography : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("orvel-cite-load-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the path is returned. Binary mode writes the bytes unchanged.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  fs::path dir_;
};

// load_keys agrees with load on `path`: the same error, or the keys of the same entries.
void expect_keys_agree(const fs::path& path) {
  const Result<std::vector<BibEntry>> full = load(path);
  const Result<std::vector<std::string>> keys = load_keys(path);
  // On failure both must give the same error chain, and on success the same keys in order.
  ASSERT_EQ(keys.ok(), full.ok());
  if (!full.ok()) {
    EXPECT_EQ(keys.error().chain(), full.error().chain());
    return;
  }
  std::vector<std::string> want;
  for (const BibEntry& e : full.value()) want.push_back(e.key);
  EXPECT_EQ(keys.value(), want);
}

// Read as CSL-JSON this is one entry "json"; read as BibTeX it is one entry "bib".
const std::string kEither = R"([{"id": "json", "note": "@misc{bib}"}])";
// kEither holds a valid CSL-JSON array whose note contains a BibTeX entry, so the result shows
// which reader ran.
const std::vector<BibEntry> kAsJson = {{"json", "json"}};
const std::vector<BibEntry> kAsBib = {{"bib", "bib"}};

// Only an extension of exactly ".json" in lower case picks CSL-JSON. By std::filesystem rules,
// "..json" has that extension, while ".json" and "json" have none, so they are read as BibTeX.
TEST_F(LoadBibliography, ExtensionSelectsTheReader) {
  const struct {
    std::string name;
    const std::vector<BibEntry>& entries;
  } cases[] = {
      {"refs.json", kAsJson},    {"a.b.json", kAsJson}, {"..json", kAsJson}, {"refs.JSON", kAsBib},
      {"refs.Json", kAsBib},     {"refs.bib", kAsBib},  {"refs", kAsBib},    {".json", kAsBib},
      {"refs.json.txt", kAsBib}, {"refs.", kAsBib},     {"json", kAsBib},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<std::vector<BibEntry>> got = load(write(c.name, kEither));
    ASSERT_TRUE(got.ok()) << got.error().chain();
    EXPECT_EQ(got.value(), c.entries);
    expect_keys_agree(dir_ / c.name);
  }
}

// In a .json file a byte order mark gives no entries rather than an error. The BibTeX reader skips
// it and reads the entry.
TEST_F(LoadBibliography, ByteOrderMarkBreaksJsonOnly) {
  const auto json = load(write("bom.json", "\xEF\xBB\xBF[{\"id\": \"a\"}]"));
  ASSERT_TRUE(json.ok());
  EXPECT_TRUE(json.value().empty());
  const auto bib = load(write("bom.bib", "\xEF\xBB\xBF@misc{a, title={T}}"));
  ASSERT_TRUE(bib.ok());
  EXPECT_EQ(bib.value(), (std::vector<BibEntry>{{"a", "T"}}));
  expect_keys_agree(dir_ / "bom.json");
  expect_keys_agree(dir_ / "bom.bib");
}

TEST_F(LoadBibliography, EmptyFileGivesNoEntries) {
  for (const char* name : {"empty.bib", "empty.json"}) {
    const auto got = load(write(name, ""));
    ASSERT_TRUE(got.ok()) << name;
    EXPECT_TRUE(got.value().empty()) << name;
  }
}

TEST_F(LoadBibliography, UnreadableFilesAreErrorsWithTheirPath) {
  const fs::path fifo = dir_ / "fifo.bib";
  // A FIFO opens without error yet has no readable content, so loading must reject it rather than
  // block.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path paths[] = {
      dir_ / "missing.bib",
      write("latin1.bib", "@misc{k, title={Caf\xE9}}"),
      write("latin1.json", "[{\"id\": \"caf\xE9\"}]"),
      dir_,
      // Opening a FIFO for reading would wait for a writer forever.
      fifo,
  };
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path.string());
    const auto got = load(path);
    ASSERT_FALSE(got.ok());
    // Each failure wraps a non-empty cause under the message "reading <path>". Latin-1 bytes count
    // as unreadable because they are not UTF-8.
    EXPECT_EQ(got.error().message(), "reading " + path.string());
    ASSERT_NE(got.error().cause(), nullptr);
    EXPECT_FALSE(got.error().cause()->message().empty());
    expect_keys_agree(path);
  }
}

TEST_F(LoadBibliography, KeysKeepFileOrderAndRepeats) {
  // @string is not an entry, and a repeated key is kept each time. In the JSON file the empty id
  // is kept and the numeric one dropped.
  expect_keys_agree(write("refs.bib", "@misc{b, title={T}} @string{s = {x}} @book{a} @misc{b}"));
  expect_keys_agree(write("refs.json", R"([{"id": "b"}, {"id": ""}, {"id": 1}, {"id": "b"}])"));
  const auto bib = load_keys(dir_ / "refs.bib");
  ASSERT_TRUE(bib.ok());
  EXPECT_EQ(bib.value(), (std::vector<std::string>{"b", "a", "b"}));
}

TEST_F(LoadBibliography, ExplainedReadingKeepsTheKeysAndSaysWhyTheyStop) {
  // Entry b is never closed, so it swallows "@misc{c}". The keys stay those of load_keys, and the
  // unclosed record points at b.
  const auto bib = load_keys_explained(write("refs.bib", "@misc{a}\n@misc{b, title={T}\n@misc{c}"));
  ASSERT_TRUE(bib.ok());
  EXPECT_EQ(bib.value().keys, load_keys(dir_ / "refs.bib").value());
  EXPECT_EQ(bib.value().unclosed, (UnclosedEntry{2, 1}));
  EXPECT_EQ(bib.value().json_fault, std::nullopt);

  const auto json = load_keys_explained(write("refs.json", "[{\"id\": \"a\"},]"));
  ASSERT_TRUE(json.ok());
  EXPECT_TRUE(json.value().keys.empty());
  EXPECT_EQ(json.value().unclosed, std::nullopt);
  ASSERT_TRUE(json.value().json_fault.has_value());
  // In "[{\"id\": \"a\"},]" the "]" after the trailing comma is the 14th character, which is where
  // the reader stops.
  EXPECT_EQ(json.value().json_fault->column, 14u);

  EXPECT_FALSE(load_keys_explained(dir_ / "missing.json").ok());
}

// The reader is chosen from the link's own name: the target ends in .bib, yet the JSON reading is
// expected.
TEST_F(LoadBibliography, FollowsLinksAndUsesTheLinkName) {
  const fs::path target = write("target.bib", kEither);
  const fs::path link = dir_ / "link.json";
  fs::create_symlink(target, link);
  const auto got = load(link);
  ASSERT_TRUE(got.ok()) << got.error().chain();
  EXPECT_EQ(got.value(), kAsJson);
}

}  // namespace
}  // namespace orvel::cite
