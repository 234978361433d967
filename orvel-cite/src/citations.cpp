// Citations, cross-references and labels.
#include "orvel/cite.hpp"

namespace orvel::cite {
std::vector<CitationRef> citations(std::string_view) { return {}; }
bool is_xref(std::string_view) { return false; }
StringSet labels(std::string_view) { return {}; }
}  // namespace orvel::cite
