// A chapter's project as the writer's toolchain reads it: orvel.toml, Quarto's _quarto.yml,
// bookdown's _bookdown.yml with index.Rmd, pandoc's metadata and defaults files, and the
// chapter's own front matter; what each declares (chapters, bibliographies, language) merged by
// precedence: orvel.toml's keys first, then the toolchain's, nearest first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/project.hpp"

namespace orvel::project {

enum class Toolchain : std::uint8_t { None, Quarto, Bookdown, Pandoc };

// "Quarto", "bookdown", "pandoc"; "" for None.
[[nodiscard]] std::string_view toolchain_name(Toolchain t);

// One bibliography file a project declares.
struct DeclaredBibliography {
  std::filesystem::path path;         // joined with the folder it is relative to
  std::filesystem::path declared_in;  // the file that names it

  friend bool operator==(const DeclaredBibliography&, const DeclaredBibliography&) = default;
};

struct Book {
  std::optional<Project> manifest;      // orvel.toml, as Project::discover finds it
  std::vector<PassedOver> passed_over;  // manifests passed over on the way
  Toolchain toolchain = Toolchain::None;
  std::filesystem::path root;  // the folder of the toolchain's project file; empty without one
  // The files whose declarations were read, in the order they were met (nearest first).
  std::vector<std::filesystem::path> sources;
  // The book's chapters in its order, each once: orvel.toml's files, or the toolchain's list.
  // Empty when neither lists any (the chapters are then found by a folder walk).
  std::vector<std::filesystem::path> chapters;
  // The bibliographies in force, in order (the first file's entry wins for a key in two), and
  // whether orvel.toml gave them. Empty when nothing beyond orvel.toml's single file declares
  // one: the lookup then works as it always has.
  std::vector<DeclaredBibliography> bibliographies;
  bool bibliographies_from_manifest = false;
  // The chapter's language: its own front matter's, else orvel.toml's, else the nearest
  // declaration's.
  std::optional<std::string> lang;
  std::optional<std::filesystem::path> lang_from;  // the file that declares it
  std::vector<std::string> crossref_kinds;         // Quarto's custom cross-reference kinds ("vid")
  // What could not be read, in words: "_quarto.yml: YAML: ... (line 3, column 2)".
  std::vector<std::string> problems;

  std::optional<std::filesystem::path> metadata;  // the nearest pandoc metadata file

  // Whether anything beyond orvel.toml's own keys declares something for this chapter.
  [[nodiscard]] bool declares() const { return toolchain != Toolchain::None || !sources.empty(); }
  // Whether the book is one of a toolchain's: a Quarto, bookdown or pandoc project file, or a
  // pandoc metadata file, declares it.
  [[nodiscard]] bool of_toolchain() const {
    return toolchain != Toolchain::None || metadata.has_value();
  }
  // The folder a walk for chapters starts from: orvel.toml's root, else the toolchain's; empty
  // when there is neither.
  [[nodiscard]] std::filesystem::path walk_root() const;
};

// The book of the chapter at `path` (a file or a folder). `text`, when given, is the chapter's
// current text (the editor's), read for its front matter instead of the file. Never fails:
// unreadable project files are said in `problems` and passed over.
[[nodiscard]] Book discover_book(const std::filesystem::path& path,
                                 std::optional<std::string_view> text = std::nullopt);

// Whether a file name is a chapter in a toolchain's folder walk: .md, .markdown, .qmd or .Rmd,
// and not README, LICENSE, CHANGELOG, CONTRIBUTING or CODE_OF_CONDUCT (any case, any of those
// extensions).
[[nodiscard]] bool is_chapter_name(std::string_view file_name);

// Whether a folder of that name is passed over by a toolchain's folder walk: _book, _site,
// _freeze, renv and node_modules (its output, caches and packages).
[[nodiscard]] bool is_skipped_folder(std::string_view name);

// The chapters under `dir` in a toolchain's folder walk: the files is_chapter_name takes,
// searched as markdown_files searches, also passing over the folders is_skipped_folder names.
[[nodiscard]] std::vector<std::filesystem::path> book_files(
    const std::filesystem::path& dir, std::vector<Unlisted>& unlisted,
    std::vector<std::filesystem::path>* listed = nullptr,
    const std::function<void(const std::filesystem::path&)>& entering = {});

}  // namespace orvel::project
