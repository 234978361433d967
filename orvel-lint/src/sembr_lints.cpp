// Semantic line breaks.
#include "orvel/lint.hpp"

namespace orvel::lint {
std::vector<LintFinding> sembr_lints(std::string_view) { return {}; }
}  // namespace orvel::lint
