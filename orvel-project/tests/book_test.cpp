// A chapter's project as its toolchain declares it: chapters in the book's order, and which
// declaration wins.
#include "orvel/book.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace orvel::project {
namespace {
namespace fs = std::filesystem;

class Tree {
 public:
  Tree() {
    std::string pattern = (fs::temp_directory_path() / "orvel-book-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::system_error(errno, std::generic_category());
    root_ = pattern;
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  fs::path file(const fs::path& rel, std::string_view text) const {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << text;
    return root_ / rel;
  }
  [[nodiscard]] fs::path operator/(const fs::path& rel) const { return root_ / rel; }

 private:
  fs::path root_;
};

std::vector<fs::path> paths(const std::vector<DeclaredBibliography>& bibliographies) {
  std::vector<fs::path> out;
  for (const DeclaredBibliography& b : bibliographies) out.push_back(b.path);
  return out;
}

TEST(Book, QuartoChaptersPartsAndAppendicesInOrder) {
  Tree t;
  t.file(
      "_quarto.yml",
      "book:\n  chapters:\n    - index.qmd\n    - part: part1.qmd\n      chapters:\n"
      "        - a.qmd\n        - href: b.qmd\n    - part: Titled part\n      chapters: [c.qmd]\n"
      "  appendices: [z.qmd, notes.txt]\ncrossref:\n  custom:\n    - kind: float\n"
      "      key: vid\n      reference-prefix: Video\n");
  const Book b = discover_book(t / "a.qmd");
  EXPECT_EQ(b.toolchain, Toolchain::Quarto);
  EXPECT_EQ(b.root, (t / "a.qmd").parent_path());
  EXPECT_EQ(b.chapters, (std::vector<fs::path>{t / "index.qmd", t / "part1.qmd", t / "a.qmd",
                                               t / "b.qmd", t / "c.qmd", t / "z.qmd"}));
  EXPECT_EQ(b.crossref_kinds, std::vector<std::string>{"vid"});
}

// The chapter's own front matter, then the book's first chapter, then the project file, then
// the metadata file; orvel.toml's keys above them all, but for the language of a chapter whose
// own front matter names one.
TEST(Book, PrecedenceOfDeclarations) {
  Tree t;
  t.file("book/_quarto.yml", "bibliography: quarto.bib\nlang: en\n");
  t.file("book/index.qmd", "---\nbibliography: [index.bib, quarto.bib]\nlang: de\n---\n");
  t.file("book/ch/metadata.yaml", "bibliography: meta.bib\nlang: it\n");
  const fs::path chapter = t.file("book/ch/one.qmd", "---\nbibliography: own.bib\n---\n");

  Book b = discover_book(chapter);
  EXPECT_EQ(paths(b.bibliographies),
            (std::vector<fs::path>{t / "book/ch/own.bib", t / "book/index.bib",
                                   t / "book/quarto.bib", t / "book/ch/meta.bib"}));
  EXPECT_FALSE(b.bibliographies_from_manifest);
  EXPECT_EQ(b.lang, "de");
  EXPECT_EQ(b.lang_from, t / "book/index.qmd");

  // The editor's text, not the file, is the chapter's front matter.
  b = discover_book(chapter, "---\nlang: fr\n---\n");
  EXPECT_EQ(b.lang, "fr");
  EXPECT_EQ(paths(b.bibliographies).front(), t / "book/index.bib");

  // orvel.toml's keys win; what it leaves unsaid still comes from the toolchain.
  t.file("book/orvel.toml", "[project]\nbibliography = \"main.bib\"\n");
  b = discover_book(chapter);
  EXPECT_EQ(paths(b.bibliographies), std::vector<fs::path>{t / "book/main.bib"});
  EXPECT_TRUE(b.bibliographies_from_manifest);
  EXPECT_EQ(b.lang, "de");
  // A file named twice in orvel.toml's list is read once, where it is first named.
  t.file("book/orvel.toml",
         "[project]\nbibliography = [\"a.bib\", \"b.bib\", \"./a.bib\", \"b.bib\"]\n");
  b = discover_book(chapter);
  EXPECT_EQ(paths(b.bibliographies), (std::vector<fs::path>{t / "book/a.bib", t / "book/b.bib"}));
  t.file("book/orvel.toml", "[project]\nlang = \"nl\"\nfiles = [\"ch/one.qmd\"]\n");
  b = discover_book(chapter);
  EXPECT_EQ(b.lang, "nl");
  EXPECT_EQ(b.chapters, std::vector<fs::path>{t / "book/ch/one.qmd"});
  // Only a chapter's own front matter names its language over orvel.toml's.
  b = discover_book(chapter, "---\nlang: fr\n---\n");
  EXPECT_EQ(b.lang, "fr");
  EXPECT_EQ(b.lang_from, chapter);
}

TEST(Book, NothingDeclaredIsTheDefaultProject) {
  Tree t;
  t.file("orvel.toml", "[project]\nbibliography = \"refs.bib\"\n");
  const fs::path chapter = t.file("ch/one.md", "---\ntitle: One\n---\nText.\n");
  const Book b = discover_book(chapter);
  EXPECT_FALSE(b.declares());
  EXPECT_EQ(b.toolchain, Toolchain::None);
  EXPECT_TRUE(b.chapters.empty());
  EXPECT_TRUE(b.problems.empty());
}

TEST(Book, BookdownAndDefaultsChapters) {
  Tree t;
  t.file("bd/_bookdown.yml", "book_filename: x\n");
  for (const char* name : {"bd/02-b.Rmd", "bd/01-a.Rmd", "bd/index.Rmd", "bd/_child.Rmd"})
    t.file(name, "Text.\n");
  EXPECT_EQ(discover_book(t / "bd/01-a.Rmd").chapters,
            (std::vector<fs::path>{t / "bd/index.Rmd", t / "bd/01-a.Rmd", t / "bd/02-b.Rmd"}));
  t.file("bd/_bookdown.yml", "rmd_files:\n  html: [index.Rmd, 02-b.Rmd]\n  latex: [01-a.Rmd]\n");
  EXPECT_EQ(discover_book(t / "bd/01-a.Rmd").chapters,
            (std::vector<fs::path>{t / "bd/index.Rmd", t / "bd/02-b.Rmd"}));

  // A defaults file in defaults/ names its inputs from the folder pandoc runs in; a YAML file
  // that declares nothing of the kind is no defaults file.
  t.file("pd/data.yaml", "name: x\n");
  t.file("pd/defaults/pdf.yaml", "input-files: [ch/b.md, ch/a.md]\nbibliography: r.bib\n");
  const Book p = discover_book(t / "pd/ch/a.md");
  EXPECT_EQ(p.toolchain, Toolchain::Pandoc);
  EXPECT_EQ(p.chapters, (std::vector<fs::path>{t / "pd/ch/b.md", t / "pd/ch/a.md"}));
  EXPECT_EQ(paths(p.bibliographies), std::vector<fs::path>{t / "pd/r.bib"});
}

TEST(Book, ChapterNamesAndTheFolderWalk) {
  const struct {
    const char* name;
    bool chapter;
  } names[] = {{"a.md", true},
               {"a.markdown", true},
               {"a.qmd", true},
               {"a.Rmd", true},
               {"a.rmd", false},
               {"a.txt", false},
               {"README.md", false},
               {"readme.md", false},
               {"LICENSE.md", false},
               {"CHANGELOG.qmd", false},
               {"CODE_OF_CONDUCT.md", false},
               {"readme-notes.md", true},
               {".md", false}};
  for (const auto& n : names) EXPECT_EQ(is_chapter_name(n.name), n.chapter) << n.name;

  Tree t;
  for (const char* name : {"b.qmd", "a/c.Rmd", "_book/x.md", "_site/x.md", "_freeze/x.md",
                           "renv/x.md", "node_modules/x.md", ".quarto/x.md", "README.md"})
    t.file(name, "Text.\n");
  std::vector<Unlisted> unlisted;
  EXPECT_EQ(book_files((t / "b.qmd").parent_path(), unlisted),
            (std::vector<fs::path>{t / "a/c.Rmd", t / "b.qmd"}));
  EXPECT_TRUE(unlisted.empty());
}

}  // namespace
}  // namespace orvel::project
