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
  return 0;
}
