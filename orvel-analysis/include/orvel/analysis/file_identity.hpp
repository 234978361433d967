// The identity of a file that was read, to remember what was read from it: trusted to show the
// file's next change only when the file had settled before it was read.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "orvel/platform.hpp"

namespace orvel::analysis {

using platform::FileIdentity;
using platform::identify;

// Two seconds cover the coarsest file-system timestamps in use.
inline constexpr std::chrono::nanoseconds kTimestampGranularity = std::chrono::seconds(2);

// `identity`, that of a file read at `read_at_ns` (platform::wall_clock_ns(), taken before the
// file was looked at, so that an edit racing with the read falls within the window), when it can
// be trusted to show the file's next change. Nothing when the file was modified, or its status
// changed, within `granularity` of the read: a later edit in the same timestamp tick would leave
// its identity as it is (the racy-timestamp rule of version-control tools). What was read is
// then read again next time.
[[nodiscard]] std::optional<FileIdentity> settled_identity(
    const std::optional<FileIdentity>& identity, std::int64_t read_at_ns,
    std::chrono::nanoseconds granularity = kTimestampGranularity);

}  // namespace orvel::analysis
