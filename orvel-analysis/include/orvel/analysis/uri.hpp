// Document URIs: the normalised form that keys the document store, and local file paths.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvel/analysis/protocol.hpp"

namespace orvel::analysis {

// The URI in normal form (scheme and host lower case, percent-encoding and dot segments
// normalised) and its local path, from one parse; nothing when the text is not an absolute URI.
// A URI with raw spaces or non-ASCII bytes, as some editors send, is read with those bytes
// percent-encoded. The local path is that of a URI whose path is hierarchical and whose host is
// empty or localhost, with percent-escapes decoded; other URIs have none.
[[nodiscard]] std::optional<DocumentUri> parse_document_uri(std::string_view text);

// The file URI of an absolute local path: "file://" and the path with every byte but the
// unreserved characters and "/" percent-encoded. The result is already in normal form, and
// parse_document_uri gives the path back.
[[nodiscard]] std::string file_path_to_uri(const std::filesystem::path& path);

}  // namespace orvel::analysis
