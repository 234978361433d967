// Go to definition: from a cross-reference to the label block that defines it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/analysis/protocol.hpp"
#include "orvel/cite.hpp"

namespace orvel::analysis {

// The range of "#label" in the first "{#label" of the text, for the cross-reference under the
// cursor (both ends of the reference inclusive); nothing otherwise.
// With dialects declared: the range of the name of the label's first definition.
[[nodiscard]] std::optional<Range> find_definition(std::string_view text, Position position,
                                                   const cite::Dialects& dialects = {});

// The label of each cross-reference under the cursor (both ends inclusive), in text order.
[[nodiscard]] std::vector<std::string> cross_references_at(std::string_view text, Position position,
                                                           const cite::Dialects& dialects = {});

// The byte offset of the first "{#label" of `text`, where go to definition finds the label, if
// there is one.
[[nodiscard]] std::optional<std::size_t> label_offset(std::string_view text,
                                                      std::string_view label);

// The range of "#label" in the first "{#label" of `text`, if there is one. With dialects
// declared: the range of the name of the label's first definition.
[[nodiscard]] std::optional<Range> label_range(std::string_view text, std::string_view label,
                                               const cite::Dialects& dialects = {});

}  // namespace orvel::analysis
