// The CSL-JSON readers' one way of parsing a document.
#pragma once

#include <simdjson.h>

#include <string_view>

namespace orvel::cite {

// Parses `text` into `root` as the CSL-JSON readers accept it (no byte order mark, nesting
// below 128 levels); anything but SUCCESS makes the text malformed.
simdjson::error_code parse_csl_document(simdjson::dom::parser& parser, std::string_view text,
                                        simdjson::dom::element& root);

}  // namespace orvel::cite
