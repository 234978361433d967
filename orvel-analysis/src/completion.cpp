// Completion.
#include "orvel/analysis/completion.hpp"

#include "orvel/ascii.hpp"
#include "orvel/unicode.hpp"

namespace orvel::analysis {
namespace {

constexpr std::size_t kMaxItems = 200;

// Whether the full lower-case mapping of `key` begins with `prefix` (already lower case).
// ASCII keys are compared in place; others are lower-cased whole, since a mapping such as
// U+0130 -> "i" + U+0307 changes lengths.
bool lowered_starts_with(std::string_view key, std::string_view prefix) {
  return is_ascii(key) ? starts_with_ascii_ci(key, prefix) : to_lower(key).starts_with(prefix);
}

}  // namespace

std::optional<std::vector<CompletionItem>> complete(
    std::string_view text, Position position,
    const std::function<std::vector<cite::BibEntry>()>& bibliography,
    const std::function<std::vector<ChapterLabelName>()>& other_chapters,
    const cite::Dialects& dialects) {
  const auto offset = static_cast<std::size_t>(position_to_offset(text, position));
  std::size_t at = offset;
  while (at > 0 && cite::is_key_byte(text[at - 1])) --at;
  const bool labels_only = dialects.bookdown && at >= 6 && text.substr(at - 6, 6) == "\\@ref(";
  if (!labels_only && (at == 0 || text[at - 1] != '@')) return std::nullopt;

  const std::string prefix = to_lower(text.substr(at, offset - at));
  const Range range{offset_to_position(text, at), position};
  std::vector<CompletionItem> items;
  const auto offer = [&](const std::string& key, std::string_view detail) {
    if (items.size() < kMaxItems && lowered_starts_with(key, prefix))
      items.push_back({key, std::string(detail), {range, key}, {}, {}, {}});
  };
  if (!labels_only)
    for (const cite::BibEntry& entry : bibliography()) offer(entry.key, entry.title);
  if (items.size() < kMaxItems)
    for (const std::string& label : cite::labels(text, dialects)) offer(label, "cross-reference");
  if (items.size() < kMaxItems && other_chapters) {
    for (const ChapterLabelName& l : other_chapters())
      offer(l.label, "cross-reference in " + l.chapter);
  }
  return items;
}

}  // namespace orvel::analysis
