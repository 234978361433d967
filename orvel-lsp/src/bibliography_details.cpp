// The details of a document's bibliography, remembered by the file's identity.
#include "bibliography_details.hpp"

#include <algorithm>
#include <utility>

#include "orvel/ascii.hpp"
#include "orvel/platform.hpp"
#include "orvel/unicode.hpp"
#include "orvel/utf8.hpp"

namespace orvel::lsp {
using namespace analysis;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kRememberedFiles = 4;

// The Latin letter that a lower-case letter of U+00E0 to U+017F is written with, without its
// accent; a space for those without one.
constexpr std::string_view kLatinBases =
    "aaaaaaaceeeeiiiidnooooo ouuuuyty"  // U+00E0
    "aaaaaaccccccccdd"
    "ddeeeeeeeeeegggg"
    "gggghhhhiiiiiiii"
    "iiiijjkkklllllll"  // U+0100
    "lllnnnnnnnnnoooo"
    "oooorrrrrrssssss"
    "ssttttttuuuuuuuu"
    "uuuuwwyyyzzzzzzs";

// `word` with its Latin letters' accents dropped, so that "muller" finds "müller".
std::string without_accents(std::string_view word) {
  std::string out;
  for (std::size_t at = 0; at < word.size();) {
    const utf8::Char c = utf8::decode(word, at);
    at += c.len;
    const char base = c.cp >= 0xE0 && c.cp < 0x180 ? kLatinBases[c.cp - 0xE0] : ' ';
    if (base != ' ') {
      out += base;
    } else {
      utf8::append(out, c.cp);
    }
  }
  return out;
}

// The words of `text` in lower case: runs of letters and digits; a word with accented Latin
// letters also without them.
std::vector<std::string> lower_words(std::string_view text) {
  std::vector<std::string> out;
  const std::string lower = is_ascii(text) ? std::string(text) : to_lower(text);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= lower.size(); ++i) {
    const bool word_byte = i < lower.size() && (is_ascii_alnum(lower[i]) ||
                                                static_cast<unsigned char>(lower[i]) >= 0x80);
    if (word_byte) continue;
    if (i > start) {
      std::string word = lower.substr(start, i - start);
      if (is_ascii(word)) {
        for (char& c : word) c = ascii_lower(c);
      } else if (std::string plain = without_accents(word); plain != word) {
        out.push_back(std::move(plain));
      }
      out.push_back(std::move(word));
    }
    start = i + 1;
  }
  return out;
}

}  // namespace

const cite::BibDetails* BibliographyIndex::find(std::string_view key) const {
  const auto it = by_key.find(key);
  return it == by_key.end() ? nullptr : &entries[it->second];
}

BibliographyIndex index_bibliography(std::vector<cite::BibDetails> entries) {
  BibliographyIndex out;
  out.words.reserve(entries.size());
  out.by_key.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const cite::BibDetails& e = entries[i];
    out.by_key.emplace(e.key, i);
    BibliographyIndex::Words words;
    for (const std::string& author : e.authors)
      for (std::string& w : lower_words(author)) words.authors.push_back(std::move(w));
    words.title = lower_words(e.title);
    out.words.push_back(std::move(words));
  }
  out.entries = std::move(entries);
  return out;
}

void BibliographyDetailsCache::Loaded::append(Loaded&& more, const fs::path& file) {
  files.emplace_back(size(), file);
  if (!index) {
    index = std::move(more.index);
    return;
  }
  if (!more.index) return;
  std::vector<cite::BibDetails> entries = index->entries;
  entries.insert(entries.end(), more.index->entries.begin(), more.index->entries.end());
  index = std::make_shared<const BibliographyIndex>(index_bibliography(std::move(entries)));
}

std::optional<fs::path> DocumentBibliography::file() const {
  if (trace.loads.empty()) return std::nullopt;
  return trace.loads.back().file;
}

std::string author_list(const cite::BibDetails& e) {
  std::string out;
  const std::size_t n = e.authors.size();
  const bool more = e.author_count > n;
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += (i + 1 == n && !more) ? " and " : ", ";
    out += e.authors[i];
  }
  if (more) out += n > 0 ? " et al." : "et al.";
  return out;
}

Result<BibliographyDetailsCache::Loaded> BibliographyDetailsCache::load(const fs::path& file,
                                                                        cite::Readers readers) {
  std::string path = platform::path_to_utf8(file);
  if (!used_.contains(path) && used_.size() >= kRememberedFiles) {
    const auto oldest =
        std::min_element(used_.begin(), used_.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    files_.erase(oldest->first);
    yaml_files_.erase(oldest->first);
    used_.erase(oldest);
  }
  used_[std::move(path)] = ++clock_;
  const bool yaml = cite::reads_as_yaml(platform::path_to_utf8(file.filename()), readers);
  return (yaml ? yaml_files_ : files_)
      .get(file,
           [readers](const fs::path& f, cite::Opened& opened) -> Result<Loaded> {
             Result<std::vector<cite::BibDetails>> details =
                 cite::load_details(f, &opened, readers);
             if (!details) return details.error();
             return Loaded{std::make_shared<const BibliographyIndex>(
                               index_bibliography(std::move(details).value())),
                           {}};
           })
      .value;
}

DocumentBibliography BibliographyDetailsCache::lookup(const fs::path& document) {
  auto found = lookup_bibliography(
      document, [this](const fs::path& file, cite::Readers readers) { return load(file, readers); },
      std::nullopt, &merged_);
  return {std::move(found.entries.index), std::move(found.trace), std::move(found.entries.files)};
}

std::optional<fs::path> DocumentBibliography::file_of(const cite::BibDetails* entry) const {
  if (files.empty() || !index) {
    if (trace.loads.empty()) return std::nullopt;
    return trace.loads.back().file;
  }
  const auto at = static_cast<std::size_t>(entry - index->entries.data());
  std::optional<fs::path> out;
  for (const auto& [first, file] : files)
    if (first <= at) out = file;
  return out;
}

}  // namespace orvel::lsp
