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

}  // namespace orvel::bench
