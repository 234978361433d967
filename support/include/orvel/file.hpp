// Reading a whole file as UTF-8 text, at once or in pieces.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/error.hpp"
#include "orvel/platform.hpp"

namespace orvel {

// Reads the whole regular file at `path` (links followed) as UTF-8 text. Anything else (missing,
// unreadable, not a regular file, invalid UTF-8) is an Error "reading {path}" whose cause is the
// operating system's or the decoder's error. Special files are refused without being opened
// for reading, so a FIFO or a device can never block the caller.
[[nodiscard]] Result<std::string> read_text_file(const std::filesystem::path& path);
// The same; once the file is opened, `opened` gets what was opened (also when reading it then
// fails).
[[nodiscard]] Result<std::string> read_text_file(const std::filesystem::path& path,
                                                 std::optional<platform::OpenedFile>* opened);

// The same file's text handed to `take` in pieces as it is read (cut anywhere, even inside a
// character), so that a reader that scans as the text arrives needs no copy of the whole. The
// same errors as read_text_file; after an error, what was handed over is to be dropped. Once the
// file is opened, `opened` (when given) gets what was opened.
[[nodiscard]] std::optional<Error> read_text_file_in_pieces(
    const std::filesystem::path& path, const std::function<void(std::string_view)>& take,
    std::optional<platform::OpenedFile>* opened = nullptr);

}  // namespace orvel
