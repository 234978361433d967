// The document store.
#include "document_store.hpp"

namespace orvel::lsp {

void DocumentStore::put(std::string uri, Text text) {
  const std::lock_guard lock(mutex_);
  texts_.insert_or_assign(std::move(uri), std::move(text));
}

void DocumentStore::erase(std::string_view uri) {
  const std::lock_guard lock(mutex_);
  if (const auto it = texts_.find(uri); it != texts_.end()) texts_.erase(it);
}

Text DocumentStore::get(std::string_view uri) const {
  const std::lock_guard lock(mutex_);
  if (texts_.empty()) return nullptr;
  const auto it = texts_.find(uri);
  return it == texts_.end() ? nullptr : it->second;
}

std::vector<std::string> DocumentStore::uris() const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(texts_.size());
  for (const auto& [uri, text] : texts_) out.push_back(uri);
  return out;
}

}  // namespace orvel::lsp
