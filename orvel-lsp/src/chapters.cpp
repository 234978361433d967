// The chapters of a manuscript and their word counts.
#include "chapters.hpp"

#include "orvel/file.hpp"
#include "orvel/lint.hpp"
#include "orvel/platform.hpp"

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

std::size_t ChapterWords::words(const fs::path& path, const Text& open) {
  if (open) return lint::count_words(*open);
  const std::int64_t read_at = platform::wall_clock_ns();
  const std::optional<FileIdentity> current = identify(path);
  Entry& entry = files_[platform::path_to_utf8(path)];
  if (current && entry.identity == current) return entry.words;
  const Result<std::string> text = read_text_file(path);
  entry.words = text ? lint::count_words(text.value()) : 0;
  entry.identity = settled_identity(identify(path), read_at);
  return entry.words;
}

}  // namespace orvel::lsp
