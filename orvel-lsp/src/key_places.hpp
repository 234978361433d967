// The keys under the cursor and where each key is defined and used, in a chapter or across the
// manuscript: what references and rename both search.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chapters.hpp"
#include "workspace.hpp"

namespace orvel::lsp {

// A key under the cursor: of a citation or cross-reference, or of a label definition that
// spells its label (on the character before the name or in it); [start, end) is the key itself,
// and `key` the label a cross-reference names.
struct KeyAt {
  std::string key;
  std::size_t start = 0;
  std::size_t end = 0;
  bool label = false;
  bool xref = false;  // a label, or a reference to one
};
[[nodiscard]] std::optional<KeyAt> key_at(std::string_view text, std::size_t offset,
                                          const cite::Dialects& dialects);

// Where each key of `text` is defined and used, under `dialects`.
[[nodiscard]] KeyPlaces key_places(std::string_view text, const cite::Dialects& dialects);

// A document where the uses of a key are looked for.
struct Searched {
  std::string uri;
  std::shared_ptr<const KeyPlaces> places;  // never null

  [[nodiscard]] const KeyPlaces::Places* find(const std::string& key) const;
};

// Where the uses of a key are looked for: the document itself and, in manuscript mode, every
// other chapter in the manuscript's order, each remembered while its text is the same; all read
// in the document's dialects.
[[nodiscard]] std::vector<Searched> key_scope(Workspace& workspace, const DocumentUri& document,
                                              std::string_view text);

}  // namespace orvel::lsp
