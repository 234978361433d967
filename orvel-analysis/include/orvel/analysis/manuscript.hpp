// The manuscript as one work: the labels of every chapter of a project, so that a
// cross-reference may name a label of another chapter. An open chapter counts with its text in
// the editor; any other with its file, read again only when the file's identity changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/analysis/bibliography_cache.hpp"
#include "orvel/analysis/completion.hpp"
#include "orvel/analysis/file_memo.hpp"
#include "orvel/analysis/findings.hpp"
#include "orvel/book.hpp"
#include "orvel/hash.hpp"
#include "orvel/platform.hpp"
#include "orvel/project.hpp"

namespace orvel::analysis {

// One label definition of a chapter.
struct ChapterLabel {
  std::string label;
  std::size_t start = 0;   // byte offset of its "{" (where the definition begins)
  std::uint32_t line = 0;  // from 1
  std::size_t end = 0;     // one past the label's name
  // Written as a label; not so a heading's identifier, which its toolchain makes unique.
  bool spelled = true;
};

// The label definitions of `text` in the syntaxes of `dialects`, in text order.
[[nodiscard]] std::vector<ChapterLabel> chapter_labels(std::string_view text,
                                                       const cite::Dialects& dialects = {});

// The chapters a manuscript is made of.
struct ChapterSet {
  std::filesystem::path root;                // the folder the chapters are named from
  std::vector<std::filesystem::path> files;  // in order; when empty, what a walk of root finds
  bool toolchain = false;  // the walk takes a toolchain's chapters, not only *.md files
  friend bool operator==(const ChapterSet&, const ChapterSet&) = default;
};

// The chapters of a project: its manifest's files, or every *.md file under its root.
[[nodiscard]] ChapterSet chapter_set(const project::Project& project);
// The chapters of a book: orvel.toml's files or its toolchain's list, else what the walk of its
// root finds (with its toolchain's, a walk for chapters of every kind).
[[nodiscard]] ChapterSet chapter_set(const project::Book& book);

// The chapters of one project and the labels each defines. With a watch (platform::Watch), a
// chapter's file and the folders listed are looked at again only when reported changed; without
// one, at every refresh, by their identities.
class Manuscript {
 public:
  explicit Manuscript(std::filesystem::path root, std::unique_ptr<platform::Watch> watch = nullptr);

  // The syntaxes its chapters' labels are read in; a change reads every chapter again.
  void set_dialects(const cite::Dialects& dialects);
  [[nodiscard]] const cite::Dialects& dialects() const { return dialects_; }

  // The chapters, in order: the set's files, or what a walk of the root finds (the folders'
  // listing kept while their identities hold).
  void set_chapters(const ChapterSet& set);
  // `labels` as those of the document at `path` (an editor's text, or the checker's); true when
  // they differ from the document's last ones in a label or a line.
  bool set_open(const std::string& path, std::vector<ChapterLabel> labels);
  // The document at `path` counts with its file again.
  void close(const std::string& path);
  // Reads again the files of the chapters that are not open and whose identity changed (those
  // watched: that were reported changed when set_chapters was last called).
  void refresh();

  // Whether some chapter defines `label`.
  [[nodiscard]] bool defines(std::string_view label) const;
  // The first definition of `label` in chapter order: the chapter's path and the label block.
  struct Definition {
    const std::string* path;
    const ChapterLabel* label;
  };
  [[nodiscard]] std::optional<Definition> first_definition(std::string_view label) const;
  // A warning on each label block of the document at `path` that an earlier block defines.
  void add_duplicates(const std::string& path, std::vector<Finding>& out) const;
  // Every label of every chapter but `path`, in chapter order, with the chapter's path
  // relative to the root.
  [[nodiscard]] std::vector<ChapterLabelName> other_labels(const std::string& path) const;
  // The path relative to the root, with "/" between names.
  [[nodiscard]] std::string relative(const std::string& path) const;
  [[nodiscard]] bool is_chapter(const std::string& path) const;
  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  // The chapters' paths, in order, each once.
  [[nodiscard]] const std::vector<std::string>& chapters() const { return order_; }

 private:
  using Labels = std::vector<ChapterLabel>;
  struct Source {
    Labels labels;
    std::uint64_t read = 0;  // the read of files_ its labels are from; 0: none (an editor's)
    bool open = false;
    bool chapter = false;
    bool watched = false;  // a change of its file would be reported by watch_
  };
  void count(const Source& s, int by);
  // Takes the labels of the chapter at `path` from its file's entry in files_.
  void take_read(const std::string& path, Source& s, const FileMemo<Labels>::Entry& file);
  // Takes what watch_ reports into changed_ and everything_changed_.
  void take_changes();
  // Whether the listing of the root still holds.
  bool listing_holds();
  // Lists the root: its Markdown files; the folders into listed_, each watched before it is
  // listed.
  std::vector<std::string> list();
  // Watches `dir` if it is not yet.
  void watch_folder(const std::filesystem::path& dir);

  std::filesystem::path root_;
  cite::Dialects dialects_;
  std::vector<std::string> order_;            // the chapters' paths
  StringMap<Source> sources_;                 // chapters and open documents, by path
  FileMemo<Labels> file_labels_;              // the labels of the chapters' files
  std::vector<Source*> chapter_sources_;      // those of order_, in its order
  StringMap<std::uint32_t> counts_;           // label -> definitions in all chapters
  std::vector<std::filesystem::path> files_;  // the set's files that order_ was made from
  bool toolchain_walk_ = false;               // the walk takes a toolchain's chapters
  // The folders of the root's listing, with their identities.
  std::vector<std::pair<std::filesystem::path, std::optional<FileIdentity>>> listed_;
  bool listing_kept_ = false;
  // What the system reports changed, until refresh() has looked at it.
  std::unique_ptr<platform::Watch> watch_;
  StringMap<bool> folders_;  // the folders given to watch_, and whether it watches them
  StringSet changed_;        // paths reported changed
  bool everything_changed_ = false;
};

// The manuscripts of every project analysed in manuscript mode, by root.
class Manuscripts {
 public:
  using MakeWatch = std::function<std::unique_ptr<platform::Watch>()>;
  // Each manuscript made from now on watches its files with what `make` makes (a server's; a
  // one-shot check makes none).
  void watch_with(MakeWatch make) { make_watch_ = std::move(make); }
  [[nodiscard]] Manuscript& of(const ChapterSet& chapters, const cite::Dialects& dialects = {});
  // The manuscript whose root is `root`, if there is one.
  [[nodiscard]] Manuscript* find(const std::filesystem::path& root);
  // The document at `path` is closed in every manuscript.
  void close(const std::string& path);

 private:
  StringMap<Manuscript> by_root_;
  MakeWatch make_watch_;
};

// The labels a document's cross-references may name in manuscript mode: its own and those of
// every chapter.
class ManuscriptScope final : public LabelScope {
 public:
  ManuscriptScope(const Manuscript& manuscript, const std::vector<ChapterLabel>& own);
  [[nodiscard]] bool defines(std::string_view label) const override;

 private:
  const Manuscript& manuscript_;
  StringSet own_;
};

}  // namespace orvel::analysis
