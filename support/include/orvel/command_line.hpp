// What the orvel executables share on their command lines: the version and usage errors.
#pragma once

#include <string_view>

namespace orvel::cli {

// Exit status for a command line that cannot be followed.
inline constexpr int kUsageStatus = 2;

// The version of the orvel tools, "0.1.0".
[[nodiscard]] std::string_view version();

// Writes "{program} {version}" on standard output; returns 0.
int print_version(std::string_view program);

// Writes `usage` on standard output; returns 0.
int print_help(std::string_view usage);

// Writes "{program}: {problem}" and then `usage` on standard error; returns kUsageStatus.
int usage_error(std::string_view program, std::string_view problem, std::string_view usage);

}  // namespace orvel::cli
