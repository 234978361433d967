// Loading a bibliography file.
#include "orvel/cite.hpp"

namespace orvel::cite {
Result<std::vector<BibEntry>> load(const std::filesystem::path& path) {
  auto text = read_text_file(path);
  if (!text) return text.error();
  return parse_bib(text.value());
}
}  // namespace orvel::cite
