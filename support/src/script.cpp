// Scripts and general categories over ICU.
#include "orvel/script.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace orvel {
namespace {

std::int8_t category(char32_t cp) {
  return u_charType(static_cast<UChar32>(cp));
}

}  // namespace

Script script_of(char32_t cp) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode code = uscript_getScript(static_cast<UChar32>(cp), &status);
  return U_FAILURE(status) ? kCommonScript : static_cast<Script>(code);
}

std::string_view script_name(Script script) {
  const char* name = uscript_getName(static_cast<UScriptCode>(script));
  return name ? std::string_view(name) : std::string_view("Unknown");
}

bool scripts_mix_legitimately(Script a, Script b) {
  const auto cjk = [](Script s) {
    return s == USCRIPT_HAN || s == USCRIPT_HIRAGANA || s == USCRIPT_KATAKANA ||
           s == USCRIPT_BOPOMOFO || s == USCRIPT_HANGUL || s == USCRIPT_LATIN;
  };
  if (!cjk(a) || !cjk(b)) return false;
  // Han goes with each of the others; Hiragana with Katakana; Latin with all of them. Hangul or
  // Bopomofo with Japanese kana is no one language's writing.
  const auto kana = [](Script s) { return s == USCRIPT_HIRAGANA || s == USCRIPT_KATAKANA; };
  if (a == USCRIPT_HAN || b == USCRIPT_HAN || a == USCRIPT_LATIN || b == USCRIPT_LATIN) return true;
  return kana(a) && kana(b);
}

bool is_format_character(char32_t cp) {
  return category(cp) == U_FORMAT_CHAR;
}

bool is_control_character(char32_t cp) {
  return category(cp) == U_CONTROL_CHAR;
}

bool is_space_separator(char32_t cp) {
  const std::int8_t c = category(cp);
  return c == U_SPACE_SEPARATOR || c == U_LINE_SEPARATOR || c == U_PARAGRAPH_SEPARATOR;
}

bool is_mark(char32_t cp) {
  const std::int8_t c = category(cp);
  return c == U_NON_SPACING_MARK || c == U_COMBINING_SPACING_MARK || c == U_ENCLOSING_MARK;
}

bool is_upper_case(char32_t cp) {
  const std::int8_t c = category(cp);
  return c == U_UPPERCASE_LETTER || c == U_TITLECASE_LETTER;
}

bool is_letter(char32_t cp) {
  return u_isalpha(static_cast<UChar32>(cp)) != 0;
}

bool is_pictographic(char32_t cp) {
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_EXTENDED_PICTOGRAPHIC) != 0;
}

}  // namespace orvel
