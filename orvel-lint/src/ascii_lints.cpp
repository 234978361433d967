// Non-ASCII and typographic characters.
#include "orvel/lint.hpp"

namespace orvel::lint {
std::vector<LintFinding> ascii_lints(std::string_view) { return {}; }
}  // namespace orvel::lint
