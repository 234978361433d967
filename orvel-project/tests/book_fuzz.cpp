// libFuzzer entry point: a project's files, cut from one input at lines "%%" (a chapter, then
// orvel.toml, _quarto.yml, _bookdown.yml, the index chapter, metadata.yaml, a defaults file and
// one more YAML file), written into a folder and read as the chapter's book.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_tree.hpp"
#include "orvel/book.hpp"
#include "orvel/project.hpp"
#include "orvel/utf8.hpp"
#include "orvel/yaml.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvel::project;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr const char* kFiles[] = {"book/chapters/a.md",    "book/orvel.toml", "book/_quarto.yml",
                                  "book/_bookdown.yml",    "book/index.qmd",  "book/metadata.yaml",
                                  "book/pandoc/book.yaml", "book/extra.yaml"};

// What two readings of the same files must agree on.
void check_same(const Book& a, const Book& b) {
  check(a.toolchain == b.toolchain && a.root == b.root && a.sources == b.sources);
  check(a.chapters == b.chapters && a.bibliographies == b.bibliographies);
  check(a.lang == b.lang && a.lang_from == b.lang_from && a.crossref_kinds == b.crossref_kinds);
  check(a.problems == b.problems);
}

void check_book(const Book& b) {
  for (std::size_t i = 0; i < b.chapters.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) check(b.chapters[i] != b.chapters[j]);
  for (std::size_t i = 0; i < b.bibliographies.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) check(b.bibliographies[i].path != b.bibliographies[j].path);
  for (const std::string& p : b.problems) check(!p.empty());
  check(b.lang.has_value() == b.lang_from.has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> parts = orvel::fuzz::parts(input, std::size(kFiles));

  // The readers on the texts alone.
  if (parts.size() > 1) {
    const orvel::Result<Manifest> m = parse_manifest(parts[1]);
    if (!m) check(!m.error().message().empty());
  }
  for (const std::string_view text : parts) {
    const orvel::Result<orvel::yaml::Value> v = orvel::yaml::parse(text);
    if (!v) check(v.error().message().starts_with("YAML: "));
  }
  if (const auto fm = orvel::yaml::front_matter(parts[0])) {
    check(fm->data() >= parts[0].data() &&
          fm->data() + fm->size() <= parts[0].data() + parts[0].size());
  }

  // The same files on disk, read as the chapter's book: from the file, and from the editor's
  // text of it (the same), which must agree.
  const orvel::fuzz::FuzzTree& tree = orvel::fuzz::FuzzTree::get();
  tree.clear();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    tree.write(kFiles[i], parts[i]);
    if (i == 4) tree.write("book/index.Rmd", parts[i]);
  }
  const fs::path chapter = tree / kFiles[0];
  const Book from_file = discover_book(chapter);
  check_book(from_file);
  // An editor's text is UTF-8; a file that is not is read as having no front matter.
  if (orvel::utf8::valid(parts[0])) check_same(from_file, discover_book(chapter, parts[0]));
  check_book(discover_book(tree / "book"));
  std::vector<Unlisted> unlisted;
  for (const fs::path& p : book_files(tree / "book", unlisted))
    check(is_chapter_name(p.filename().string()));
  return 0;
}
