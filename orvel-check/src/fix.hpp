// Rewriting typographic punctuation as ASCII, and replacing a file's content in place.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::check {

struct Fixed {
  std::string text;
  std::size_t replacements = 0;
};

// `text` with every character that the punctuation lint gives an ASCII spelling for replaced by
// that spelling; nothing else changes. `text` must be valid UTF-8.
[[nodiscard]] Fixed fix_punctuation(std::string_view text);

// Replaces the content of the file at `path` with `content`: written to a temporary file in the
// same directory with the same permission bits, then renamed over the original (through a
// symbolic link, its target). The reason on failure, with the original left as it was.
[[nodiscard]] std::optional<std::string> replace_file_content(const std::filesystem::path& path,
                                                              std::string_view content);

}  // namespace orvel::check
