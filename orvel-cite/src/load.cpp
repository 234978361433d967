// Loading a bibliography file with the reader that its extension selects.
#include "orvel/cite.hpp"
#include "orvel/error.hpp"
#include "orvel/file.hpp"

namespace orvel::cite {

std::string_view extension_of(std::string_view file_name) {
  if (file_name == "..") return {};
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return file_name.substr(dot + 1);
}

Result<std::vector<BibEntry>> load(const std::filesystem::path& path) {
  Result<std::string> text = read_text_file(path);
  if (!text) return text.error();
  if (extension_of(path.filename().native()) == "json") return parse_csl_json(text.value());
  return parse_bib(text.value());
}

}  // namespace orvel::cite
