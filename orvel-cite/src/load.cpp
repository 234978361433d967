// Loading a bibliography file with the reader that its extension selects.
#include "orvel/bib_details.hpp"
#include "orvel/cite.hpp"
#include "orvel/error.hpp"
#include "orvel/file.hpp"
#include "orvel/platform.hpp"

namespace orvel::cite {

// Returns what follows the last dot. A name with no dot, or whose only dot comes first (".bib"),
// has no extension, and neither has "..". For example, "refs.tar.bib" gives "bib", and "refs."
// gives an empty extension.
std::string_view extension_of(std::string_view file_name) {
  if (file_name == "..") return {};
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return file_name.substr(dot + 1);
}

// True only when the caller asked for CslYaml and the extension is exactly "yaml" or "yml". The
// match is case-sensitive, so "refs.YAML" is not read as YAML.
bool reads_as_yaml(std::string_view file_name, Readers readers) {
  if (readers != Readers::CslYaml) return false;
  const std::string_view ext = extension_of(file_name);
  return ext == "yaml" || ext == "yml";
}

namespace {

// Reads the file and hands its text to `csl_json` or `bib` by the extension.
template <class T>
Result<T> read_with(const std::filesystem::path& path, T (*bib)(std::string_view),
                    T (*csl_json)(std::string_view), Opened* opened,
                    T (*csl_yaml)(std::string_view) = nullptr) {
  // The whole file is read into memory once, before any reader sees it; a failed read returns its
  // error without calling any reader.
  Result<std::string> text = read_text_file(path, opened);
  if (!text) return text.error();
  // A non-null `csl_yaml` wins over the extension, so callers pass it only after reads_as_yaml has
  // said yes.
  if (csl_yaml != nullptr) return csl_yaml(text.value());
  // The comparison is case-sensitive: "refs.JSON" falls through to the BibTeX reader.
  if (extension_of(platform::path_to_utf8(path.filename())) == "json")
    return csl_json(text.value());
  return bib(text.value());
}

}  // namespace

// Nothing is reported through `opened` here. The YAML reader is passed only when the name and
// `readers` select it.
Result<std::vector<BibEntry>> load(const std::filesystem::path& path, Readers readers) {
  const bool yaml = reads_as_yaml(platform::path_to_utf8(path.filename()), readers);
  return read_with(path, parse_bib, parse_csl_json, nullptr, yaml ? parse_csl_yaml : nullptr);
}

Result<std::vector<std::string>> load_keys(const std::filesystem::path& path, Opened* opened,
                                           Readers readers) {
  // The unary plus turns the captureless lambda into the plain function pointer that read_with
  // takes.
  if (reads_as_yaml(platform::path_to_utf8(path.filename()), readers)) {
    return read_with(
        path, parse_bib_keys, parse_csl_json_keys, opened,
        +[](std::string_view text) { return read_csl_yaml_keys(text).keys; });
  }
  if (extension_of(platform::path_to_utf8(path.filename())) == "json")
    return read_with(path, parse_bib_keys, parse_csl_json_keys, opened);
  // A BibTeX file is scanned as it is read: no copy of a large file is made.
  BibKeyParser parser;
  // Each piece goes to the parser in file order, so keys that span two pieces are still found. On
  // a failed read, the keys fed so far are dropped and only the error is returned.
  if (auto error = read_text_file_in_pieces(
          path, [&](std::string_view piece) { parser.feed(piece); }, opened))
    return std::move(*error);
  return std::move(parser).finish();
}

// YAML is read here directly, because read_csl_yaml_keys already yields a whole KeysReading.
Result<KeysReading> load_keys_explained(const std::filesystem::path& path, Opened* opened,
                                        Readers readers) {
  if (reads_as_yaml(platform::path_to_utf8(path.filename()), readers)) {
    Result<std::string> text = read_text_file(path, opened);
    if (!text) return text.error();
    return read_csl_yaml_keys(text.value());
  }
  return read_with(
      path,
      +[](std::string_view text) {
        // For BibTeX, the keys come with where an unclosed entry starts. The two remaining fields
        // stay empty.
        return KeysReading{parse_bib_keys(text), find_unclosed_bib_entry(text), std::nullopt,
                           std::nullopt};
      },
      +[](std::string_view text) {
        KeysReading out{parse_csl_json_keys(text), std::nullopt, std::nullopt, std::nullopt};
        // A malformed text gives no keys; a second parse is only needed then.
        if (out.keys.empty()) out.json_fault = find_csl_json_fault(text);
        return out;
      },
      opened);
}

// The reader is chosen the same way as in load(), but `opened` is passed through.
Result<std::vector<BibDetails>> load_details(const std::filesystem::path& path, Opened* opened,
                                             Readers readers) {
  const bool yaml = reads_as_yaml(platform::path_to_utf8(path.filename()), readers);
  return read_with(path, parse_bib_details, parse_csl_json_details, opened,
                   yaml ? parse_csl_yaml_details : nullptr);
}

}  // namespace orvel::cite
