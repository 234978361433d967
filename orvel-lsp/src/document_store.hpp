// The texts of the documents the editor has open, keyed by normalised URI.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/hash.hpp"

namespace orvel::lsp {

// A document text. Texts are never modified once made, so a shared one is as good as a copy:
// a later change stores a new text and leaves every holder of the old one untouched, and a
// large manuscript is not duplicated for each reader.
using Text = std::shared_ptr<const std::string>;

// One lock guards the map, held for a single insert, removal or lookup and never across
// anything else.
class DocumentStore {
 public:
  void put(std::string uri, Text text);
  void erase(std::string_view uri);
  // The stored text, or null.
  [[nodiscard]] Text get(std::string_view uri) const;
  // The URIs of every stored text.
  [[nodiscard]] std::vector<std::string> uris() const;

 private:
  mutable std::mutex mutex_;
  StringMap<Text> texts_;
};

}  // namespace orvel::lsp
