// parse_document_uri against uriparser, which it replaced: the same normal form and the same
// local path for a table of URIs and for many generated ones.
#include <gtest/gtest.h>
#include <uriparser/Uri.h>

#include <random>

#include "orvel/analysis/uri.hpp"

namespace {

// One side's reading of a URI: its normal form and, when it names a local file, that file's path.
struct Answer {
  std::string uri;
  std::optional<std::string> path;
  bool operator==(const Answer&) const = default;
};

// Lets gtest print both answers when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return os << a.uri << " -> " << (a.path ? *a.path : "(no path)");
}

// No parse gives nullopt; otherwise the normal form and the path, if any, as a string.
std::optional<Answer> ours(std::string_view text) {
  auto uri = orvel::analysis::parse_document_uri(text);
  if (!uri) return std::nullopt;
  return Answer{uri->uri, uri->file_path ? std::optional(uri->file_path->string()) : std::nullopt};
}

// How the server read a URI when it did so with uriparser.
std::optional<Answer> uriparser_once(std::string_view text) {
  UriUriA u{};
  const char* error = nullptr;
  // A URI that uriparser rejects gives nullopt straight away. One that parses but has no scheme
  // also ends as nullopt, and its members are freed below.
  if (uriParseSingleUriExA(&u, text.data(), text.data() + text.size(), &error) != URI_SUCCESS)
    return std::nullopt;
  std::optional<Answer> answer;
  int chars = 0;
  // The "+1" leaves room for the NUL that uriToStringA writes. That NUL is then cut off with
  // resize.
  if (u.scheme.first != nullptr && uriNormalizeSyntaxA(&u) == URI_SUCCESS &&
      uriToStringCharsRequiredA(&u, &chars) == URI_SUCCESS) {
    std::string out(static_cast<std::size_t>(chars) + 1, '\0');
    uriToStringA(out.data(), &u, chars + 1, nullptr);
    out.resize(static_cast<std::size_t>(chars));
    answer = Answer{std::move(out), std::nullopt};
    auto range = [](const UriTextRangeA& r) {
      return r.first ? std::string(r.first, r.afterLast) : std::string();
    };
    std::string host = range(u.hostText);
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool has_authority = u.hostText.first != nullptr;
    if ((has_authority && (host.empty() || host == "localhost")) ||
        (!has_authority && u.absolutePath)) {
      std::string path;
      for (const UriPathSegmentA* s = u.pathHead; s != nullptr; s = s->next) {
        std::string segment = range(s->text);
        segment.push_back('\0');
        const char* end = uriUnescapeInPlaceExA(segment.data(), URI_FALSE, URI_BR_DONT_TOUCH);
        path += '/';
        path.append(segment.data(), static_cast<std::size_t>(end - segment.data()));
      }
      // A URI with no path segments maps to the root "/".
      if (path.empty()) path.push_back('/');
      // A decoded NUL in any segment, as from "%00", leaves the normal form but gives no path.
      if (path.find('\0') == std::string::npos) answer->path = path;
    }
  }
  // Frees whatever the successful parse allocated, whether or not an answer was made.
  uriFreeUriMembersA(&u);
  return answer;
}

std::optional<Answer> uriparser(std::string_view text) {
  if (auto answer = uriparser_once(text)) return answer;
  // Raw spaces and non-ASCII bytes were escaped before a second try, as the server does.
  std::string escaped;
  static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=";
  // Bytes kept as they are: ASCII letters and digits, the punctuation in kAllowed, and a "%"
  // followed by two hex digits. Anything else, including a lone "%", a space or a byte of 0x80 or
  // above, becomes "%" plus two upper-case hex digits. For example, 0x20 becomes "%20" and 0xC3
  // becomes "%C3".
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool escape_ok =
        c == '%' && i + 2 < text.size() && std::isxdigit(text[i + 1]) && std::isxdigit(text[i + 2]);
    if (c < 0x80 &&
        (std::isalnum(c) || kAllowed.find(static_cast<char>(c)) != kAllowed.npos || escape_ok)) {
      escaped += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 0xF];
    }
  }
  // If escaping changed nothing, the retry would fail the same way, so there is no answer.
  if (escaped == text) return std::nullopt;
  return uriparser_once(escaped);
}

TEST(UriDifferential, Table) {
  const std::string_view cases[] = {
      // percent-encoding
      "file:///b/one%2emd",
      "file:///b/a%3ab%7E%41",
      "file:///b/%2e%2E/x",
      "file:///b/%2F/x",
      "file:///b/%00/x",
      "file:///b/%",
      "file:///b/%4",
      "file:///b/%zz",
      "file:///b/50%25",
      // localhost and other hosts
      "file://localhost/b",
      "file://LOCALHOST/b",
      "file://local%68ost/b",
      "file://server/share",
      "file://Server.Example:8080/x",
      "file://user@/x",
      "file://user:pw@localhost/x",
      "file://h:/x",
      "file://@/x",
      "file://:0/x",
      "file://h:x/x",
      "file://",
      "file://h",
      "file://[::1]/x",
      "file://[::FFFF:1.2.3.4]/x",
      "file://[1:2:3:4:5:6:7::]/",
      "file://[1::2::3]/",
      "file://[v1.Ab:c]/x",
      "file://[v.x]/",
      "file://[::1]x/",
      "file://01.2.3.4/x",
      "file://H%4a%3a/x",
      // non-UTF-8 bytes, spaces, controls
      "file:///b/\xff\xfe.md",
      "file:///b/caf\xc3\xa9.md",
      "file:///b/caf\xc3.md",
      "file:///b/with space.md",
      "file:///b/tab\t.md",
      std::string_view("file:///b/\0x", 12),
      "file:///b/a\nb",
      // '#' and '?'
      "file:///b/one.md#frag",
      "file:///b/one.md?q=1&r#f",
      "file:///b/one.md#a#b",
      "file:///b/one.md?a?b/c#d?e",
      "file:///b/%23%3F",
      "file:///b/#",
      "file:///b?",
      // dot segments and empty segments
      "file:///b/./ch/../one.md",
      "file:///..",
      "file:/..",
      "file:///a/..",
      "file:////x",
      "file:///a//..//b",
      "x:a/..//b",
      "x:/..//b",
      "x:a/./b/.",
      "x:../a",
      "x:/a/b/../../../c",
      // schemes and opaque paths
      "untitled:Untitled-1",
      "FILE:///b",
      "vscode-notebook-cell:///b/one.md#W1sZmlsZQ%3D%3D",
      "X+1-.:y",
      "1x:/y",
      "-x:/y",
      ":x",
      "file:",
      "file:/",
      "file:b/c",
      "not a uri",
      "",
      "C:\\b\\one.md",
      "c:/b/one.md",
      "file:///C:/b/one.md",
      "file://%5Bx/",
  };
  // EXPECT rather than ASSERT, so every mismatching case in the table is reported.
  for (const std::string_view text : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    EXPECT_EQ(ours(text), uriparser(text));
  }
}

// Strings built from the pieces URIs are made of, so that most of them are URIs or nearly.
TEST(UriDifferential, Generated) {
  static constexpr std::string_view kSchemes[] = {
      "file:", "FILE:", "x:", "file://", "file:///", ""};
  static constexpr std::string_view kPieces[] = {
      "file:",       "//",        "/",    "/",       "/",   "a",        "B",
      ".",           "..",        "./",   "../",     "%2e", "%2F",      "%41",
      "%7e",         "%c3%a9",    "%00",  "%",       "%g",  "?",        "#",
      "@",           ":",         ":80",  "[",       "]",   "[::1]",    "[v1.x]",
      "localhost",   "LocalHost", "host", "1.2.3.4", " ",   "\xc3\xa9", "\xff",
      "!$&'()*+,;=", "-_~",       "\\",   "|",       "{",   "\"",       "<"};
  // The fixed seed makes every run build the same 20000 strings, so a failure repeats.
  std::mt19937 random(20261213);
  std::uniform_int_distribution<std::size_t> scheme(0, std::size(kSchemes) - 1),
      piece(0, std::size(kPieces) - 1), length(1, 8);
  for (int n = 0; n < 20000; ++n) {
    std::string text(kSchemes[scheme(random)]);
    // Each string is one scheme prefix, possibly empty, followed by 1 to 8 pieces. "/" appears
    // three times in kPieces, so it is drawn more often.
    for (std::size_t i = length(random); i > 0; --i) text += kPieces[piece(random)];
    SCOPED_TRACE(testing::PrintToString(text));
    // ASSERT stops at the first mismatch, since later strings would only repeat the trace.
    ASSERT_EQ(ours(text), uriparser(text));
  }
}

}  // namespace
