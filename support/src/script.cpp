// Scripts and general categories over ICU.
#include "orvel/script.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace orvel {
namespace {

// Gives ICU's general category code for `cp`, which the is_* predicates below compare against
// ICU's category constants.
std::int8_t category(char32_t cp) {
  return u_charType(static_cast<UChar32>(cp));
}

}  // namespace

// The ICU script code becomes a Script by a plain cast, so Script values follow UScriptCode's
// numbering; when ICU reports a failure the answer is kCommonScript instead.
Script script_of(char32_t cp) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode code = uscript_getScript(static_cast<UChar32>(cp), &status);
  return U_FAILURE(status) ? kCommonScript : static_cast<Script>(code);
}

// ICU gives a null name for a code it cannot name, and that case reads as "Unknown".
std::string_view script_name(Script script) {
  const char* name = uscript_getName(static_cast<UScriptCode>(script));
  return name ? std::string_view(name) : std::string_view("Unknown");
}

// Both scripts must be in the set that `cjk` tests (Han, Hiragana, Katakana, Bopomofo, Hangul,
// Latin); a pair with any other script gives false.
bool scripts_mix_legitimately(Script a, Script b) {
  const auto cjk = [](Script s) {
    return s == USCRIPT_HAN || s == USCRIPT_HIRAGANA || s == USCRIPT_KATAKANA ||
           s == USCRIPT_BOPOMOFO || s == USCRIPT_HANGUL || s == USCRIPT_LATIN;
  };
  if (!cjk(a) || !cjk(b)) return false;
  // Han goes with each of the others; Hiragana with Katakana; Latin with all of them. Hangul or
  // Bopomofo with Japanese kana is no one language's writing.
  const auto kana = [](Script s) { return s == USCRIPT_HIRAGANA || s == USCRIPT_KATAKANA; };
  // Once both are in the set, any pair holding Han or Latin passes: Latin with Hangul is true, and
  // so is Han with Katakana.
  if (a == USCRIPT_HAN || b == USCRIPT_HAN || a == USCRIPT_LATIN || b == USCRIPT_LATIN) return true;
  // Only pairs among Hiragana, Katakana, Bopomofo and Hangul get here, and they pass just when
  // both are kana: Hiragana with Katakana is true, Hangul with Katakana false.
  return kana(a) && kana(b);
}

bool is_format_character(char32_t cp) {
  return category(cp) == U_FORMAT_CHAR;
}

bool is_control_character(char32_t cp) {
  return category(cp) == U_CONTROL_CHAR;
}

// Line and paragraph separators count as well, so this is wider than the space-separator category
// alone.
bool is_space_separator(char32_t cp) {
  const std::int8_t c = category(cp);
  return c == U_SPACE_SEPARATOR || c == U_LINE_SEPARATOR || c == U_PARAGRAPH_SEPARATOR;
}

// Non-spacing, spacing combining and enclosing marks all count.
bool is_mark(char32_t cp) {
  const std::int8_t c = category(cp);
  return c == U_NON_SPACING_MARK || c == U_COMBINING_SPACING_MARK || c == U_ENCLOSING_MARK;
}

// Titlecase letters count as upper case too.
bool is_upper_case(char32_t cp) {
  const std::int8_t c = category(cp);
  return c == U_UPPERCASE_LETTER || c == U_TITLECASE_LETTER;
}

// Unlike is_alphanumeric, which asks for ICU's Alphabetic property, this asks u_isalpha, which
// tests for the letter categories.
bool is_letter(char32_t cp) {
  return u_isalpha(static_cast<UChar32>(cp)) != 0;
}

namespace {

// Extended_Pictographic as Unicode 15 (ICU 72) gives it, kept here: ICU reads this property from
// its data file, which the self-contained and Windows builds do not carry.
constexpr std::pair<char32_t, char32_t> kPictographic[] = {
    {0xA9, 0xA9},       {0xAE, 0xAE},       {0x203C, 0x203C},   {0x2049, 0x2049},
    {0x2122, 0x2122},   {0x2139, 0x2139},   {0x2194, 0x2199},   {0x21A9, 0x21AA},
    {0x231A, 0x231B},   {0x2328, 0x2328},   {0x2388, 0x2388},   {0x23CF, 0x23CF},
    {0x23E9, 0x23F3},   {0x23F8, 0x23FA},   {0x24C2, 0x24C2},   {0x25AA, 0x25AB},
    {0x25B6, 0x25B6},   {0x25C0, 0x25C0},   {0x25FB, 0x25FE},   {0x2600, 0x2605},
    {0x2607, 0x2612},   {0x2614, 0x2685},   {0x2690, 0x2705},   {0x2708, 0x2712},
    {0x2714, 0x2714},   {0x2716, 0x2716},   {0x271D, 0x271D},   {0x2721, 0x2721},
    {0x2728, 0x2728},   {0x2733, 0x2734},   {0x2744, 0x2744},   {0x2747, 0x2747},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},
    {0x2763, 0x2767},   {0x2795, 0x2797},   {0x27A1, 0x27A1},   {0x27B0, 0x27B0},
    {0x27BF, 0x27BF},   {0x2934, 0x2935},   {0x2B05, 0x2B07},   {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x3030, 0x3030},   {0x303D, 0x303D},
    {0x3297, 0x3297},   {0x3299, 0x3299},   {0x1F000, 0x1F0FF}, {0x1F10D, 0x1F10F},
    {0x1F12F, 0x1F12F}, {0x1F16C, 0x1F171}, {0x1F17E, 0x1F17F}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F1AD, 0x1F1E5}, {0x1F201, 0x1F20F}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F23A}, {0x1F23C, 0x1F23F}, {0x1F249, 0x1F3FA},
    {0x1F400, 0x1F53D}, {0x1F546, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F774, 0x1F77F},
    {0x1F7D5, 0x1F7FF}, {0x1F80C, 0x1F80F}, {0x1F848, 0x1F84F}, {0x1F85A, 0x1F85F},
    {0x1F888, 0x1F88F}, {0x1F8AE, 0x1F8FF}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945},
    {0x1F947, 0x1FAFF}, {0x1FC00, 0x1FFFD},
};

}  // namespace

// upper_bound on the ranges' first values finds the first range that starts after `cp`, so only
// the range before it can hold `cp`; the table must stay sorted and without overlaps. Example:
// 0x2195 stops at {0x21A9, 0x21AA}, the range before is {0x2194, 0x2199}, and 0x2195 <= 0x2199
// gives true; 0x2200 gets {0x21A9, 0x21AA} as the range before and lies past its end, so false; a
// code point below 0xA9 has no range before it.
bool is_pictographic(char32_t cp) {
  const auto* it = std::upper_bound(std::begin(kPictographic), std::end(kPictographic), cp,
                                    [](char32_t c, const auto& range) { return c < range.first; });
  return it != std::begin(kPictographic) && cp <= std::prev(it)->second;
}

}  // namespace orvel
