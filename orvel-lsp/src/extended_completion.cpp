// Completion by key, author, year or title.
#include "extended_completion.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "orvel/analysis/positions.hpp"
#include "orvel/ascii.hpp"
#include "orvel/cite.hpp"
#include "orvel/unicode.hpp"

namespace orvel::lsp {
using namespace analysis;

namespace {

constexpr std::size_t kMaxItems = 200;

bool any_starts_with(const std::vector<std::string>& words, std::string_view prefix) {
  return std::any_of(words.begin(), words.end(),
                     [&](const std::string& w) { return w.starts_with(prefix); });
}

bool key_starts_with(std::string_view key, std::string_view prefix) {
  return is_ascii(key) ? starts_with_ascii_ci(key, prefix) : to_lower(key).starts_with(prefix);
}

// "Smith and Jones, 2020" as completion shows it beside a key.
std::string byline(const cite::BibDetails& e) {
  std::string out = author_list(e);
  if (!e.year.empty()) out += out.empty() ? e.year : ", " + e.year;
  return out;
}

}  // namespace

std::optional<CompletionList> extended_completion(Workspace& workspace, const DocumentUri& document,
                                                  std::string_view text, Position position) {
  const auto offset = static_cast<std::size_t>(position_to_offset(text, position));
  std::size_t at = offset;
  while (at > 0 && cite::is_key_byte(text[at - 1])) --at;
  const cite::Dialects& dialects = dialects_of(workspace, document.uri);
  // After bookdown's "\@ref(", labels alone are offered.
  const bool labels_only = dialects.bookdown && at >= 6 && text.substr(at - 6, 6) == "\\@ref(";
  if (!labels_only && (at == 0 || text[at - 1] != '@')) return std::nullopt;
  const std::string_view typed = text.substr(at, offset - at);
  const std::string prefix = to_lower(typed);
  const Range range{offset_to_position(text, at), position};
  const DocumentBibliography b = workspace.bibliography(document);

  // Entries by rank: found by the start of the key, an author's family name, the year, or a word
  // of the title; in file order within each rank.
  enum Rank : std::uint8_t { kKey, kAuthor, kYear, kTitle, kRanks };
  std::vector<std::size_t> ranked[kRanks];
  if (b.index && !labels_only) {
    const auto& entries = b.index->entries;
    const auto& words = b.index->words;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (key_starts_with(entries[i].key, prefix)) {
        ranked[kKey].push_back(i);
      } else if (prefix.empty()) {
        continue;
      } else if (any_starts_with(words[i].authors, prefix)) {
        ranked[kAuthor].push_back(i);
      } else if (entries[i].year.starts_with(prefix)) {
        ranked[kYear].push_back(i);
      } else if (any_starts_with(words[i].title, prefix)) {
        ranked[kTitle].push_back(i);
      }
    }
  }
  std::vector<ChapterLabelName> labels;  // with no chapter: this one's
  for (const std::string& label : cite::labels(text, dialects))
    if (key_starts_with(label, prefix)) labels.push_back({label, {}});
  const Manuscript* manuscript = workspace.manuscript_of(document.uri);
  if (manuscript != nullptr && document.file_path) {
    for (ChapterLabelName& l :
         manuscript->other_labels(document.file_path->lexically_normal().string()))
      if (key_starts_with(l.label, prefix)) labels.push_back(std::move(l));
  }

  // A fair share for each kind: neither the entries nor the labels take more than half the
  // list while the other kind has candidates left for it.
  std::size_t found_entries = 0;
  for (const auto& rank : ranked) found_entries += rank.size();
  const std::size_t entry_share = std::min(
      found_entries, std::max(kMaxItems / 2, kMaxItems - std::min(kMaxItems, labels.size())));
  const std::size_t label_share = std::min(labels.size(), kMaxItems - entry_share);
  // Incomplete when candidates were left out; and whenever the bibliography was searched, since
  // an entry may be found by its author or title once more is typed, which a client filtering
  // this list by itself would never show.
  const bool searched = b.index && !labels_only && !b.index->entries.empty();
  CompletionList out{searched || found_entries + labels.size() > entry_share + label_share, {}};
  const auto item = [&](std::string_view key, std::string detail, std::string_view description,
                        bool found_by_key) {
    char sort[8];
    const auto end = std::to_chars(sort, sort + sizeof sort, 100000 + out.items.size()).ptr;
    CompletionItem& i = out.items.emplace_back();
    i.label = key;
    i.detail = std::move(detail);
    i.textEdit = {range, std::string(key)};
    i.description = description;
    i.sortText.emplace(sort, static_cast<std::size_t>(end - sort));
    // Clients filter by what was typed; an entry found by its author or title is kept by
    // beginning its filter text with exactly that.
    if (!found_by_key) i.filterText = std::string(typed) + " " + std::string(key);
  };
  std::size_t entries_given = 0;
  const auto entries = [&](Rank rank) {
    for (const std::size_t i : ranked[rank]) {
      if (entries_given == entry_share) return;
      ++entries_given;
      const cite::BibDetails& e = b.index->entries[i];
      item(e.key, byline(e), e.title, rank == kKey);
    }
  };
  // Best first: keys that begin with what was typed, labels that do, then entries found by an
  // author, the year, a word of the title.
  entries(kKey);
  for (std::size_t i = 0; i < label_share; ++i) {
    const ChapterLabelName& l = labels[i];
    item(l.label, l.chapter.empty() ? "cross-reference" : "cross-reference in " + l.chapter, {},
         true);
  }
  for (const Rank rank : {kAuthor, kYear, kTitle}) entries(rank);
  return out;
}

}  // namespace orvel::lsp
