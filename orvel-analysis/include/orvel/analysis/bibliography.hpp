// Finding the bibliography that belongs to a document: the files its project declares (in
// orvel.toml, or through its toolchain: Quarto, bookdown, pandoc, front matter), or the first
// .bib file in the project root or the document's own directory. Each lookup reads the files
// afresh; the server remembers the keys by the file's identity (bibliography_cache.hpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvel/book.hpp"
#include "orvel/cite.hpp"
#include "orvel/error.hpp"
#include "orvel/hash.hpp"
#include "orvel/platform.hpp"
#include "orvel/project.hpp"

namespace orvel::analysis {

// What one lookup looked at, in order, so that its outcome can be explained.
struct BibliographyTrace {
  // One bibliography file that was read.
  struct Load {
    std::filesystem::path file;
    std::optional<Error> error;  // why it could not be read; nothing when it was
    std::size_t entries = 0;
  };
  // One directory listed for a *.bib file.
  struct Scan {
    std::filesystem::path dir;
    std::optional<std::filesystem::path> found;  // the first *.bib file, which was then read
  };

  std::vector<project::PassedOver> passed_over;   // manifests that failed to load, nearest first
  std::optional<std::filesystem::path> manifest;  // the manifest that was used
  std::optional<project::Project> project;        // and the project it made
  std::optional<std::filesystem::path> named;     // the file it names, joined with its root
  bool named_exists = false;                      // something exists at `named`
  std::vector<Scan> scans;                        // in order
  std::vector<Load> loads;  // the result is the last one, if it was read (but see `declared`)

  // The project as its toolchain reads it; always set by a lookup of a local file.
  std::shared_ptr<const project::Book> book;
  // Where the project declares several bibliographies (or one through its toolchain): each
  // file in order, and whether it exists. The result is then every file read, merged.
  struct Declared {
    std::filesystem::path file;
    std::filesystem::path declared_in;
    bool exists = false;
  };
  std::vector<Declared> declared;
  // A key that stands in two of them: the first file's entry is the one used.
  struct Repeated {
    std::string key;
    std::filesystem::path first;  // the file whose entry is used
    std::filesystem::path also;   // a later file that holds the key too
  };
  std::vector<Repeated> repeated;  // by key
  // Whether the declared files were used (one of them exists).
  [[nodiscard]] bool several() const {
    return std::any_of(declared.begin(), declared.end(),
                       [](const Declared& d) { return d.exists; });
  }
};

// Several files' entries as one: `more` after `into`, the first entry of a key winning where
// the entries are looked up by key. Each kind of entries has an overload found by its type.
inline void append_entries(std::vector<cite::BibEntry>& into, std::vector<cite::BibEntry>&& more,
                           const std::filesystem::path&) {
  into.insert(into.end(), std::make_move_iterator(more.begin()),
              std::make_move_iterator(more.end()));
}
inline void append_entries(std::vector<std::string>& into, std::vector<std::string>&& more,
                           const std::filesystem::path&) {
  into.insert(into.end(), std::make_move_iterator(more.begin()),
              std::make_move_iterator(more.end()));
}
template <class F>
void for_each_key(const std::vector<cite::BibEntry>& entries, F&& f) {
  for (const cite::BibEntry& e : entries) f(std::string_view(e.key));
}
template <class F>
void for_each_key(const std::vector<std::string>& keys, F&& f) {
  for (const std::string& k : keys) f(std::string_view(k));
}

template <class Entries>
struct BibliographyLookup {
  Entries entries;  // empty when there is no bibliography or it cannot be read
  BibliographyTrace trace;
};

// The last merge of several declared files, remembered by a cache so that a lookup that reads
// the same files, each still as it was read, takes the merge as it was rather than merging again
// (a 40,000-entry library merged at every keystroke). A part is the same when it names the same
// file and part_identity(entries) gives the same non-null address; the memo holds the parts, so
// that no address it compares is reused meanwhile.
template <class Entries>
struct MergedParts {
  std::vector<std::filesystem::path> files;
  std::vector<Entries> parts;
  Entries merged{};
  std::vector<BibliographyTrace::Repeated> repeated;
};

// The first file named *.bib that listing `dir` yields; nothing when there is none or the
// directory cannot be listed.
[[nodiscard]] std::optional<std::filesystem::path> first_bib_in_dir(
    const std::filesystem::path& dir);

// The bibliography lookup for the document at `document`, with `load(path, readers)` reading
// one file into a Result of a list (cite::load for whole entries). `text`, when given, is the
// document's current text, whose front matter may declare bibliographies. `memo`, when given
// (a MergedParts<Entries>*), remembers the last merge of several files.
template <class Loader, class Memo = std::nullptr_t>
[[nodiscard]] auto lookup_bibliography(const std::filesystem::path& document, Loader&& load,
                                       std::optional<std::string_view> text = std::nullopt,
                                       Memo memo = nullptr) {
  using Entries = std::remove_cvref_t<decltype(load(document, cite::Readers::JsonOrBib).value())>;
  BibliographyLookup<Entries> out{};
  BibliographyTrace& trace = out.trace;
  cite::Readers readers = cite::Readers::JsonOrBib;

  const auto read = [&](const std::filesystem::path& file) -> std::optional<Entries> {
    auto loaded = load(file, readers);
    if (!loaded) {
      trace.loads.push_back({file, loaded.error(), 0});
      return std::nullopt;
    }
    trace.loads.push_back({file, std::nullopt, loaded.value().size()});
    return std::move(loaded).value();
  };
  // The first *.bib file of `dir`; nothing when there is none, and also when it cannot be read:
  // later files are not looked at.
  const auto scan = [&](const std::filesystem::path& dir) -> std::optional<Entries> {
    const std::optional<std::filesystem::path> file = first_bib_in_dir(dir);
    trace.scans.push_back({dir, file});
    if (!file) return std::nullopt;
    return read(*file);
  };

  auto book = std::make_shared<project::Book>(project::discover_book(document, text));
  trace.passed_over = book->passed_over;
  const std::optional<project::Project>& project = book->manifest;
  trace.book = book;

  // Several files, or files a toolchain declares: each read in order, and merged.
  const project::Meta* meta = project ? &project->manifest.project : nullptr;
  const bool manifest_single = book->bibliographies_from_manifest && !meta->bibliography_listed;
  if (!book->bibliographies.empty() && !manifest_single) {
    if (project) {
      trace.manifest = project->root / "orvel.toml";
      trace.project = project;
    }
    readers = cite::Readers::CslYaml;
    for (const project::DeclaredBibliography& d : book->bibliographies) {
      std::error_code ec;
      trace.declared.push_back({d.path, d.declared_in, std::filesystem::exists(d.path, ec)});
    }
    if (trace.several()) {
      std::vector<std::pair<std::size_t, Entries>> parts;  // by declared file
      for (std::size_t i = 0; i < trace.declared.size(); ++i) {
        if (!trace.declared[i].exists) continue;
        if (std::optional<Entries> entries = read(trace.declared[i].file))
          parts.emplace_back(i, std::move(*entries));
      }
      if constexpr (!std::is_null_pointer_v<Memo>) {
        const auto same = [&] {
          if (memo->parts.size() != parts.size()) return false;
          for (std::size_t k = 0; k < parts.size(); ++k) {
            const void* was = part_identity(memo->parts[k]);
            if (was == nullptr || was != part_identity(parts[k].second) ||
                memo->files[k] != trace.declared[parts[k].first].file)
              return false;
          }
          return true;
        };
        if (same()) {
          out.entries = memo->merged;
          trace.repeated = memo->repeated;
          return out;
        }
        memo->files.clear();
        memo->parts.clear();
        for (const auto& [i, entries] : parts) {
          memo->files.push_back(trace.declared[i].file);
          memo->parts.push_back(entries);
        }
      }
      StringMap<std::size_t> owner;  // key -> the declared file whose entry is used
      for (auto& part : parts) {
        const std::size_t i = part.first;
        std::optional<Entries> entries(std::move(part.second));
        for_each_key(*entries, [&](std::string_view key) {
          const auto [it, fresh] = owner.try_emplace(std::string(key), i);
          if (!fresh && it->second != i &&
              (trace.repeated.empty() || trace.repeated.back().key != key ||
               trace.repeated.back().also != trace.declared[i].file))
            trace.repeated.push_back(
                {std::string(key), trace.declared[it->second].file, trace.declared[i].file});
        });
        append_entries(out.entries, std::move(*entries), trace.declared[i].file);
      }
      std::sort(trace.repeated.begin(), trace.repeated.end(),
                [](const auto& a, const auto& b) { return a.key < b.key; });
      if constexpr (!std::is_null_pointer_v<Memo>) {
        memo->merged = out.entries;
        memo->repeated = trace.repeated;
      }
      return out;
    }
    // None of them exists: the first *.bib file, as without a declaration.
    readers = cite::Readers::JsonOrBib;
    if (!project && !book->root.empty()) {
      if (auto entries = scan(book->root)) {
        out.entries = std::move(*entries);
        return out;
      }
    }
  }

  if (project) {
    trace.manifest = project->root / "orvel.toml";
    trace.project = project;
    if (manifest_single) {
      const std::string& named = meta->bibliography.front();
      trace.named =
          project->root / platform::path_from_utf8(named);  // an absolute path replaces the root
      std::error_code ec;
      trace.named_exists = std::filesystem::exists(*trace.named, ec);
      if (trace.named_exists) {
        if (auto entries = read(*trace.named)) out.entries = std::move(*entries);
        return out;
      }
    }
    if (auto entries = scan(project->root)) {
      out.entries = std::move(*entries);
      return out;
    }
  }
  if (document.has_parent_path()) {
    if (auto entries = scan(document.parent_path())) out.entries = std::move(*entries);
  }
  return out;
}

// The entries of the bibliography of the document at `document`; empty when there is none or
// it cannot be read.
[[nodiscard]] std::vector<cite::BibEntry> find_bibliography(const std::filesystem::path& document);

// The keys of that same bibliography, read without the titles (all the analysis needs).
[[nodiscard]] BibliographyLookup<std::vector<std::string>> lookup_bibliography_keys(
    const std::filesystem::path& document, std::optional<std::string_view> text = std::nullopt);

// The set of `keys`; duplicates collapse.
[[nodiscard]] StringSet key_set(std::vector<std::string> keys);

}  // namespace orvel::analysis
