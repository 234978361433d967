// Markdown parsers and heading outline.
#include "orvel/md.hpp"

namespace orvel::md {
Md::Md() = default;
Md::~Md() = default;
Md::Md(Md&&) noexcept = default;
Md& Md::operator=(Md&&) noexcept = default;
std::vector<OutlineEntry> Md::outline(std::string_view) { return {}; }
}  // namespace orvel::md
