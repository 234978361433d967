// Reading a whole file as UTF-8 text.
#pragma once

#include <filesystem>
#include <string>

#include "orvel/error.hpp"

namespace orvel {

// Reads the whole regular file at `path` (links followed) as UTF-8 text. Anything else (missing,
// unreadable, not a regular file, invalid UTF-8) is an Error "reading {path}" whose cause is the
// operating system's or the decoder's error. Special files are refused without being opened
// for reading, so a FIFO or a device can never block the caller.
[[nodiscard]] Result<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace orvel
