// Loading a bibliography file with the reader that its extension selects.
#include "orvel/cite.hpp"

namespace orvel::cite {
namespace {

// The text after the last full stop of the file name, unless that full stop starts the name
// (".json" has no extension) or the name is "..".
std::string extension_of(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name == "..") return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

}  // namespace

Result<std::vector<BibEntry>> load(const std::filesystem::path& path) {
  Result<std::string> text = read_text_file(path);
  if (!text) return text.error();
  if (extension_of(path) == "json") return parse_csl_json(text.value());
  return parse_bib(text.value());
}

}  // namespace orvel::cite
