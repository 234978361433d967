// The chapters of a manuscript and their word counts.
#include "chapters.hpp"

#include <memory>
#include <utility>

#include "orvel/analysis/uri.hpp"
#include "orvel/file.hpp"
#include "orvel/lint.hpp"
#include "orvel/platform.hpp"
#include "server.hpp"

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

Manuscript* manuscript_of(ServerState& s, std::string_view uri) {
  const auto it = s.open.find(uri);
  if (it == s.open.end() || !it->second.manuscript) return nullptr;
  return s.caches.manuscripts.find(*it->second.manuscript);
}

std::optional<ChapterText> chapter_text(const ServerState& s, const std::string& path) {
  for (const auto& [uri, open] : s.open) {
    if (!open.document.file_path || open.document.file_path->lexically_normal() != path) continue;
    if (Text text = get_document(s, uri)) return ChapterText{uri, std::move(text), true};
    break;
  }
  Result<std::string> text = read_text_file(path);
  if (!text) return std::nullopt;
  return ChapterText{file_path_to_uri(path),
                     std::make_shared<const std::string>(std::move(text).value()), false};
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
