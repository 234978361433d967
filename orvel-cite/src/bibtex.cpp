// BibTeX reader.
#include "orvel/cite.hpp"

namespace orvel::cite {
std::vector<BibEntry> parse_bib(std::string_view) { return {}; }
}  // namespace orvel::cite
