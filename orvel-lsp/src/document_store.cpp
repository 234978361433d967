// The document store.
#include "document_store.hpp"

namespace orvel::lsp {

void DocumentStore::put(std::string uri, std::string text) {
  const std::lock_guard lock(mutex_);
  texts_.insert_or_assign(std::move(uri), std::move(text));
}

void DocumentStore::erase(std::string_view uri) {
  const std::lock_guard lock(mutex_);
  if (const auto it = texts_.find(uri); it != texts_.end()) texts_.erase(it);
}

std::optional<std::string> DocumentStore::get(std::string_view uri) const {
  const std::lock_guard lock(mutex_);
  if (texts_.empty()) return std::nullopt;
  const auto it = texts_.find(uri);
  if (it == texts_.end()) return std::nullopt;
  return it->second;
}

}  // namespace orvel::lsp
