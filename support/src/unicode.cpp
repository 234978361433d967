// Unicode properties over ICU, trimming and lower-casing.
#include "orvel/unicode.hpp"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <cstdint>

#include "orvel/ascii.hpp"
#include "orvel/utf8.hpp"

namespace orvel {

namespace detail {

bool is_white_space_non_ascii(char32_t cp) {
  return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0;
}

bool is_alphanumeric_non_ascii(char32_t cp) {
  const auto c = static_cast<UChar32>(cp);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto t = u_charType(c);
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

}  // namespace detail

std::size_t skip_white_space(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    const auto b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {  // no decode for the common case
      if (!is_white_space(b)) break;
      ++at;
      continue;
    }
    const utf8::Char c = utf8::decode(text, at);
    if (!is_white_space(c.cp)) break;
    at += c.len;
  }
  return at;
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const utf8::Char c = utf8::decode_before(text, end);
    if (!is_white_space(c.cp)) break;
    end -= c.len;
  }
  return text.substr(0, end);
}

std::string to_lower(std::string_view text) {
  std::string out(text);
  if (is_ascii(text)) {
    for (char& ch : out) ch = ascii_lower(ch);
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap* map = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return out;
  out.resize(text.size() * 3 + 16);
  status = U_ZERO_ERROR;
  int32_t len = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                     static_cast<int32_t>(text.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<std::size_t>(len));
    status = U_ZERO_ERROR;
    len = ucasemap_utf8ToLower(map, out.data(), len, text.data(), static_cast<int32_t>(text.size()),
                               &status);
  }
  ucasemap_close(map);
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<std::size_t>(len));
  return out;
}

}  // namespace orvel
