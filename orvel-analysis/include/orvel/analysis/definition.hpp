// Go to definition: from a cross-reference to the label block that defines it.
#pragma once

#include <optional>
#include <string_view>

#include "orvel/analysis/protocol.hpp"

namespace orvel::analysis {

// The range of "#label" in the first "{#label" of the text, for the cross-reference under the
// cursor (both ends of the reference inclusive); nothing otherwise.
[[nodiscard]] std::optional<Range> find_definition(std::string_view text, Position position);

}  // namespace orvel::analysis
