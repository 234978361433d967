// The Windows side of the platform layer, in the Windows build (run under Wine).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "orvel/file.hpp"
#include "orvel/platform.hpp"

namespace {
namespace fs = std::filesystem;
using namespace orvel::platform;

// A scratch folder with a non-ASCII name.
class Scratch {
 public:
  // The non-ASCII name makes every path a wide-character one. Removing first means a folder left
  // behind by an earlier run cannot affect the test.
  Scratch() : dir_(fs::temp_directory_path() / path_from_utf8("orvel-Th\u00E8se")) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // The error_code overload keeps the destructor from throwing.
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Written in binary so that "\r\n" reaches the file unchanged.
  fs::path write(std::string_view name, std::string_view text) const {
    const fs::path p = dir_ / path_from_utf8(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

TEST(WindowsPlatform, WideNamesAreReadAndReplacedAtomically) {
  const Scratch s;
  const fs::path file = s.write("Kapitel \u00C4.md", "It\u2019s\r\n");
  auto text = orvel::read_text_file(file);
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(), "It\u2019s\r\n");
  // The identity before the change is compared after it: a different identity shows the file was
  // replaced rather than rewritten in place.
  const auto before = identify(file);
  ASSERT_TRUE(before);

  // Hidden stays hidden; the content is new; no temporary file is left.
  ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(replace_file_content(file, "It's\r\n"), std::nullopt);
  EXPECT_EQ(orvel::read_text_file(file).value(), "It's\r\n");
  EXPECT_NE(::GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  // Exactly one entry in the folder means no temporary file was left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(s.dir()), fs::directory_iterator()), 1);
  EXPECT_NE(identify(file), before);

  // A read-only file is refused and left as it was.
  ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  // A read-only file must produce an error that mentions "Permission denied", with its content
  // unchanged.
  const auto refused = replace_file_content(file, "changed");
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("Permission denied"), std::string::npos) << *refused;
  EXPECT_EQ(orvel::read_text_file(file).value(), "It's\r\n");
  ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);

  // Devices and folders are not regular files.
  EXPECT_FALSE(orvel::read_text_file(path_from_utf8("NUL")));
  EXPECT_FALSE(orvel::read_text_file(s.dir()));
  EXPECT_FALSE(identify(s.dir() / L"missing.bib"));
}

// Each expected floor is the length of the path's root prefix: "C:\\" is 3, and
// "\\\\server\\share\\" is 2 + 6 + 1 + 5 + 1 = 15. A server without a share, and the device and
// volume forms, have none.
TEST(WindowsPlatform, WalkFloors) {
  struct Case {
    std::string_view path;
    std::optional<std::size_t> floor;
  };
  const Case cases[] = {
      {"C:\\a\\b", 3},
      {"c:/a", 3},
      {"C:", 2},
      {"C:a", 2},
      {"\\a\\b", 1},
      {"a\\b", 0},
      {"\\\\server\\share\\a", 15},
      {"\\\\server\\share", 14},
      {"\\\\server", std::nullopt},
      {"\\\\?\\C:\\a", 7},
      {"\\\\?\\UNC\\server\\share\\a", 21},
      {"\\\\.\\pipe\\x", std::nullopt},
      {"\\\\?\\Volume{1}\\a", std::nullopt},
      {"\\\\.\\C:\\a", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(walk_floor(path_from_utf8(c.path)), c.floor);
  }
}

// A read must block while the writer is still open; the interrupt from the other thread after 100
// ms ends it with 0, and later reads stay at 0.
TEST(WindowsPlatform, InterruptFreesAWaitingReadAndEndOfInputEndsIt) {
  int fds[2];
  ASSERT_EQ(::_pipe(fds, 4096, _O_BINARY), 0);
  {
    Input in(fds[0]);
    char buf[16];
    ASSERT_EQ(::_write(fds[1], "abc", 3), 3);
    ASSERT_EQ(in.read_some(buf, sizeof buf), 3u);
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      in.interrupt();
    });
    EXPECT_EQ(in.read_some(buf, sizeof buf), 0u);  // the writer is still open
    stopper.join();
    EXPECT_EQ(in.read_some(buf, sizeof buf), 0u);
  }
  ::_close(fds[1]);
  ::_close(fds[0]);

  // Here the writer is closed before any read, so 0 means end of input rather than an interrupt.
  ASSERT_EQ(::_pipe(fds, 4096, _O_BINARY), 0);
  Input in(fds[0]);
  char buf[16];
  ::_close(fds[1]);
  EXPECT_EQ(in.read_some(buf, sizeof buf), 0u);
  ::_close(fds[0]);
}

}  // namespace
