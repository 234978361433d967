// The chapters of a manuscript.
#include "chapters.hpp"

#include <utility>

namespace orvel::lsp {
using namespace analysis;
namespace fs = std::filesystem;

std::optional<ChapterList> find_chapters(Manuscripts& manuscripts, const fs::path& document) {
  std::optional<project::Project> project = project::Project::discover(document);
  if (!project) return std::nullopt;
  const Manuscript& manuscript = manuscripts.of(*project);
  ChapterList out{std::move(*project), {}};
  out.chapters.reserve(manuscript.chapters().size());
  for (const std::string& chapter : manuscript.chapters()) out.chapters.emplace_back(chapter);
  return out;
}

}  // namespace orvel::lsp
