// Protocol positions: the shared walk between byte offsets and (line, UTF-16 column), under the
// analysis's names.
#pragma once

#include "orvel/positions.hpp"

namespace orvel::analysis {

using orvel::offset_to_position;
using orvel::Position;
using orvel::position_to_offset;
using orvel::PositionCursor;

}  // namespace orvel::analysis
