// The chapters of a manuscript.
#include "chapters.hpp"

#include <utility>

#include "orvel/analysis/analyze.hpp"

namespace orvel::lsp {
using namespace analysis;
namespace fs = std::filesystem;

std::optional<ChapterList> find_chapters(Manuscripts& manuscripts, const fs::path& document) {
  const project::Book book = project::discover_book(document);
  if (!book.manifest && book.toolchain == project::Toolchain::None) return std::nullopt;
  const Manuscript& manuscript = manuscripts.of(chapter_set(book), book_dialects(book));
  ChapterList out;
  out.root = manuscript.root();
  if (book.manifest) out.word_target = book.manifest->manifest.project.word_target;
  out.chapters.reserve(manuscript.chapters().size());
  for (const std::string& chapter : manuscript.chapters()) out.chapters.emplace_back(chapter);
  return out;
}

}  // namespace orvel::lsp
