// The files a run checks: those a command line names, or the project's manuscript; and what
// the run could not do.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "orvel/book.hpp"
#include "orvel/project.hpp"

namespace orvel::check {

// Something the run could not do. Each one makes the exit status 2.
struct Failure {
  enum class Kind { Read, List, Write };
  Kind kind = Kind::Read;
  std::filesystem::path path;  // the file or directory
  std::string reason;          // "reading x.md: No such file or directory"
};

// Writes "orvel-check: {reason}" on standard error.
void report_failure(const std::string& reason);

// The files that `paths` name, in argument order; each directory searched recursively for *.md
// files (hidden directories passed over, links to directories not followed) and its files
// sorted; in a folder of a project that a toolchain declares (Quarto, bookdown, a pandoc
// defaults file), for its chapters as project::book_files finds them. A file named more than
// once, directly, through a directory or through "./", is kept where it first appears. A
// directory that cannot be listed is reported and added to `failures`; one that holds no chapter
// is added to `empty`, with the reason, when given.
[[nodiscard]] std::vector<std::filesystem::path> collect_files(
    const std::vector<std::string>& paths, std::vector<Failure>& failures,
    std::vector<std::string>* empty = nullptr);

// The chapters under `dir`, as collect_files finds them, named relative to `base`; `toolchain`
// says whether a toolchain declares its project.
[[nodiscard]] std::vector<std::filesystem::path> collect_directory(
    const std::filesystem::path& dir, const std::filesystem::path& base,
    std::vector<Failure>& failures, bool toolchain = false);

// Reports `reason` and adds the failure to `failures`.
void fail(std::vector<Failure>& failures, Failure::Kind kind, const std::filesystem::path& path,
          std::string reason);

// The paths of the manuscript of `p`, named from `here`: the manifest's files in their order,
// or the project's root when it lists none.
[[nodiscard]] std::vector<std::string> manuscript_paths(const project::Project& p,
                                                        const std::filesystem::path& here);

// The paths of the book `b`, named from `here`: orvel.toml's files, else the chapters its
// toolchain lists, else its root (orvel.toml's, else the toolchain's).
[[nodiscard]] std::vector<std::string> book_paths(const project::Book& b,
                                                  const std::filesystem::path& here);

}  // namespace orvel::check
