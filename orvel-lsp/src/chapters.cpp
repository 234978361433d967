// The chapters of a manuscript and their word counts.
#include "chapters.hpp"

#include <algorithm>
#include <system_error>

#include "orvel/file.hpp"
#include "orvel/lint.hpp"
#include "orvel/platform.hpp"

namespace orvel::lsp {
using namespace analysis;
namespace fs = std::filesystem;

namespace {

void collect_markdown(const fs::path& dir, std::vector<fs::path>& out) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    std::error_code kind_ec;
    if (it->is_directory(kind_ec) && !it->is_symlink(kind_ec)) {
      if (!path.filename().native().starts_with('.')) collect_markdown(path, out);
    } else if (path.extension() == ".md" && it->is_regular_file(kind_ec)) {
      out.push_back(path);
    }
  }
}

}  // namespace

std::optional<Manuscript> find_manuscript(const fs::path& document) {
  std::optional<project::Project> project = project::Project::discover(document);
  if (!project) return std::nullopt;
  Manuscript out{std::move(*project), {}};
  const fs::path& root = out.project.root;
  for (const std::string& file : out.project.manifest.project.files)
    out.chapters.push_back((root / platform::path_from_utf8(file)).lexically_normal());
  if (out.chapters.empty()) {
    collect_markdown(root, out.chapters);
    std::sort(out.chapters.begin(), out.chapters.end());
  }
  return out;
}

std::size_t ChapterWords::words(const fs::path& path, const Text& open) {
  if (open) return lint::count_words(*open);
  const std::int64_t read_at = platform::wall_clock_ns();
  const std::optional<FileIdentity> current = identify(path);
  Entry& entry = files_[platform::path_to_utf8(path)];
  if (current && entry.identity == current) return entry.words;
  const Result<std::string> text = read_text_file(path);
  entry.words = text ? lint::count_words(text.value()) : 0;
  entry.identity = settled_identity(identify(path), read_at);
  return entry.words;
}

}  // namespace orvel::lsp
