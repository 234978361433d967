// The manuscript's chapters and their labels.
#include "orvel/analysis/manuscript.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "orvel/cite.hpp"
#include "orvel/file.hpp"

namespace orvel::analysis {
namespace fs = std::filesystem;

namespace {

bool same_labels(const std::vector<ChapterLabel>& a, const std::vector<ChapterLabel>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const ChapterLabel& x, const ChapterLabel& y) {
                      return x.line == y.line && x.label == y.label;
                    });
}

}  // namespace

std::vector<ChapterLabel> chapter_labels(std::string_view text) {
  std::vector<ChapterLabel> out;
  std::size_t counted = 0;  // line feeds before it are counted in `line`
  std::uint32_t line = 1;
  for (cite::LabelDefinition& d : cite::label_definitions(text)) {
    const char* at = text.data() + counted;
    const char* const stop = text.data() + d.start;
    while (const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(stop - at))) {
      ++line;
      at = static_cast<const char*>(lf) + 1;
    }
    counted = d.start;
    out.push_back({std::move(d.label), d.start, line});
  }
  return out;
}

void Manuscript::count(const Source& s, int by) {
  if (!s.chapter) return;
  for (const ChapterLabel& l : s.labels) {
    if (by > 0) {
      ++counts_[l.label];
    } else if (const auto it = counts_.find(l.label); it != counts_.end() && --it->second == 0) {
      counts_.erase(it);
    }
  }
}

void Manuscript::load(const std::string& path, Source& s) {
  std::optional<FileIdentity> identity = identify(path);
  if (identity && identity == s.identity) return;
  count(s, -1);
  Result<std::string> text = read_text_file(path);
  s.labels = text ? chapter_labels(text.value()) : std::vector<ChapterLabel>{};
  s.identity = identity;
  count(s, +1);
}

void Manuscript::set_chapters(const project::Manifest& manifest) {
  std::vector<std::string> order;
  if (!manifest.project.files.empty()) {
    for (const std::string& file : manifest.project.files)
      order.push_back((root_ / file).lexically_normal().string());
  } else {
    // The listing holds while no folder it listed changed.
    bool kept = listing_kept_;
    for (const auto& [dir, identity] : listed_) {
      if (!kept) break;
      kept = identity && identify(dir) == identity;
    }
    if (!kept) {
      std::vector<project::Unlisted> unlisted;
      std::vector<fs::path> dirs;
      found_.clear();
      for (const fs::path& f : project::markdown_files(root_, unlisted, &dirs))
        found_.push_back(f.lexically_normal().string());
      listed_.clear();
      for (fs::path& dir : dirs) {
        std::optional<FileIdentity> identity = identify(dir);
        listed_.emplace_back(std::move(dir), identity);
      }
      listing_kept_ = unlisted.empty();
    }
    order = found_;
  }
  // A chapter named twice counts once.
  std::vector<std::string> unique;
  StringSet seen;
  for (std::string& path : order)
    if (seen.insert(path).second) unique.push_back(std::move(path));
  if (unique == order_) return;

  for (const std::string& path : order_) {
    Source& s = sources_[path];
    count(s, -1);
    s.chapter = false;
  }
  order_ = std::move(unique);
  for (const std::string& path : order_) {
    Source& s = sources_[path];
    s.chapter = true;
    count(s, +1);
  }
  std::erase_if(sources_,
                [](const auto& entry) { return !entry.second.chapter && !entry.second.open; });
}

bool Manuscript::set_open(const std::string& path, std::vector<ChapterLabel> labels) {
  Source& s = sources_[path];
  const bool changed = !s.open || !same_labels(s.labels, labels);
  count(s, -1);
  s.labels = std::move(labels);
  s.open = true;
  s.identity.reset();
  count(s, +1);
  return changed;
}

void Manuscript::close(const std::string& path) {
  const auto it = sources_.find(path);
  if (it == sources_.end()) return;
  if (!it->second.chapter) {
    sources_.erase(it);
    return;
  }
  it->second.open = false;
  it->second.identity.reset();
}

void Manuscript::refresh() {
  for (const std::string& path : order_) {
    Source& s = sources_[path];
    if (!s.open) load(path, s);
  }
}

bool Manuscript::defines(std::string_view label) const {
  return counts_.find(label) != counts_.end();
}

std::optional<Manuscript::Definition> Manuscript::first_definition(std::string_view label) const {
  if (!defines(label)) return std::nullopt;
  for (const std::string& path : order_) {
    const auto it = sources_.find(path);
    if (it == sources_.end()) continue;
    for (const ChapterLabel& l : it->second.labels)
      if (l.label == label) return Definition{&path, &l};
  }
  return std::nullopt;
}

void Manuscript::add_duplicates(const std::string& path, std::vector<Finding>& out) const {
  const auto it = sources_.find(path);
  if (it == sources_.end() || !it->second.chapter) return;
  StringMap<const ChapterLabel*> first_here;  // the first block of each label in this chapter
  for (const ChapterLabel& l : it->second.labels) {
    const auto [here, fresh] = first_here.emplace(l.label, &l);
    const auto counted = counts_.find(l.label);
    if (fresh && (counted == counts_.end() || counted->second < 2)) continue;
    const std::optional<Definition> first = first_definition(l.label);
    if (!first || first->label == &l) continue;
    out.push_back({Rule::DuplicateLabel, l.start, l.start + 2 + l.label.size(),
                   "duplicate label {#" + l.label + "}, first defined in " +
                       relative(*first->path) + ":" + std::to_string(first->label->line),
                   std::nullopt});
  }
}

std::vector<ChapterLabelName> Manuscript::other_labels(const std::string& path) const {
  std::vector<ChapterLabelName> out;
  for (const std::string& chapter : order_) {
    if (chapter == path) continue;
    const auto it = sources_.find(chapter);
    if (it == sources_.end()) continue;
    const std::string name = relative(chapter);
    for (const ChapterLabel& l : it->second.labels) out.push_back({l.label, name});
  }
  return out;
}

std::string Manuscript::relative(const std::string& path) const {
  return fs::path(path).lexically_relative(root_).generic_string();
}

bool Manuscript::is_chapter(const std::string& path) const {
  const auto it = sources_.find(path);
  return it != sources_.end() && it->second.chapter;
}

Manuscript& Manuscripts::of(const project::Project& project) {
  const std::string root = project.root.lexically_normal().string();
  auto it = by_root_.find(root);
  if (it == by_root_.end()) it = by_root_.emplace(root, Manuscript(root)).first;
  it->second.set_chapters(project.manifest);
  return it->second;
}

Manuscript* Manuscripts::find(const fs::path& root) {
  const auto it = by_root_.find(root.lexically_normal().string());
  return it == by_root_.end() ? nullptr : &it->second;
}

void Manuscripts::close(const std::string& path) {
  for (auto& [root, manuscript] : by_root_) manuscript.close(path);
}

ManuscriptScope::ManuscriptScope(const Manuscript& manuscript, const std::vector<ChapterLabel>& own)
    : manuscript_(manuscript) {
  for (const ChapterLabel& l : own) own_.insert(l.label);
}

bool ManuscriptScope::defines(std::string_view label) const {
  return own_.contains(label) || manuscript_.defines(label);
}

}  // namespace orvel::analysis
