// libFuzzer entry point: every reader of the library on the same input.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "orvel/cite.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const orvel::cite::CitationRef& r : orvel::cite::citations(text))
    if (r.end != r.start + 1 + r.key.size() || r.end > size) __builtin_trap();
  for (const std::string& label : orvel::cite::labels(text))
    if (!orvel::cite::is_xref(label)) __builtin_trap();
  for (const orvel::cite::BibEntry& e : orvel::cite::parse_bib(text))
    if (e.key.empty()) __builtin_trap();
  if (const auto unclosed = orvel::cite::find_unclosed_bib_entry(text))
    if (unclosed->entries_before > orvel::cite::parse_bib(text).size()) __builtin_trap();
  const std::vector<orvel::cite::BibEntry> items = orvel::cite::parse_csl_json(text);
  if (orvel::cite::find_csl_json_fault(text) && !items.empty()) __builtin_trap();
  // CSL-YAML: the keys-only reading gives the keys of the whole reading, and says why it gives
  // none for a text that is not YAML.
  const std::vector<orvel::cite::BibEntry> yaml_items = orvel::cite::parse_csl_yaml(text);
  const orvel::cite::KeysReading yaml_keys = orvel::cite::read_csl_yaml_keys(text);
  if (yaml_keys.keys.size() != yaml_items.size()) __builtin_trap();
  for (std::size_t i = 0; i < yaml_items.size(); ++i)
    if (yaml_items[i].key.empty() || yaml_items[i].key != yaml_keys.keys[i]) __builtin_trap();
  if (yaml_keys.yaml_fault && (!yaml_items.empty() || yaml_keys.yaml_fault->empty()))
    __builtin_trap();
  return 0;
}
