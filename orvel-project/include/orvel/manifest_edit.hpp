// Edits of a manifest's text that keep the rest of it as the writer wrote it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::project {

// Text to insert at a byte offset of a manifest.
struct ManifestInsertion {
  std::size_t at = 0;
  std::string text;

  friend bool operator==(const ManifestInsertion&, const ManifestInsertion&) = default;
};

// The insertion that adds `character` to `[check] allow`: after the array's last entry when
// there is one; as a key just below the table's header when the table has none; as a new table
// at the end when there is no table. Nothing when the text is no TOML, or `allow` is there but
// not an array of strings, or the table has no header of its own to write below.
[[nodiscard]] std::optional<ManifestInsertion> allow_character(std::string_view manifest,
                                                               char32_t character);

}  // namespace orvel::project
