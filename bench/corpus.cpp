// Generated benchmark inputs.
#include "corpus.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace orvel::bench {
namespace {

// A small deterministic generator, so every run measures the same text.
struct Rng {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  std::uint64_t next() {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    return s;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

constexpr std::array<std::string_view, 24> kWords = {
    "the",  "manuscript", "river",   "of",        "light", "and",      "measured", "across",
    "a",    "season",     "between", "tides",     "which", "never",    "quite",    "settled",
    "into", "form",       "while",   "observers", "noted", "patterns", "in",       "sediment"};
constexpr std::array<std::string_view, 6> kTypographic = {"\u2019", "\u201C", "\u201D",
                                                          "\u2014", "\u2013", "\u2026"};

}  // namespace

std::string manuscript(const ManuscriptShape& shape) {
  Rng rng;
  std::string out;
  out.reserve(shape.bytes + 4096);
  // Spread headings, citations and labels evenly over the text.
  const std::size_t per_heading = shape.bytes / (shape.headings + 1);
  const std::size_t per_citation = shape.bytes / (shape.citations + 1);
  const std::size_t per_label = shape.bytes / (shape.labels + 1);
  std::size_t headings = 0, citations = 0, labels = 0, xrefs = 0, since_typo = 0, lines = 0;

  const auto word = [&] {
    out += kWords[rng.below(kWords.size())];
    if (shape.typographic && since_typo >= 200) {
      out += kTypographic[rng.below(kTypographic.size())];
      since_typo = 0;
    }
  };

  while (out.size() < shape.bytes) {
    const std::size_t before = out.size();
    if (headings < shape.headings && out.size() >= headings * per_heading) {
      out += std::string(1 + headings % 3, '#');
      out += " Section ";
      out += std::to_string(headings);
      if (labels < shape.labels && out.size() >= labels * per_label) {
        out += " {#sec:" + std::to_string(labels++) + "}";
      }
      out += "\n\n";
      ++headings;
    } else if (++lines % 41 == 0) {
      out += "```python\nprint(\"@not_a_citation\")\n```\n\n";
    } else if (lines % 23 == 0) {
      out += "- a list item with a few words\n- another item\n\n";
    } else {
      // One sentence per line (semantic line breaks), now and then two.
      const std::size_t words = 6 + rng.below(10);
      out += "The ";
      for (std::size_t i = 0; i < words; ++i) {
        word();
        out += ' ';
        if (i == words / 2 && citations < shape.citations &&
            out.size() >= citations * per_citation) {
          out += "[@bib" + std::to_string(rng.below(shape.bib_entries)) + "] ";
          ++citations;
        }
        if (i == words / 3 && xrefs < labels) out += "see @sec:" + std::to_string(xrefs++) + " ";
      }
      out += lines % 17 == 0 ? "end. Then another sentence follows.\n" : "end.\n";
      if (lines % 5 == 0) out += '\n';
    }
    since_typo += out.size() - before;
  }
  return out;
}

std::string bibtex(std::size_t entries) {
  std::string out;
  out.reserve(entries * 320);
  out += "@string{jgr = {Journal of Geophysical Research}}\n\n";
  for (std::size_t i = 0; i < entries; ++i) {
    const std::string n = std::to_string(i);
    out += "@article{bib" + n + ",\n";
    out += "  author    = {Surname, Given and Other, Person and {The Working Group}},\n";
    out += "  title     = {A {Study} of Tides and {Sediment} in Basin " + n + "},\n";
    out += "  journaltitle = jgr,\n";
    out += "  year      = {" + std::to_string(1950 + i % 70) + "},\n";
    out += "  volume    = {" + std::to_string(i % 90) + "},\n";
    out += "  pages     = {1--" + std::to_string(10 + i % 300) + "},\n";
    out += "  doi       = {10.1000/basin." + n + "},\n";
    out += "}\n\n";
  }
  return out;
}

std::string csl_json(std::size_t entries) {
  std::string out = "[\n";
  out.reserve(entries * 300);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::string n = std::to_string(i);
    if (i) out += ",\n";
    out += "  {\"id\": \"bib" + n + "\", \"type\": \"article-journal\", ";
    out += "\"title\": \"A Study of Tides and Sediment in Basin " + n + "\", ";
    out +=
        "\"author\": [{\"family\": \"Surname\", \"given\": \"Given\"}, "
        "{\"literal\": \"The Working Group\"}], ";
    out += "\"issued\": {\"date-parts\": [[" + std::to_string(1950 + i % 70) + "]]}, ";
    out += "\"DOI\": \"10.1000/basin." + n + "\"}";
  }
  out += "\n]\n";
  return out;
}

namespace {

// Family names as a library spreads them: a few common ones, many rare.
constexpr std::string_view kFamilies[] = {
    "Smith",  "Johnson", "Okafor",   "Nakamura",  "Garcia", "Müller",   "Rossi",   "Smithson",
    "Chen",   "Dubois",  "Kowalski", "Haddad",    "Silva",  "Andersen", "Ivanova", "O'Brien",
    "Tanaka", "Novak",   "Fischer",  "Lindqvist", "Moreau", "Petrov",   "Schmidt", "Walker",
    "Yilmaz", "Kim",     "Larsen",   "Bianchi",   "Nguyen", "Hughes",   "Baker",   "Mendes"};
constexpr std::string_view kTopics[] = {"Tides",     "Sediment", "Glaciers", "Rivers",
                                        "Deltas",    "Erosion",  "Monsoons", "Aquifers",
                                        "Estuaries", "Dunes",    "Reefs",    "Wetlands"};

struct LibraryEntry {
  std::string key, family1, given1, family2, title, year, journal, doi;
};

LibraryEntry library_entry(std::size_t i) {
  const std::size_t n_families = std::size(kFamilies);
  LibraryEntry e;
  e.key = "bib" + std::to_string(i);
  e.family1 = kFamilies[(i * 7 + i / n_families) % n_families];
  e.given1 = std::string(1, static_cast<char>('A' + i % 26)) + ".";
  e.family2 = kFamilies[(i * 13 + 5) % n_families];
  e.title = "On " + std::string(kTopics[i % std::size(kTopics)]) + " and " +
            std::string(kTopics[(i / 7) % std::size(kTopics)]) + " in Basin " + std::to_string(i);
  e.year = std::to_string(1950 + i % 75);
  e.journal = "Journal of Basin Studies " + std::to_string(i % 40);
  e.doi = "10.1000/basin." + std::to_string(i);
  return e;
}

// A YAML or JSON double-quoted scalar of plain text.
std::string quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

}  // namespace

std::string library(LibraryFormat format, std::size_t entries, std::size_t first) {
  std::string out;
  out.reserve(entries * 330);
  if (format == LibraryFormat::csl_json) out += "[\n";
  if (format == LibraryFormat::csl_yaml) out += "---\nreferences:\n";
  for (std::size_t i = first; i < first + entries; ++i) {
    const LibraryEntry e = library_entry(i);
    switch (format) {
      case LibraryFormat::bibtex:
        out += "@article{" + e.key + ",\n";
        out += "  author  = {" + e.family1 + ", " + e.given1 + " and " + e.family2 + ", Q.},\n";
        out += "  title   = {" + e.title + "},\n";
        out += "  journal = {" + e.journal + "},\n";
        out += "  year    = {" + e.year + "},\n";
        out += "  doi     = {" + e.doi + "},\n";
        out += "}\n\n";
        break;
      case LibraryFormat::csl_json:
        if (i != first) out += ",\n";
        out += "  {\"id\": " + quoted(e.key) + ", \"type\": \"article-journal\", \"title\": ";
        out += quoted(e.title) + ", \"author\": [{\"family\": " + quoted(e.family1);
        out += ", \"given\": " + quoted(e.given1) + "}, {\"family\": " + quoted(e.family2);
        out += ", \"given\": \"Q.\"}], \"container-title\": " + quoted(e.journal);
        out += ", \"issued\": {\"date-parts\": [[" + e.year + "]]}, \"DOI\": ";
        out += quoted(e.doi) + "}";
        break;
      case LibraryFormat::csl_yaml:
        out += "- id: " + e.key + "\n  type: article-journal\n  title: " + quoted(e.title);
        out += "\n  author:\n  - family: " + quoted(e.family1) + "\n    given: " + e.given1;
        out += "\n  - family: " + quoted(e.family2) + "\n    given: Q.\n  container-title: ";
        out += quoted(e.journal) + "\n  issued:\n    date-parts:\n    - - " + e.year;
        out += "\n  DOI: " + e.doi + "\n";
        break;
    }
  }
  if (format == LibraryFormat::csl_json) out += "\n]\n";
  if (format == LibraryFormat::csl_yaml) out += "...\n";
  return out;
}

}  // namespace orvel::bench
