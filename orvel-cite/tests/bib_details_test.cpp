// Entry details: the fields a writer sees, made readable, and where each entry stands.
#include "orvel/bib_details.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvel::cite {
namespace {

// Each case is traced from left to right. For "na\\\"\\i ve", the \" accent takes the dotless \i
// as an i, eats the space after the control word, and composes ï. A command that is neither an
// accent nor a symbol, such as \emph, prints nothing but leaves its argument.
TEST(ReadableLatex, AccentsEscapesAndCommands) {
  struct Case {
    const char* latex;
    const char* shown;
  };
  const Case cases[] = {
      {"{DNA} of {\\'E}cole", "DNA of École"},
      {"G\\\"{o}del, Escher", "Gödel, Escher"},
      {"Erd\\H{o}s and Ko\\v{c}i", "Erdős and Koči"},
      {"\\c{C}a va, na\\\"\\i ve", "Ça va, naïve"},
      {"\\ss{} and \\o\\ae", "ß and øæ"},
      {"Tom \\& Jerry: 50\\% \\_x\\_ \\{b\\}", "Tom & Jerry: 50% _x_ {b}"},
      {"\\emph{Very} \\textbf{bold}~idea", "Very bold idea"},
      {"  Lines\n   folded\t", "Lines folded"},
      {"$E=mc^2$ \\LaTeX", "E=mc^2 LaTeX"},
      {"\\v{x}", "x\u030C"},  // no precomposed form: the combining mark follows
      {"unclosed {\\'", "unclosed"},
      {"trailing \\", "trailing"},
  };
  // The text of each case is streamed after a failure, so the case that failed can be told apart.
  for (const Case& c : cases) EXPECT_EQ(readable_latex(c.latex), c.shown) << c.latex;

  // Output stops once it grows past kMaxDetailBytes. That is one x beyond the cut, so the é is
  // never reached; take() keeps kMaxDetailBytes x's and adds "...".
  const std::string cut = readable_latex(std::string(2000, 'x') + "\u00E9");
  EXPECT_EQ(cut, std::string(kMaxDetailBytes, 'x') + "...");
  // With kMaxDetailBytes - 1 x's, the first é makes the size kMaxDetailBytes + 1. The cut falls on
  // the é's second byte, a continuation byte, so it moves back one, and the é is dropped whole.
  EXPECT_EQ(readable_latex(std::string(kMaxDetailBytes - 1, 'x') + "\u00E9\u00E9"),
            std::string(kMaxDetailBytes - 1, 'x') + "...");  // cut at a character boundary
}

TEST(BibDetails, BibTeXFields) {
  const std::string text =
      "% refs\n"
      "@article{wave2020,\n"
      "  author = {Smith, John and Ludwig van Beethoven and {World Health Organization} and Doe, "
      "J.},\n"
      "  title = {Waves of the {A}tlantic},\n"
      "  journal = \"Journal of \" # {Oceans},\n"
      "  year = 2020,\n"
      "}\n"
      "@incollection{ tide2019 , editor={M\\\"uller, Anna and others}, booktitle={Tides},\n"
      "  publisher={Press}, date={2019-04-01}}\n"
      "@string{x = {y}}\n"
      "@book{bare, publisher = {Only Press}}\n";
  const std::vector<BibDetails> d = parse_bib_details(text);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].key, "wave2020");
  // "Smith, John" gives the part before the comma, and "Ludwig van Beethoven" gives "van
  // Beethoven". A braced name is kept whole. Only kShownAuthors names are kept, while Doe is still
  // counted.
  EXPECT_EQ(d[0].authors,
            (std::vector<std::string>{"Smith", "van Beethoven", "World Health Organization"}));
  EXPECT_EQ(d[0].author_count, 4u);
  EXPECT_EQ(d[0].title, "Waves of the Atlantic");
  // Both parts of the # concatenation are joined into one value.
  EXPECT_EQ(d[0].container, "Journal of Oceans");
  EXPECT_EQ(d[0].year, "2020");
  EXPECT_EQ(d[0].start, (FilePoint{1, 0}));
  EXPECT_EQ(d[0].end, (FilePoint{1, 17}));

  EXPECT_EQ(d[1].key, "tide2019");
  EXPECT_EQ(d[1].authors, (std::vector<std::string>{"Müller"}));  // editors stand in
  // "others" is counted but not named.
  EXPECT_EQ(d[1].author_count, 2u);
  EXPECT_EQ(d[1].container, "Tides");  // the book before the publisher
  // The year is the first four-digit run of the date field.
  EXPECT_EQ(d[1].year, "2019");
  EXPECT_EQ(d[1].start, (FilePoint{7, 0}));
  EXPECT_EQ(d[1].end, (FilePoint{7, 23}));

  EXPECT_EQ(d[2].key, "bare");
  // The details give no title here, whereas parse_bib falls back to the key; the publisher stands
  // in as the container.
  EXPECT_EQ(d[2].title, "");
  EXPECT_TRUE(d[2].authors.empty());
  EXPECT_EQ(d[2].container, "Only Press");
  EXPECT_EQ(d[2].start, (FilePoint{10, 0}));
}

TEST(BibDetails, CslJsonItems) {
  const std::string text = R"([
  {"id": "oak99", "title": "A  Study",
   "author": [{"family": "Oak", "given": "A."}, {"literal": "The Board"},
              {"family": "Beethoven", "non-dropping-particle": "van"}, {"family": "Four"}],
   "issued": {"date-parts": [[1999, 5]]}, "container-title": "Trees"},
  7,
  {"id": "elm01", "editor": [{"family": "Elm"}], "issued": {"raw": "spring 2001"},
   "publisher": "Leaf"},
  {"id": "😀", "issued": {"date-parts": [["1850"]]}}
])";
  const std::vector<BibDetails> d = parse_csl_json_details(text);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].key, "oak99");
  EXPECT_EQ(d[0].title, "A Study");
  // A literal name is used as it stands, and a non-dropping particle is put before the family
  // name. As in BibTeX, the fourth author is only counted.
  EXPECT_EQ(d[0].authors, (std::vector<std::string>{"Oak", "The Board", "van Beethoven"}));
  EXPECT_EQ(d[0].author_count, 4u);
  EXPECT_EQ(d[0].year, "1999");
  EXPECT_EQ(d[0].container, "Trees");
  EXPECT_EQ(d[0].start, (FilePoint{1, 2}));
  EXPECT_EQ(d[0].end, (FilePoint{4, 69}));
  EXPECT_EQ(d[1].authors, (std::vector<std::string>{"Elm"}));
  // A raw date falls back to its first four-digit run.
  EXPECT_EQ(d[1].year, "2001");
  EXPECT_EQ(d[1].container, "Leaf");
  EXPECT_EQ(d[1].start, (FilePoint{6, 2}));
  // A date part written as a string is taken as the year too.
  EXPECT_EQ(d[2].year, "1850");
  EXPECT_EQ(d[2].start, (FilePoint{8, 2}));

  // A leading UTF-8 byte order mark is accepted before the array.
  EXPECT_TRUE(parse_csl_json_details("\xEF\xBB\xBF[]").empty());
  // A trailing comma makes the whole text malformed, and no item is returned, not even the one
  // before it.
  EXPECT_TRUE(parse_csl_json_details("[{\"id\": \"a\"},]").empty());
}

}  // namespace
}  // namespace orvel::cite
