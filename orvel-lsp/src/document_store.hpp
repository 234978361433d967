// The texts of the documents the editor has open, keyed by normalised URI.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "orvel/support.hpp"

namespace orvel::lsp {

// One lock guards the map, held for a single insert, removal or copy and never across
// anything else.
class DocumentStore {
 public:
  void put(std::string uri, std::string text);
  void erase(std::string_view uri);
  // A copy of the stored text.
  [[nodiscard]] std::optional<std::string> get(std::string_view uri) const;

 private:
  mutable std::mutex mutex_;
  StringMap<std::string> texts_;
};

}  // namespace orvel::lsp
