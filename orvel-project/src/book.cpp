// Reading a chapter's project as its toolchain reads it.
#include "orvel/book.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <system_error>
#include <utility>

#include "orvel/ascii.hpp"
#include "orvel/file.hpp"
#include "orvel/platform.hpp"
#include "orvel/yaml.hpp"

namespace orvel::project {
namespace fs = std::filesystem;

namespace {

// Project files are small; a larger one is not what it seems to be.
constexpr std::size_t kMaxProjectFile = std::size_t{1} << 20;
// A defaults file is looked for among a folder's YAML files: those larger than this are not
// read (they are data, such as a CSL-YAML bibliography).
constexpr std::uintmax_t kMaxDefaultsFile = 64 * 1024;

constexpr std::array<std::string_view, 3> kMetadataNames = {"metadata.yaml", "metadata.yml",
                                                            "meta.yaml"};
constexpr std::array<std::string_view, 4> kProjectNames = {"_quarto.yml", "_quarto.yaml",
                                                           "_bookdown.yml", "_output.yml"};
constexpr std::array<std::string_view, 3> kDefaultsFolders = {"pandoc", "defaults", ".pandoc"};
constexpr std::array<std::string_view, 5> kNotChapters = {"readme", "license", "changelog",
                                                          "contributing", "code_of_conduct"};

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

void add_unique(std::vector<fs::path>& out, fs::path p) {
  if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(std::move(p));
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

std::string name_of(const fs::path& p) {
  return platform::path_to_utf8(p.filename());
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// The declarations of one file, in the order of precedence among the files.
struct Layer {
  fs::path file;
  std::vector<DeclaredBibliography> bibliographies;
  std::optional<std::string> lang;
};

// Whether the first line of `text` (after a byte order mark) is "---", which opens front matter.
bool opens_front_matter(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string_view line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return line == "---";
}

class Reader {
 public:
  explicit Reader(std::vector<std::string>& problems) : problems_(problems) {}

  // The YAML of a project file; nothing (with the problem said) when it cannot be read.
  std::optional<yaml::Value> file(const fs::path& path) {
    // One larger than a project file may be is not read at all.
    std::error_code ec;
    if (const std::uintmax_t size = fs::file_size(path, ec); !ec && size > kMaxProjectFile) {
      problems_.push_back(platform::path_to_utf8(path) + ": the file is " +
                          std::to_string((size + (1u << 19)) >> 20) + " MB, more than the " +
                          std::to_string(kMaxProjectFile >> 20) + " MB read");
      return std::nullopt;
    }
    Result<std::string> text = read_text_file(path);
    if (!text) {
      problems_.push_back(text.error().chain());
      return std::nullopt;
    }
    return parse(path, text.value());
  }

  std::optional<yaml::Value> parse(const fs::path& path, std::string_view text) {
    Result<yaml::Value> v = yaml::parse(text, yaml::Limits{.max_bytes = kMaxProjectFile});
    if (!v) {
      problems_.push_back(platform::path_to_utf8(path) + ": " + v.error().chain());
      return std::nullopt;
    }
    return std::move(v).value();
  }

  // The front matter of a chapter, from `text` or else from its file; nothing when it has none.
  std::optional<yaml::Value> front_matter(const fs::path& path,
                                          std::optional<std::string_view> text) {
    std::string read;
    if (!text) {
      if (!is_file(path)) return std::nullopt;
      Result<std::string> r = read_text_file(path);
      if (!r) return std::nullopt;  // the chapter's own reading says why
      read = std::move(r).value();
      text = read;
    }
    const std::optional<std::string_view> block = yaml::front_matter(*text);
    if (!block) {
      if (opens_front_matter(*text))
        problems_.push_back(platform::path_to_utf8(path) +
                            ": the front matter opened on line 1 is never closed (no line \"---\" "
                            "or \"...\" after it): the chapter is read without it");
      return std::nullopt;
    }
    return parse(path, *block);
  }

 private:
  std::vector<std::string>& problems_;
};

// The texts of a string or a list of strings.
std::vector<std::string> texts_of(const yaml::Value* v) {
  std::vector<std::string> out;
  if (v == nullptr) return out;
  if (v->is_text()) out.push_back(v->text);
  for (const yaml::Value& item : v->items)
    if (item.is_text()) out.push_back(item.text);
  return out;
}

// `name` from a file in `folder`; a defaults file's paths are those of the folder pandoc runs
// in (`root`), unless the file's own folder holds the file named.
fs::path resolve(const std::string& name, const fs::path& folder, const fs::path& root) {
  const fs::path p = platform::path_from_utf8(name);
  if (root.empty() || folder == root || p.is_absolute()) return (folder / p).lexically_normal();
  const fs::path near = (folder / p).lexically_normal();
  std::error_code ec;
  if (fs::exists(near, ec)) return near;
  return (root / p).lexically_normal();
}

// The bibliography and lang of a metadata map declared in `file`.
Layer layer_of(const yaml::Value& meta, const fs::path& file, const fs::path& root = {}) {
  Layer l{file, {}, std::nullopt};
  for (const std::string& b : texts_of(meta.find("bibliography")))
    l.bibliographies.push_back({resolve(b, file.parent_path(), root), file});
  if (const auto lang = meta.text_of("lang")) l.lang = std::string(*lang);
  return l;
}

// The chapters of Quarto's book.chapters or book.appendices: files, and `part:` entries with
// their own chapters (a part's file is a chapter too).
void quarto_chapters(const yaml::Value* list, const fs::path& folder, std::vector<fs::path>& out) {
  if (list == nullptr) return;
  const auto add = [&](std::string_view name) {
    if (is_chapter_name(name_of(platform::path_from_utf8(name))))
      out.push_back((folder / platform::path_from_utf8(name)).lexically_normal());
  };
  for (const yaml::Value& item : list->items) {
    if (item.is_text()) {
      add(item.text);
    } else if (item.is_map()) {
      for (const std::string_view key : {"part", "href", "file"})
        if (const auto name = item.text_of(key)) add(*name);
      quarto_chapters(item.find("chapters"), folder, out);
    }
  }
}

// bookdown's chapters: rmd_files (a list, or a map of lists by output format, of which the
// first is taken), or every .Rmd file of the folder not starting with "_", index.Rmd first.
std::vector<fs::path> bookdown_chapters(const yaml::Value& config, const fs::path& folder) {
  std::vector<fs::path> out;
  const yaml::Value* files = config.find("rmd_files");
  if (files != nullptr && files->is_map() && !files->members.empty())
    files = &files->members.front().value;
  if (files != nullptr && files->is_list()) {
    for (const std::string& name : texts_of(files))
      out.push_back((folder / platform::path_from_utf8(name)).lexically_normal());
    return out;
  }
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = name_of(it->path());
    if (name.starts_with('_') || !name.ends_with(".Rmd")) continue;
    std::error_code kind;
    if (it->is_regular_file(kind)) out.push_back(it->path().lexically_normal());
  }
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
    const bool ai = a.filename() == "index.Rmd", bi = b.filename() == "index.Rmd";
    return ai != bi ? ai : a < b;
  });
  return out;
}

// Whether `index` is the index.Rmd of a bookdown book: its front matter says
// `site: bookdown::bookdown_site`.
bool is_bookdown_site(const fs::path& index, Reader& reader) {
  if (!is_file(index)) return false;
  const std::optional<yaml::Value> fm = reader.front_matter(index, std::nullopt);
  const std::optional<std::string_view> site = fm ? fm->text_of("site") : std::nullopt;
  return site && site->starts_with("bookdown::");
}

// Whether the text of a YAML file may be a defaults file: a top-level key that only defaults
// files hold (checked before the file is parsed).
bool may_be_defaults(std::string_view text) {
  for (const std::string_view key :
       {"input-files:", "input-file:", "metadata-files:", "metadata-file:", "bibliography:"}) {
    for (std::size_t at = text.find(key); at != std::string_view::npos;
         at = text.find(key, at + 1)) {
      if (at == 0 || text[at - 1] == '\n') return true;
    }
  }
  return false;
}

// The defaults files of the project folder `dir`: YAML files in it and in its pandoc/,
// defaults/ and .pandoc/ folders whose top level names input files, metadata files or a
// bibliography. Sorted by path.
std::vector<std::pair<fs::path, yaml::Value>> defaults_files(const fs::path& dir, Reader& reader) {
  std::vector<fs::path> candidates;
  const auto list = [&](const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = name_of(it->path());
      if (!name.ends_with(".yaml") && !name.ends_with(".yml")) continue;
      if (std::find(kProjectNames.begin(), kProjectNames.end(), name) != kProjectNames.end() ||
          std::find(kMetadataNames.begin(), kMetadataNames.end(), name) != kMetadataNames.end())
        continue;
      std::error_code kind;
      if (!it->is_regular_file(kind) || it->file_size(kind) > kMaxDefaultsFile) continue;
      candidates.push_back(it->path());
    }
  };
  list(dir);
  for (const std::string_view sub : kDefaultsFolders) list(dir / sub);
  std::sort(candidates.begin(), candidates.end());
  std::vector<std::pair<fs::path, yaml::Value>> out;
  for (const fs::path& file : candidates) {
    Result<std::string> text = read_text_file(file);
    if (!text || !may_be_defaults(text.value())) continue;
    std::optional<yaml::Value> v = reader.parse(file, text.value());
    if (!v || !v->is_map()) continue;
    out.emplace_back(file, std::move(*v));
  }
  return out;
}

}  // namespace

std::string_view toolchain_name(Toolchain t) {
  switch (t) {
    case Toolchain::Quarto:
      return "Quarto";
    case Toolchain::Bookdown:
      return "bookdown";
    case Toolchain::Pandoc:
      return "pandoc";
    case Toolchain::None:
      break;
  }
  return "";
}

fs::path Book::walk_root() const {
  if (manifest) return manifest->root;
  return root;
}

bool is_skipped_folder(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kSkipped = {"_book", "_site", "_freeze", "renv",
                                                               "node_modules"};
  return std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end();
}

bool is_chapter_name(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = file_name.substr(dot);
  if (ext != ".md" && ext != ".markdown" && ext != ".qmd" && ext != ".Rmd") return false;
  const std::string stem = lower(file_name.substr(0, dot));
  return std::find(kNotChapters.begin(), kNotChapters.end(), stem) == kNotChapters.end();
}

Book discover_book(const fs::path& path, std::optional<std::string_view> text) {
  Book b;
  if (path.empty()) return b;
  b.manifest = Project::discover(path, &b.passed_over);
  Reader reader(b.problems);
  const bool folder_given = is_folder(path);
  const fs::path start = (folder_given ? path : path.parent_path()).lexically_normal();
  const std::optional<fs::path> floor =
      b.manifest ? std::optional<fs::path>(b.manifest->root.lexically_normal()) : std::nullopt;

  // The walk up: the nearest metadata file, and the nearest toolchain project file, which ends
  // it; so does orvel.toml's folder.
  std::optional<fs::path> metadata;
  std::optional<fs::path> quarto, bookdown;
  std::vector<std::pair<fs::path, yaml::Value>> defaults;
  for (fs::path d = start; !d.empty();) {
    if (!metadata) {
      for (const std::string_view name : kMetadataNames) {
        if (is_file(d / name)) {
          metadata = d / name;
          break;
        }
      }
    }
    for (const std::string_view name : {"_quarto.yml", "_quarto.yaml"}) {
      if (!quarto && is_file(d / name)) quarto = d / name;
    }
    if (quarto) {
      b.toolchain = Toolchain::Quarto;
    } else if (is_file(d / "_bookdown.yml")) {
      bookdown = d / "_bookdown.yml";
      b.toolchain = Toolchain::Bookdown;
    } else if (is_bookdown_site(d / "index.Rmd", reader)) {
      // A bookdown book may do without _bookdown.yml: its index.Rmd names the site.
      bookdown = d / "index.Rmd";
      b.toolchain = Toolchain::Bookdown;
    } else if (defaults = defaults_files(d, reader); !defaults.empty()) {
      b.toolchain = Toolchain::Pandoc;
    }
    if (b.toolchain != Toolchain::None) {
      b.root = d;
      break;
    }
    if (floor && d == *floor) break;
    fs::path up = d.parent_path();
    if (up == d) break;
    d = std::move(up);
  }

  std::vector<Layer> layers;  // in precedence order
  std::vector<fs::path> chapters;
  // Pandoc runs in the project's folder: a path a chapter names is looked for there too.
  const fs::path pandoc_root = b.toolchain == Toolchain::Pandoc ? b.root : fs::path();
  // The chapter's own front matter, then the book's first chapter's.
  std::optional<fs::path> first_chapter;
  if (!folder_given) {
    if (std::optional<yaml::Value> fm = reader.front_matter(path, text); fm && fm->is_map()) {
      Layer l = layer_of(*fm, path, pandoc_root);
      if (!l.bibliographies.empty() || l.lang) layers.push_back(std::move(l));
    }
  }
  const auto add_first_chapter = [&](const fs::path& index) {
    first_chapter = index.lexically_normal();
    if (!folder_given && path.lexically_normal() == *first_chapter) return;  // read above
    if (std::optional<yaml::Value> fm = reader.front_matter(index, std::nullopt);
        fm && fm->is_map()) {
      Layer l = layer_of(*fm, index, pandoc_root);
      if (!l.bibliographies.empty() || l.lang) layers.push_back(std::move(l));
    }
  };
  // A metadata-files list: each file a layer after the one that names it.
  const auto add_metadata_files = [&](const yaml::Value& v, const fs::path& file,
                                      const fs::path& root) {
    std::vector<std::string> names = texts_of(v.find("metadata-files"));
    for (std::string& n : texts_of(v.find("metadata-file"))) names.push_back(std::move(n));
    for (const std::string& name : names) {
      const fs::path meta = resolve(name, file.parent_path(), root);
      if (std::optional<yaml::Value> m = reader.file(meta); m && m->is_map())
        layers.push_back(layer_of(*m, meta));
    }
  };

  if (quarto) {
    std::optional<yaml::Value> config = reader.file(*quarto);
    if (config && config->is_map()) {
      const fs::path folder = quarto->parent_path();
      if (const yaml::Value* book = config->find("book")) {
        quarto_chapters(book->find("chapters"), folder, chapters);
        quarto_chapters(book->find("appendices"), folder, chapters);
      }
      if (const yaml::Value* crossref = config->find("crossref")) {
        if (const yaml::Value* custom = crossref->find("custom")) {
          for (const yaml::Value& kind : custom->items)
            if (const auto key = kind.text_of("key")) b.crossref_kinds.emplace_back(*key);
        }
      }
      const fs::path index = chapters.empty() ? folder / "index.qmd" : chapters.front();
      if (is_file(index)) add_first_chapter(index);
      layers.push_back(layer_of(*config, *quarto));
      add_metadata_files(*config, *quarto, {});
    }
  } else if (bookdown) {
    const fs::path folder = bookdown->parent_path();
    std::optional<yaml::Value> config;
    if (bookdown->filename() == "_bookdown.yml") config = reader.file(*bookdown);
    chapters = bookdown_chapters(config && config->is_map() ? *config : yaml::Value{}, folder);
    if (is_file(folder / "index.Rmd")) add_first_chapter(folder / "index.Rmd");
  } else {
    for (const auto& [file, v] : defaults) {
      if (!chapters.empty()) break;
      std::vector<std::string> inputs = texts_of(v.find("input-files"));
      for (std::string& n : texts_of(v.find("input-file"))) inputs.push_back(std::move(n));
      for (const std::string& name : inputs)
        chapters.push_back(resolve(name, file.parent_path(), b.root));
    }
    // The first input file's metadata is the whole document's, as pandoc reads it.
    if (!chapters.empty() && is_file(chapters.front())) add_first_chapter(chapters.front());
    for (const auto& [file, v] : defaults) {
      Layer l = layer_of(v, file, b.root);
      if (const yaml::Value* meta = v.find("metadata"); meta && meta->is_map()) {
        Layer inner = layer_of(*meta, file, b.root);
        for (DeclaredBibliography& d : inner.bibliographies) l.bibliographies.push_back(d);
        if (!l.lang) l.lang = inner.lang;
      }
      layers.push_back(std::move(l));
      add_metadata_files(v, file, b.root);
    }
  }
  if (metadata) {
    if (std::optional<yaml::Value> m = reader.file(*metadata); m && m->is_map())
      layers.push_back(layer_of(*m, *metadata));
  }
  // The files read: those that declare something, in precedence order, then the project files.
  for (const Layer& l : layers) add_unique(b.sources, l.file);
  if (quarto) add_unique(b.sources, *quarto);
  if (bookdown) add_unique(b.sources, *bookdown);
  for (const auto& d : defaults) add_unique(b.sources, d.first);
  if (metadata) add_unique(b.sources, *metadata);

  // orvel.toml's keys win; what it leaves unsaid comes from the layers, nearest first.
  const Meta* meta = b.manifest ? &b.manifest->manifest.project : nullptr;
  std::set<fs::path> listed;
  const auto add_chapter = [&](fs::path p) {
    if (listed.insert(p).second) b.chapters.push_back(std::move(p));
  };
  if (meta && !meta->files.empty()) {
    for (const std::string& f : meta->files)
      add_chapter((b.manifest->root / platform::path_from_utf8(f)).lexically_normal());
  } else {
    for (fs::path& c : chapters) add_chapter(std::move(c));
  }
  // Each file once, where it is first named (a list may be long: looked up in a set).
  std::set<fs::path> named;
  const auto add_bibliography = [&](DeclaredBibliography d) {
    if (named.insert(d.path.lexically_normal()).second) b.bibliographies.push_back(std::move(d));
  };
  if (meta && !meta->bibliography.empty()) {
    b.bibliographies_from_manifest = true;
    for (const std::string& name : meta->bibliography)
      add_bibliography(
          {b.manifest->root / platform::path_from_utf8(name), b.manifest->root / "orvel.toml"});
  } else {
    for (const Layer& l : layers) {
      for (const DeclaredBibliography& d : l.bibliographies) add_bibliography(d);
    }
  }
  b.metadata = metadata;
  // A chapter's own front matter names its language over everything; then orvel.toml's.
  const bool own_lang =
      !layers.empty() && layers.front().lang && !folder_given && layers.front().file == path;
  if (meta && meta->lang && !own_lang) {
    b.lang = meta->lang;
    b.lang_from = b.manifest->root / "orvel.toml";
  } else {
    for (const Layer& l : layers) {
      if (l.lang) {
        b.lang = l.lang;
        b.lang_from = l.file;
        break;
      }
    }
  }
  return b;
}

}  // namespace orvel::project
