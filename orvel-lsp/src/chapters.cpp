// The chapters of a manuscript and their texts.
#include "chapters.hpp"

#include <memory>
#include <utility>

#include "orvel/analysis/uri.hpp"
#include "orvel/file.hpp"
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

const cite::Dialects& dialects_of(const ServerState& s, std::string_view uri) {
  static const cite::Dialects kNone;
  const auto it = s.open.find(uri);
  return it == s.open.end() ? kNone : it->second.dialects;
}

std::pair<std::string, Text> chapter_document(const ServerState& s, const std::string& path) {
  for (const auto& [uri, open] : s.open) {
    if (!open.document.file_path || open.document.file_path->lexically_normal() != path) continue;
    if (Text text = get_document(s, uri)) return {uri, std::move(text)};
    break;
  }
  return {file_path_to_uri(path), nullptr};
}

std::optional<ChapterText> chapter_text(const ServerState& s, const std::string& path) {
  auto [uri, open] = chapter_document(s, path);
  if (open) return ChapterText{std::move(uri), std::move(open), true};
  Result<std::string> text = read_text_file(path);
  if (!text) return std::nullopt;
  return ChapterText{std::move(uri), std::make_shared<const std::string>(std::move(text).value()),
                     false};
}

}  // namespace orvel::lsp
