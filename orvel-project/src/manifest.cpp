// orvel.toml text to Manifest.
#include "orvel/project.hpp"

namespace orvel::project {
Result<Manifest> parse_manifest(std::string_view) { return Manifest{}; }
}  // namespace orvel::project
