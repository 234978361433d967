// Rewriting typographic punctuation as ASCII, and replacing a file's content in place.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/analysis/findings.hpp"

namespace orvel::check {

struct Fixed {
  std::string text;
  std::size_t replacements = 0;
};

// `text` with the range of each of its findings that has a replacement replaced by it; nothing
// else changes. The findings that have one come in text order.
[[nodiscard]] Fixed apply_replacements(std::string_view text,
                                       const std::vector<analysis::Finding>& findings);

// Replaces the content of the file at `path` with `content`: written to a temporary file in the
// same directory with the same owner, group and permission bits, then renamed over the original
// (through a symbolic link, its target). A file the user may not write is refused. The reason on
// failure, with the original left as it was. The new file is a file of its own: other hard links
// to the original keep the old content.
[[nodiscard]] std::optional<std::string> replace_file_content(const std::filesystem::path& path,
                                                              std::string_view content);

}  // namespace orvel::check
