// The chapters' texts as the features read them.
#include "workspace.hpp"

#include <memory>
#include <utility>

#include "orvel/file.hpp"

namespace orvel::lsp {

const cite::Dialects& dialects_of(const Workspace& workspace, std::string_view uri) {
  static const cite::Dialects kNone;
  const OpenDocument* open = workspace.open_document(uri);
  return open == nullptr ? kNone : open->dialects;
}

std::optional<ChapterText> chapter_text(const Workspace& workspace, const std::string& path) {
  auto [uri, open] = workspace.chapter_document(path);
  if (open) return ChapterText{std::move(uri), std::move(open), true};
  Result<std::string> text = read_text_file(path);
  if (!text) return std::nullopt;
  return ChapterText{std::move(uri), std::make_shared<const std::string>(std::move(text).value()),
                     false};
}

}  // namespace orvel::lsp
