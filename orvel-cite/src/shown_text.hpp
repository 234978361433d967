// What the details readers share: the text of a field as it is shown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvel::cite {

// The authors named of an entry; the rest are only counted.
inline constexpr std::size_t kShownAuthors = 3;

// The characters of `text` with white space folded into single spaces (none at either end) and
// the whole cut to kMaxDetailBytes; nothing else changes.
[[nodiscard]] std::string folded(std::string_view text);

// The first run of exactly four digits in `text`, or nothing.
[[nodiscard]] std::string year_in(std::string_view text);

}  // namespace orvel::cite
