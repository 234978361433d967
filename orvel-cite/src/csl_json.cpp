// CSL-JSON reader.
#include "orvel/cite.hpp"

namespace orvel::cite {
std::vector<BibEntry> parse_csl_json(std::string_view) { return {}; }
}  // namespace orvel::cite
