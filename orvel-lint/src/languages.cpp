// The table of languages. Quotation marks: CLDR's delimiters (primary and alternate, as ICU 72
// ships them with CLDR 42); `also` holds the pairs the language's printed books use beside them,
// so that a correct mark is never reported or rewritten.
#include <cstddef>
#include <string>

#include "orvel/ascii.hpp"
#include "orvel/conventions.hpp"

namespace orvel::lint {
namespace {

// “ ” ‘ ’ „ ‚ « » ‹ ›
constexpr char32_t kLdq = 0x201C, kRdq = 0x201D, kLsq = 0x2018, kRsq = 0x2019;
constexpr char32_t kLow9d = 0x201E, kLow9s = 0x201A;
constexpr char32_t kLaquo = 0x00AB, kRaquo = 0x00BB, kLsaquo = 0x2039, kRsaquo = 0x203A;

constexpr std::string_view kEnglishAbbreviations[] = {"e.g.", "i.e.",  "Dr.", "Mr.",  "Mrs.",
                                                      "Ms.",  "Prof.", "vs.", "etc.", "et al.",
                                                      "cf.",  "Fig.",  "No."};
constexpr std::string_view kGermanAbbreviations[] = {"z.B.", "d.h.", "bzw.", "usw.", "vgl.",
                                                     "Vgl.", "sog.", "ca.",  "Nr.",  "S."};
constexpr std::string_view kFrenchAbbreviations[] = {"M.", "Mme", "p.", "cf.", "etc."};

// German books also print »…« and ›…‹; Swiss German follows CLDR's older de-CH, « » and ‹ ›,
// while CLDR 42 gives de-CH the marks of de.
constexpr QuotePair kGermanAlso[] = {{kRaquo, kLaquo}, {kRsaquo, kLsaquo}};
constexpr QuotePair kSwissAlso[] = {{kLow9d, kLdq}, {kLow9s, kLsq}};
// French books nest “ ” inside « »; fr-CH nests ‹ ›.
constexpr QuotePair kFrenchAlso[] = {{kLdq, kRdq}, {kLsaquo, kRsaquo}};
constexpr QuotePair kPortugueseAlso[] = {{kLaquo, kRaquo}};  // pt-PT
constexpr QuotePair kDutchAlso[] = {{kLdq, kRdq}};
constexpr QuotePair kDanishAlso[] = {{kRaquo, kLaquo}, {kRsaquo, kLsaquo}};
constexpr QuotePair kSpanishAlso[] = {{kLsq, kRsq}};  // the third level

constexpr Language kLanguages[] = {
    {"en", {{{kLdq, kRdq}, {kLsq, kRsq}}}, {}, true, false, false, kEnglishAbbreviations},
    {"fr",
     {{{kLaquo, kRaquo}, {kLaquo, kRaquo}}},
     kFrenchAlso,
     false,
     true,
     false,
     kFrenchAbbreviations},
    {"de",
     {{{kLow9d, kLdq}, {kLow9s, kLsq}}},
     kGermanAlso,
     false,
     false,
     true,
     kGermanAbbreviations},
    {"de-CH",
     {{{kLaquo, kRaquo}, {kLsaquo, kRsaquo}}},
     kSwissAlso,
     false,
     false,
     true,
     kGermanAbbreviations},
    {"es", {{{kLaquo, kRaquo}, {kLdq, kRdq}}}, kSpanishAlso, false, false, false, {}},
    {"it", {{{kLaquo, kRaquo}, {kLdq, kRdq}}}, {}, false, false, false, {}},
    {"pt", {{{kLdq, kRdq}, {kLsq, kRsq}}}, kPortugueseAlso, false, false, false, {}},
    {"nl", {{{kLsq, kRsq}, {kLsq, kRsq}}}, kDutchAlso, false, false, false, {}},
    {"sv", {{{kRdq, kRdq}, {kRsq, kRsq}}}, {}, false, false, false, {}},
    {"da", {{{kLdq, kRdq}, {kLsq, kRsq}}}, kDanishAlso, false, false, true, {}},
    {"nb", {{{kLaquo, kRaquo}, {kLsq, kRsq}}}, {}, false, false, true, {}},
    {"fi", {{{kRdq, kRdq}, {kRsq, kRsq}}}, {}, false, false, true, {}},
    {"pl", {{{kLow9d, kRdq}, {kLaquo, kRaquo}}}, {}, false, false, true, {}},
    {"cs", {{{kLow9d, kLdq}, {kLow9s, kLsq}}}, {}, false, false, true, {}},
    {"ru", {{{kLaquo, kRaquo}, {kLow9d, kLdq}}}, {}, false, false, false, {}},
    {"uk", {{{kLaquo, kRaquo}, {kLow9d, kLdq}}}, {}, false, false, false, {}},
};

// Tags that name a language of the table under another code.
struct Alias {
  std::string_view tag;
  std::string_view language;
};
constexpr Alias kAliases[] = {{"no", "nb"}, {"nn", "nb"}};

constexpr Language kUnknown{"", {{{kLdq, kRdq}, {kLsq, kRsq}}}, {}, false, false, false, {}, true};

const Language* exact(std::string_view tag) {
  for (const Alias& a : kAliases)
    if (equals_ascii_ci(a.tag, tag)) tag = a.language;
  for (const Language& l : kLanguages)
    if (equals_ascii_ci(l.tag, tag)) return &l;
  return nullptr;
}

}  // namespace

std::span<const Language> languages() {
  return kLanguages;
}

const Language& language_for(std::string_view tag) {
  std::string normal(tag);
  for (char& c : normal)
    if (c == '_') c = '-';
  std::string_view rest = normal;
  while (!rest.empty()) {
    if (const Language* l = exact(rest)) return *l;
    const std::size_t dash = rest.rfind('-');
    if (dash == std::string_view::npos) break;
    rest = rest.substr(0, dash);
  }
  return kUnknown;
}

}  // namespace orvel::lint
