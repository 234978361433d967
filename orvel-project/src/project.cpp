// Loading and discovering projects.
#include "orvel/project.hpp"

namespace orvel::project {
Result<Project> Project::load(const std::filesystem::path&) { return Error("unimplemented"); }
std::optional<Project> Project::discover(const std::filesystem::path&) { return std::nullopt; }
}  // namespace orvel::project
