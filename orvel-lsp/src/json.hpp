// The JSON reader for incoming messages. simdjson parses a message body in well under a
// millisecond per megabyte, validates UTF-8 and limits nesting depth without recursion.
#pragma once

#include <simdjson.h>

namespace orvel::lsp {

using JsonValue = simdjson::dom::element;
using JsonParser = simdjson::dom::parser;

}  // namespace orvel::lsp
