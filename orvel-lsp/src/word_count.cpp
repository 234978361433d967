// The word count of a chapter and of its manuscript.
#include "word_count.hpp"

#include <memory>

#include "orvel/analysis/uri.hpp"
#include "orvel/lint.hpp"

namespace orvel::lsp {
using namespace analysis;
namespace fs = std::filesystem;

std::optional<WordCount> word_count(Workspace& workspace, const DocumentParams& p) {
  const Text text = workspace.document(p.document.uri);
  if (!text) return std::nullopt;
  WordCount out;
  out.chapter = lint::count_words(*text);
  out.manuscript = out.chapter;
  if (!p.document.file_path) return out;
  const std::optional<ChapterList> manuscript = workspace.chapters_of(*p.document.file_path);
  if (!manuscript) return out;
  out.target = manuscript->word_target;
  const fs::path self = p.document.file_path->lexically_normal();
  bool counted_self = false;
  std::uint64_t total = 0;
  for (const fs::path& chapter : manuscript->chapters) {
    if (chapter == self) {
      counted_self = true;
      total += out.chapter;
      continue;
    }
    const std::shared_ptr<const std::size_t> words = workspace.chapter_memos().words.get(
        chapter, workspace.document(file_path_to_uri(chapter)),
        [](std::string_view chapter_text) { return lint::count_words(chapter_text); });
    if (words != nullptr) total += *words;
  }
  out.manuscript = counted_self ? total : total + out.chapter;
  return out;
}

}  // namespace orvel::lsp
