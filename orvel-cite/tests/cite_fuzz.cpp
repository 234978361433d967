// libFuzzer entry point: every reader of the library on the same input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "orvel/cite.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const orvel::cite::CitationRef& r : orvel::cite::citations(text))
    if (r.end != r.start + 1 + r.key.size() || r.end > size) __builtin_trap();
  for (const std::string& label : orvel::cite::labels(text))
    if (!orvel::cite::is_xref(label)) __builtin_trap();
  for (const orvel::cite::BibEntry& e : orvel::cite::parse_bib(text))
    if (e.key.empty()) __builtin_trap();
  (void)orvel::cite::parse_csl_json(text);
  return 0;
}
