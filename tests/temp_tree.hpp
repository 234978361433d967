// Throwaway project trees for the end-to-end tests.
#pragma once

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace orvel::test {

class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvel-e2e-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // Writes `content` to `relative`, creating its directories.
  std::filesystem::path write(const std::string& relative, const std::string& content) const {
    const auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  // The file URI of `relative`, percent-encoded as VS Code writes it. With
  // ORVEL_TEST_WINDOWS_URIS set, as VS Code on Windows writes it for the path under Wine, whose
  // drive Z: is the root: file:///z%3A/tmp/...
  [[nodiscard]] std::string uri(const std::string& relative) const {
    const char* windows = std::getenv("ORVEL_TEST_WINDOWS_URIS");
    std::string out = windows != nullptr && *windows != '\0' ? "file:///z%3A" : "file://";
    for (const char c : (root_ / relative).string()) {
      if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/-._~", c) != nullptr) {
        out += c;
      } else {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += '%';
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 0xF];
      }
    }
    return out;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace orvel::test
