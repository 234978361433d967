// Tests of the lints under the writer's conventions: prose only, letters never, each
// language's own typography kept.
#include "orvel/conventions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "orvel/lint.hpp"

namespace orvel::lint {
namespace {

// "S<replacement>" for a SmartPunctuation finding, "N" for a NonAscii one, each with the text
// it covers: "S„:“" is “ to be replaced by „.
std::vector<std::string> described(std::string_view text, const std::vector<LintFinding>& found) {
  std::vector<std::string> out;
  for (const LintFinding& f : found) {
    std::string d = f.kind == LintKind::SmartPunctuation ? "S" + f.replacement : "N";
    d += ':';
    d += text.substr(f.start, f.end - f.start);
    out.push_back(d);
  }
  return out;
}

// The text as --fix leaves it: each replacement applied.
std::string fixed(std::string_view text, const std::vector<LintFinding>& found) {
  std::string out;
  std::size_t copied = 0;
  for (const LintFinding& f : found) {
    if (f.kind != LintKind::SmartPunctuation) continue;
    out.append(text.substr(copied, f.start - copied));
    out += f.replacement;
    copied = f.end;
  }
  out.append(text.substr(copied));
  return out;
}

TEST(Conventions, LanguageByCharacterByContext) {
  struct Case {
    std::string_view lang;
    std::string text;
    std::vector<std::string> found;
    std::string after_fix;  // empty: the text unchanged
  };
  const Case cases[] = {
      // Letters, in any script and language, and symbols: never.
      {"en", "Çetinkaya, Cramér and Müller paid 5 € at 20 °C 😀 Ω.\n", {}, ""},
      {"de", "Straße, Öl, ß.\n", {}, ""},
      // English keeps the ASCII advice, for every typographic character; another language's
      // quotes become ASCII ones.
      {"en",
       "It\u2019s \u201Cso\u201D \u2013 \u2026 \u00ABnon\u00BB\n",
       {"S':\u2019", "S\":\u201C", "S\":\u201D", "S-:\u2013", "S...:\u2026", "S\":\u00AB",
        "S\":\u00BB"},
       "It's \"so\" - ... \"non\"\n"},
      // German: its own „…“ and ‚…‘, and »…«, stay; English quotes become German ones; the
      // apostrophe, dashes and the ellipsis are correct.
      {"de",
       "\u201EWort\u201C, \u201AWort\u2018, \u00BBWort\u00AB, geht\u2019s \u2013 \u2026\n",
       {},
       ""},
      {"de",
       "Er sagte \u201CHallo\u201D.\n",
       {"S\u201E:\u201C", "S\u201C:\u201D"},
       "Er sagte \u201EHallo\u201C.\n"},
      {"de",
       "Sie \u2018zitiert\u2019 nur.\n",
       {"S\u201A:\u2018", "S\u2018:\u2019"},
       "Sie \u201Azitiert\u2018 nur.\n"},
      {"de-CH", "\u00ABWort\u00BB und \u201EWort\u201C\n", {}, ""},
      {"de-CH", "\u201CWort\u201D\n", {"S\u00AB:\u201C", "S\u00BB:\u201D"}, "\u00ABWort\u00BB\n"},
      // French: guillemets with their no-break spaces, no-break spaces before : ; ! ?, the
      // apostrophe.
      {"fr",
       "\u00AB\u00A0Oui\u00A0\u00BB, dit-il\u202F: l\u2019homme\u00A0! \u201Cbien\u201D "
       "\u2039un\u203A\n",
       {},
       ""},
      {"fr",
       "Il dit \u201EOui\u201C.\n",
       {"S\u00AB:\u201E", "S\u00BB:\u201C"},
       "Il dit \u00ABOui\u00BB.\n"},
      // Pandoc's escaped space stands for the no-break space: a closing guillemet stays closing
      // before "\\ ;" and before a citation.
      {"fr",
       "la forme (\u00AB\\ r\u00E9cit\\ \u00BB\\ ; \u00AB\\ prose\\ \u00BB), et "
       "\u00AB\\ soi\\ \u00BB[@k], \u00AB\\ moi \u00BB[^1].\n",
       {},
       ""},
      // A stray no-break space outside French is a finding whose fix is a space.
      {"de", "| Zelle\u00A0A |\n", {"S :\u00A0"}, "| Zelle A |\n"},
      {"sv", "\u201DCitat\u201D och \u2019inre\u2019\n", {}, ""},
      {"fi", "\u201DLainaus\u201D\n", {}, ""},
      {"pl", "\u201ECytat\u201D i \u00ABwewn\u0119trzny\u00BB\n", {}, ""},
      {"pl", "\u201CCytat\u201D\n", {"S\u201E:\u201C"}, "\u201ECytat\u201D\n"},
      {"ru",
       "\u00AB\u0426\u0438\u0442\u0430\u0442\u00BB \u0438 "
       "\u201E\u0432\u043D\u0443\u0442\u0440\u0438\u201C\n",
       {},
       ""},
      {"nl", "\u2018Citaat\u2019 en \u201Cook\u201D\n", {}, ""},
      {"it", "\u00ABCitazione\u00BB e \u201Cinterna\u201D\n", {}, ""},
      {"es", "\u00ABCita\u00BB y \u201Cinterna\u201D\n", {}, ""},
      {"pt", "\u201CCita\u00E7\u00E3o\u201D e \u2018interna\u2019\n", {}, ""},
      {"da", "\u201CCitat\u201D og \u00BBcitat\u00AB\n", {}, ""},
      {"nb", "\u00ABSitat\u00BB og \u2018indre\u2019\n", {}, ""},
      {"cs", "\u201ECit\u00E1t\u201C a \u201Avnit\u0159n\u00ED\u2018\n", {}, ""},
      {"uk", "\u00AB\u0426\u0438\u0442\u0430\u0442\u00BB\n", {}, ""},
      // Likely accidents, in every language.
      {"fr",
       "pages 12\u201115, soft\u00ADhyphen, zero\u200Bwidth, bidi\u202Etext, mark\uFEFFhere, "
       "em\u2003space, ctl\u0085x\n",
       {"N:\u2011", "N:\u00AD", "N:\u200B", "N:\u202E", "N:\uFEFF", "S :\u2003", "N:\u0085"},
       "pages 12\u201115, soft\u00ADhyphen, zero\u200Bwidth, bidi\u202Etext, mark\uFEFFhere, "
       "em space, ctl\u0085x\n"},
      {"en", "\uFEFFA byte order mark that opens the text is no accident.\n", {}, ""},
      {"en",
       "A word that mixes scripts: P\u0430ris, but \u041C\u043E\u0441\u043A\u0432\u0430 "
       "and \u6771\u4EACtower are fine.\n",
       {"N:\u0430"},
       ""},
      {"en", "Emoji joined: \U0001F468\u200D\U0001F469 are fine.\n", {}, ""},
      // Nothing outside prose: code, front matter, comments, math, URLs, attributes, LaTeX.
      {"en",
       "---\ntitle: \u201CBook\u201D \u2013 \u00E9\n---\n\n```r\nx <- \"\u2588 \u201Cy\u201D\"\n"
       "```\n\n    indented \u201Ccode\u201D\n\nSee `\u201Ccode\u201D` and $\u03B1 \u2013 \u03B2$ "
       "and $$\u2211\u2026$$ <!-- \u201Cnote\u201D -->\n<https://x.org/\u2013> "
       "[link](https://x.org/\u201Ca\u201D) https://x.org/\u2026 ![](f.png){#fig:x "
       "width=\u201C50%\u201D} \\cite[\u2013]{k}\n\n<div>\n\u201Chtml\u201D\n</div>\n",
       {},
       ""},
      // A comment that runs over lines, and display math over lines.
      {"en",
       "Text <!-- a\n\u201Cb\u201D\n--> \u201Cc\u201D\n$$\n\u2026\n$$\n",
       {"S\":\u201C", "S\":\u201D"},
       "Text <!-- a\n\u201Cb\u201D\n--> \"c\"\n$$\n\u2026\n$$\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + ": " + c.text);
    const Conventions conventions = conventions_for(c.text, language_for(c.lang));
    const std::vector<LintFinding> found = ascii_lints(c.text, conventions);
    EXPECT_EQ(described(c.text, found), c.found);
    EXPECT_EQ(fixed(c.text, found), c.after_fix.empty() ? c.text : c.after_fix);
  }
}

TEST(Conventions, WithoutALanguageEveryCharacterAsBefore) {
  const std::string text = "---\nt: \u00E9\n---\n`\u201C` \u00AB\u00A0x\u00A0\u00BB\n";
  EXPECT_EQ(ascii_lints(text, Conventions{}), ascii_lints(text));
  EXPECT_EQ(sembr_lints(text, Conventions{}), sembr_lints(text));
  EXPECT_EQ(ascii_lints(text).size(), 6u);
}

TEST(Conventions, LanguageTags) {
  struct Case {
    std::string_view tag;
    std::string_view language;
  };
  const Case cases[] = {{"fr", "fr"},       {"fr-CA", "fr"}, {"de-CH", "de-CH"},
                        {"de_CH", "de-CH"}, {"de-AT", "de"}, {"DE-ch-1996", "de-CH"},
                        {"en-US", "en"},    {"nn", "nb"},    {"no", "nb"},
                        {"pt-BR", "pt"},    {"ja", ""},      {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(language_for(c.tag).tag, c.language);
  }
  EXPECT_EQ(languages().size(), 16u);
}

TEST(Conventions, SentencesKnowTheirLanguage) {
  struct Case {
    std::string_view lang;
    std::string_view line;
    bool flagged;
  };
  const Case cases[] = {
      {"en", "See e.g. Smith for more.", false},
      {"en", "Ask Dr. Who and Mr. Smith, Mrs. Jones, Ms. Lee or Prof. Xu.", false},
      {"en", "It is A vs. B here.", false},
      {"en", "Apples, pears etc. Then more.", false},
      {"en", "Smith et al. Found it.", false},
      {"en", "As in Fig. One and No. Two, cf. Three.", false},
      {"en", "That is, i.e. The point.", false},
      {"en", "Written by J. R. R. Tolkien and M. Williams.", false},
      {"en", "The end. The next one.", true},
      {"en", "A sentence ends here. \u00C9mile starts the next.", true},
      {"en", "It ended. \u201CThen\u201D she spoke.", true},
      {"en", "Wait... What?", true},
      {"en", "It was 1990. Then it ended.", true},
      {"de", "Das ist z.B. Text, d.h. mehr, bzw. anders, usw. Ende.", false},
      {"de", "Das ist z. B. Text und d. h. mehr.", false},
      {"de", "Siehe S. 5 und Nr. 3, ca. 20 sog. Fakten.", false},
      {"de", "Vgl. Abschnitt zwei, vgl. Kapitel drei.", false},
      {"de", "Am 20. Juli geschah es.", false},
      {"de", "Im 19. Jahrhundert. Dann kam mehr.", true},
      {"de", "Das Jahr 1990. Dann kam mehr.", true},
      {"de", "Er sagte: \u201EJa.\u201C Dann ging er.", true},
      {"de", "N. Leontiev schrieb es.", false},
      {"en", "On 20. July it happened.", true},
      {"fr", "M. Dupont et Mme Durand, p. 12, cf. Annexe, etc. Fin.", false},
      {"fr", "Il a dit\u00A0: \u00AB\u00A0Non.\u00A0\u00BB Puis il est parti.", true},
      {"fr", "C\u2019est fini. \u00C0 demain.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + ": " + std::string(c.line));
    const std::string text = std::string(c.line) + "\n";
    EXPECT_EQ(sembr_lints(text, conventions_for(text, language_for(c.lang))).size(),
              c.flagged ? 1u : 0u);
  }
}

TEST(Conventions, SentencesOnlyInProse) {
  const std::string text =
      "---\ntitle: My Book. Part One\n---\n\n<!-- One. Two. -->\n\n```\nCode. Here.\n```\n\n"
      "Prose `a. B` and $x. Y$ stays one sentence.\n<!--\nOne. Two.\n-->\nReal one. Real two.\n";
  const std::vector<LintFinding> found =
      sembr_lints(text, conventions_for(text, language_for("en")));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(text.substr(found[0].start, found[0].end - found[0].start), "Real one. Real two.");
  // The same text without conventions: front matter and the comment lines count.
  EXPECT_EQ(sembr_lints(text).size(), 5u);
  // The quick fix breaks where the lint sees a boundary, not after an abbreviation.
  const std::string line = "Siehe z. B. Kapitel zwei. Dann mehr.\n";
  const auto breaks =
      sentence_breaks(line, 0, line.size() - 1, conventions_for(line, language_for("de")));
  ASSERT_EQ(breaks.size(), 1u);
  EXPECT_EQ(breaks[0].first, line.find(" Dann"));
}

TEST(Conventions, ProseRanges) {
  const std::string text = "---\na: 1\n---\nText `code` more.\n";
  const std::vector<ByteRange> prose = prose_ranges(text);
  ASSERT_EQ(prose.size(), 2u);
  EXPECT_EQ(text.substr(prose[0].first, prose[0].second - prose[0].first), "Text ");
  EXPECT_EQ(text.substr(prose[1].first, prose[1].second - prose[1].first), " more.\n");
  // A "---" that is never closed is a thematic break, not front matter.
  EXPECT_EQ(prose_ranges("---\nText.\n").size(), 1u);

  // A LaTeX command takes its {...} and [...] groups, nested or not; an unclosed one stays.
  const struct {
    std::string text;
    std::string prose;
  } commands[] = {
      {"a \\cite[p.~3]{k} b\n", "a  b\n"},      {"a \\textbf{x {y} z}} b\n", "a } b\n"},
      {"a \\textbf{x [y} z] b\n", "a  z] b\n"}, {"a \\x{ \\y{z} w\n", "a {  w\n"},
      {"a \\x[ \\y[z] w\n", "a [  w\n"},
  };
  for (const auto& c : commands) {
    std::string prose;
    for (const ByteRange& r : prose_ranges(c.text))
      prose += c.text.substr(r.first, r.second - r.first);
    EXPECT_EQ(prose, c.prose) << c.text;
  }
}

}  // namespace
}  // namespace orvel::lint
