// File URIs as Windows editors write them, and the Windows paths they name (the Windows build's
// tests, run under Wine).
#include <gtest/gtest.h>

#include "orvel/analysis/uri.hpp"
#include "orvel/platform.hpp"

namespace {

using orvel::platform::path_from_utf8;
using orvel::platform::path_to_utf8;

std::optional<std::string> path_of(std::string_view uri) {
  const auto parsed = orvel::analysis::parse_document_uri(uri);
  if (!parsed || !parsed->file_path) return std::nullopt;
  return path_to_utf8(*parsed->file_path);
}

TEST(WindowsUri, PathOfUri) {
  struct Case {
    std::string_view uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      // VS Code's form, the plain form and either letter case name one file.
      {"file:///c%3A/Users/a/book/ch1.md", "C:\\Users\\a\\book\\ch1.md"},
      {"file:///C:/Users/a/book/ch1.md", "C:\\Users\\a\\book\\ch1.md"},
      {"file:///c:/Users/a/book/ch1.md", "C:\\Users\\a\\book\\ch1.md"},
      {"file:///C%3a/Users/a/book/ch1.md", "C:\\Users\\a\\book\\ch1.md"},
      {"file://localhost/c%3A/ch1.md", "C:\\ch1.md"},
      {"file:///c%3A", "C:\\"},
      // Non-ASCII and percent-encoded names.
      {"file:///z%3A/tmp/Th%C3%A8se/Kapitel%20%C3%84.md", "Z:\\tmp\\Th\u00E8se\\Kapitel \u00C4.md"},
      {"file:///z:/tmp/Th\u00E8se/Kapitel \u00C4.md", "Z:\\tmp\\Th\u00E8se\\Kapitel \u00C4.md"},
      {"file:///c%3A/a/50%25%20%23draft.md", "C:\\a\\50% #draft.md"},
      // A share: the host names the server.
      {"file://server/share/book/ch1.md", "\\\\server\\share\\book\\ch1.md"},
      {"file://Server/share/K%C3%A4se.md", "\\\\server\\share\\K\u00E4se.md"},
      {"file://server/", std::nullopt},
      // No drive: the current drive's root.
      {"file:///b/ch/one.md", "\\b\\ch\\one.md"},
      // Device paths and NUL name no document's file.
      {"file:///%5C%5C.%5Cpipe%5Cx", std::nullopt},
      {"file:///%5C%5C%3F%5CGLOBALROOT%5Cx", std::nullopt},
      {"file:///c%3A/a%00b.md", std::nullopt},
      {"untitled:Untitled-1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(path_of(c.uri), c.path);
  }
}

// A Location into another file is written as VS Code writes it, and reads back as the same path.
TEST(WindowsUri, UriOfPathAndBack) {
  struct Case {
    std::string_view path;
    std::string_view uri;
  };
  const Case cases[] = {
      {"C:\\Users\\a\\book\\ch2.md", "file:///c%3A/Users/a/book/ch2.md"},
      {"Z:\\tmp\\Th\u00E8se\\Kapitel \u00C4.md", "file:///z%3A/tmp/Th%C3%A8se/Kapitel%20%C3%84.md"},
      {"\\\\server\\share\\a b.md", "file://server/share/a%20b.md"},
      {"\\\\?\\C:\\long\\ch.md", "file:///c%3A/long/ch.md"},
      {"\\\\?\\UNC\\server\\share\\ch.md", "file://server/share/ch.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string uri = orvel::analysis::file_path_to_uri(path_from_utf8(c.path));
    EXPECT_EQ(uri, c.uri);
    const std::string_view plain = c.path.starts_with("\\\\?\\UNC\\") ? "\\\\server\\share\\ch.md"
                                   : c.path.starts_with("\\\\?\\")    ? "C:\\long\\ch.md"
                                                                      : c.path;
    EXPECT_EQ(path_of(uri), std::string(plain));
  }
}

}  // namespace
