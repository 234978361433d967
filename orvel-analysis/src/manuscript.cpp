// The manuscript's chapters and their labels.
#include "orvel/analysis/manuscript.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "orvel/bytes.hpp"
#include "orvel/cite.hpp"
#include "orvel/file.hpp"

namespace orvel::analysis {
namespace fs = std::filesystem;

namespace {

// Equal only with the same length and, pairwise, the same line and label; other fields are
// ignored.
bool same_labels(const std::vector<ChapterLabel>& a, const std::vector<ChapterLabel>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const ChapterLabel& x, const ChapterLabel& y) {
                      return x.line == y.line && x.label == y.label;
                    });
}

}  // namespace

std::vector<ChapterLabel> chapter_labels(std::string_view text, const cite::Dialects& dialects) {
  std::vector<ChapterLabel> out;
  std::size_t counted = 0;  // line feeds before it are counted in `line`
  std::uint32_t line = 1;
  for (cite::LabelDefinition& d : cite::label_definitions(text, dialects)) {
    line += static_cast<std::uint32_t>(bytes::count(text, counted, d.start, '\n'));
    counted = d.start;
    out.push_back({std::move(d.label), d.start, line, d.key_end, d.spelled});
  }
  return out;
}

// Only chapters count: each of their labels adds or removes one in counts_, and an entry reaching
// zero is erased, so counts_ holds exactly the labels some chapter defines, with how often.
// Callers uncount with -1 before changing labels or chapter status and count with +1 after.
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

Manuscript::Manuscript(fs::path root, std::unique_ptr<platform::Watch> watch)
    : root_(std::move(root)), watch_(std::move(watch)) {}

void Manuscript::set_dialects(const cite::Dialects& dialects) {
  // Unchanged dialects keep every label read so far.
  if (dialects == dialects_) return;
  dialects_ = dialects;
  // The files are read again; an open document's labels come with its next analysis.
  for (auto& [path, s] : sources_) {
    // Every closed source's memo entry is dropped and it is marked unwatched, so the next refresh
    // reads it with the new dialects.
    if (s.open) continue;
    file_labels_.invalidate(path);
    s.watched = false;
  }
}

void Manuscript::take_changes() {
  if (!watch_) return;
  std::vector<fs::path> changed;
  // When the watch cannot report its changes in full, every file and folder is treated as changed;
  // reports gather in changed_ until refresh clears them.
  if (!watch_->take_changes(changed)) everything_changed_ = true;
  for (const fs::path& path : changed) changed_.insert(path.string());
}

void Manuscript::take_read(const std::string& path, Source& s,
                           const FileMemo<Labels>::Entry& file) {
  // Labels are swapped between the two counts so counts_ stays exact; a failed read leaves no
  // labels, and s.read records which memo read they came from.
  count(s, -1);
  s.labels = file.value ? file.value.value() : Labels{};
  s.read = file.read;
  count(s, +1);
  // A file that cannot be opened is looked at again when a name in its folder changes.
  s.watched = false;
  if (!watch_) return;
  if (const std::optional<platform::OpenedFile>& opened = file.opened) {
    s.watched = watch_->add_file(path, *opened);
    // A file with a watch of its own was watched only after it was read: changed in between,
    // it is read again at the next refresh.
    if (s.watched && !opened->sole_name && identify(path) != opened->identity) {
      file_labels_.invalidate(path);
      s.watched = false;
    }
  } else {
    const auto folder = folders_.find(fs::path(path).parent_path().string());
    // A file that could not be opened is watched through its folder, when that folder's watch
    // succeeded.
    s.watched = folder != folders_.end() && folder->second;
  }
}

// A listing holds when it was kept, no full change was reported, and each listed folder is
// unchanged: a watched one by having no report, an unwatched one by an identity equal to the one
// taken at listing; a folder with no identity fails.
bool Manuscript::listing_holds() {
  if (!listing_kept_ || everything_changed_) return false;
  for (const auto& [dir, identity] : listed_) {
    const auto folder = folders_.find(dir.string());
    if (folder != folders_.end() && folder->second) {
      if (changed_.contains(dir.string())) return false;
    } else if (!identity || identify(dir) != identity) {
      return false;
    }
  }
  return true;
}

void Manuscript::watch_folder(const fs::path& dir) {
  if (!watch_) return;
  // Each folder is added at most once here; a failed watch stays false until set_chapters adds it
  // again after a change report.
  const auto [it, fresh] = folders_.try_emplace(dir.string(), false);
  if (fresh) it->second = watch_->add_folder(dir);
}

std::vector<std::string> Manuscript::list() {
  std::vector<project::Unlisted> unlisted;
  std::vector<fs::path> dirs;
  std::vector<std::string> found;
  // Each folder is watched before it is listed, so that nothing made after goes unheard.
  const auto watch = [this](const fs::path& dir) { watch_folder(dir.lexically_normal()); };
  const auto walk = toolchain_walk_ ? project::book_files : project::markdown_files;
  for (const fs::path& f : walk(root_, unlisted, &dirs, watch))
    found.push_back(f.lexically_normal().string());
  listed_.clear();
  for (fs::path& dir : dirs) {
    dir = dir.lexically_normal();
    // A folder that is watched needs no identity; one that is not is compared by it.
    const auto folder = folders_.find(dir.string());
    const bool watched = folder != folders_.end() && folder->second;
    std::optional<FileIdentity> identity = watched ? std::nullopt : identify(dir);
    listed_.emplace_back(std::move(dir), identity);
  }
  // A walk that left anything unlisted is not kept, so the next set_chapters walks again.
  listing_kept_ = unlisted.empty();
  return found;
}

void Manuscript::set_chapters(const ChapterSet& set) {
  // Changes are taken first, so the folder rewatching and listing_holds below see them.
  take_changes();
  // A folder reported changed may have been removed or replaced: it is watched again.
  if (!changed_.empty() || everything_changed_) {
    for (auto& [dir, watched] : folders_)
      if (everything_changed_ || changed_.contains(dir)) watched = watch_->add_folder(dir);
  }
  std::vector<std::string> order;
  if (!set.files.empty()) {
    // Explicit files unchanged since the last call, with no listing in between, need no work.
    if (set.files == files_ && listed_.empty()) return;
    files_ = set.files;
    listed_.clear();
    listing_kept_ = false;
    for (const fs::path& file : set.files) order.push_back(file.lexically_normal().string());
  } else {
    // The listing holds while no folder it listed changed, and the walk is the same.
    if (set.toolchain == toolchain_walk_ && listing_holds()) return;
    files_.clear();
    toolchain_walk_ = set.toolchain;
    order = list();
  }
  // A chapter named twice counts once.
  std::vector<std::string> unique;
  StringSet seen;
  for (std::string& path : order)
    if (seen.insert(path).second) unique.push_back(std::move(path));
  // When the order changes, every old chapter's labels are uncounted and every new chapter's
  // counted; sources neither chapter nor open are then dropped with their memo entries, and
  // chapter_sources_ is rebuilt to match order_ index by index, as refresh reads it.
  if (unique != order_) {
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
    std::erase_if(sources_, [this](const auto& entry) {
      if (entry.second.chapter || entry.second.open) return false;
      file_labels_.erase(entry.first);
      return true;
    });
    chapter_sources_.clear();
    for (const std::string& path : order_) chapter_sources_.push_back(&sources_[path]);
  }
  // Watched before they are read, so that no change after the reading goes unheard.
  for (const std::string& path : order_) watch_folder(fs::path(path).parent_path());
}

// An open document's labels replace the file's; the result is true on first opening or when the
// labels differ by line or name.
bool Manuscript::set_open(const std::string& path, std::vector<ChapterLabel> labels) {
  Source& s = sources_[path];
  const bool changed = !s.open || !same_labels(s.labels, labels);
  count(s, -1);
  s.labels = std::move(labels);
  s.read = 0;
  s.open = true;
  s.watched = false;
  count(s, +1);
  return changed;
}

void Manuscript::close(const std::string& path) {
  const auto it = sources_.find(path);
  if (it == sources_.end()) return;
  // A source that is no chapter is dropped entirely; a chapter stays, keeps its labels for now,
  // and turns unwatched so the next refresh looks at its file again.
  if (!it->second.chapter) {
    file_labels_.erase(path);
    sources_.erase(it);
    return;
  }
  it->second.open = false;
  it->second.watched = false;
}

void Manuscript::refresh() {
  // What to look at: the files not watched, and those reported changed since set_chapters took
  // the reports (a file, or a name in its folder). A file not read before is read at once; one
  // read before, again when its identity changed. Each is read alone, its identity taken from
  // the read.
  const bool any_changed = everything_changed_ || !changed_.empty();
  const auto load = [this](const fs::path& file,
                           std::optional<platform::OpenedFile>& opened) -> Result<Labels> {
    const Result<std::string> text = read_text_file(file, &opened);
    if (!text) return text.error();
    return chapter_labels(text.value(), dialects_);
  };
  for (std::size_t i = 0; i < order_.size(); ++i) {
    const std::string& path = order_[i];
    Source& s = *chapter_sources_[i];
    // Open documents keep the labels set_open gave them.
    if (s.open) continue;
    // A watched file is skipped unless a full change was reported or the file or its folder was
    // named in a report.
    if (s.watched && !(any_changed && (everything_changed_ || changed_.contains(path) ||
                                       changed_.contains(fs::path(path).parent_path().string()))))
      continue;
    const FileMemo<Labels>::Entry& file = file_labels_.get(path, load);
    // Labels are taken only when the memo holds a different read from the one this source last
    // took.
    if (file.read != s.read) take_read(path, s, file);
  }
  // Reports are consumed here, so each is acted on by one refresh.
  changed_.clear();
  everything_changed_ = false;
}

bool Manuscript::defines(std::string_view label) const {
  return counts_.find(label) != counts_.end();
}

// The first definition in chapter order, and within a chapter the first in its label list; counts_
// answers a missing label without any search.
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
    if (!l.spelled) continue;
    const auto [here, fresh] = first_here.emplace(l.label, &l);
    const auto counted = counts_.find(l.label);
    if (fresh && (counted == counts_.end() || counted->second < 2)) continue;
    const std::optional<Definition> first = first_definition(l.label);
    if (!first || first->label == &l || !first->label->spelled) continue;
    out.push_back({Rule::DuplicateLabel, l.start, l.end,
                   "duplicate label {#" + l.label + "}, first defined in " +
                       relative(*first->path) + ":" + std::to_string(first->label->line),
                   std::nullopt});
  }
}

// Labels of every other chapter in chapter order, each named by its path relative to the root.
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
  // generic_string gives forward slashes on every platform.
  return fs::path(path).lexically_relative(root_).generic_string();
}

bool Manuscript::is_chapter(const std::string& path) const {
  const auto it = sources_.find(path);
  return it != sources_.end() && it->second.chapter;
}

ChapterSet chapter_set(const project::Project& project) {
  // Manifest file names are resolved against the root and normalised, and the toolchain flag stays
  // false.
  ChapterSet out{project.root, {}, false};
  for (const std::string& file : project.manifest.project.files)
    out.files.push_back((project.root / platform::path_from_utf8(file)).lexically_normal());
  return out;
}

ChapterSet chapter_set(const project::Book& book) {
  // A manifest with no toolchain lists the chapters; otherwise the book's walk root and chapters
  // are used, with the toolchain walk whenever a toolchain is set.
  if (book.manifest && book.toolchain == project::Toolchain::None)
    return chapter_set(*book.manifest);
  return ChapterSet{book.walk_root(), book.chapters, book.toolchain != project::Toolchain::None};
}

Manuscript& Manuscripts::of(const ChapterSet& chapters, const cite::Dialects& dialects) {
  // Manuscripts are keyed by the normalised root and created once, with a watch when a factory is
  // set; each call applies the dialects, then the chapter set.
  const std::string root = chapters.root.lexically_normal().string();
  auto it = by_root_.find(root);
  if (it == by_root_.end())
    it = by_root_.emplace(root, Manuscript(root, make_watch_ ? make_watch_() : nullptr)).first;
  it->second.set_dialects(dialects);
  it->second.set_chapters(chapters);
  return it->second;
}

Manuscript* Manuscripts::find(const fs::path& root) {
  const auto it = by_root_.find(root.lexically_normal().string());
  return it == by_root_.end() ? nullptr : &it->second;
}

void Manuscripts::close(const std::string& path) {
  // A closed document is released from every manuscript.
  for (auto& [root, manuscript] : by_root_) manuscript.close(path);
}

ManuscriptScope::ManuscriptScope(const Manuscript& manuscript, const std::vector<ChapterLabel>& own)
    : manuscript_(manuscript) {
  // The document's own labels are kept apart, so the labels it defines count even when it is not a
  // chapter.
  for (const ChapterLabel& l : own) own_.insert(l.label);
}

bool ManuscriptScope::defines(std::string_view label) const {
  return own_.contains(label) || manuscript_.defines(label);
}

}  // namespace orvel::analysis
