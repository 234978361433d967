// The folder a fuzz target writes its input's files into: made once per process (in memory,
// under /dev/shm, where the system has it), emptied before each input, removed at exit.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace orvel::fuzz {

class FuzzTree {
 public:
  static FuzzTree& get() {
    static FuzzTree tree;
    return tree;
  }
  FuzzTree(const FuzzTree&) = delete;
  FuzzTree& operator=(const FuzzTree&) = delete;

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& rel) const {
    return root_ / rel;
  }
  // Removes everything in it.
  void clear() const {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec))
      std::filesystem::remove_all(it->path(), ec);
  }
  std::filesystem::path write(const std::filesystem::path& rel, std::string_view text) const {
    const std::filesystem::path p = root_ / rel;
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream(p, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    return p;
  }

 private:
  FuzzTree() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "orvel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    std::atexit([] {
      std::error_code e;
      std::filesystem::remove_all(get().root_, e);
    });
  }
  std::filesystem::path root_;
};

// Splits `data` at each line "%%" into the parts a target writes into its files, in order.
inline std::vector<std::string_view> parts(std::string_view data, std::size_t most) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < most) {
    const std::size_t cut = data.find("\n%%\n");
    if (cut == std::string_view::npos) break;
    out.push_back(data.substr(0, cut + 1));
    data.remove_prefix(cut + 4);
  }
  out.push_back(data);
  return out;
}

}  // namespace orvel::fuzz
