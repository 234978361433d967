/*
 * Checks parse_document_uri and file_path_to_uri from the outside: the normal form used as the
 * store's key, the local path read from a URI, and the URI built back from a path. The two helpers
 * below each keep one half of the parsed answer. The last test ties both directions together: a
 * built URI must already be normal and must give its path back.
 */
#include "orvel/analysis/uri.hpp"

#include <gtest/gtest.h>

namespace {

// The two halves of parse_document_uri's answer.
std::optional<std::string> normalize_uri(std::string_view text) {
  auto uri = orvel::analysis::parse_document_uri(text);
  return uri ? std::optional(uri->uri) : std::nullopt;
}

std::optional<std::filesystem::path> uri_to_file_path(std::string_view text) {
  auto uri = orvel::analysis::parse_document_uri(text);
  return uri ? uri->file_path : std::nullopt;
}

}  // namespace

// Normalising lower-cases the scheme and host and resolves dot segments. It decodes an escape of
// an unreserved character such as "%2e" but upper-cases a kept one such as "%3a". Spaces and UTF-8
// bytes are escaped, so "é" (C3 A9) becomes "%C3%A9". Text that is no URI gives nullopt.
TEST(Uri, NormalisedFormKeysTheStore) {
  struct Case {
    std::string_view in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"file:///b/ch/one.md", "file:///b/ch/one.md"},
      {"FILE:///b/ch/one.md", "file:///b/ch/one.md"},
      {"file://LocalHost/b/one.md", "file://localhost/b/one.md"},
      {"file:///b/./ch/../one%2emd", "file:///b/one.md"},
      {"file:///b/a%3ab.md", "file:///b/a%3Ab.md"},
      {"untitled:Untitled-1", "untitled:Untitled-1"},
      {"file:///b/with space.md", "file:///b/with%20space.md"},
      {"file:///b/caf\u00E9.md", "file:///b/caf%C3%A9.md"},
      {"not a uri", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(normalize_uri(c.in), c.out);
  }
}

// A path exists only for an empty or localhost host, and its escapes are decoded. Another host, an
// opaque URI such as untitled:, or a decoded NUL gives nullopt.
TEST(Uri, FilePaths) {
  struct Case {
    std::string_view uri;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"file:///b/ch/one.md", "/b/ch/one.md"},
      {"file://localhost/b/one.md", "/b/one.md"},
      {"file:///b/with%20space/caf%C3%A9.md", "/b/with space/caf\u00E9.md"},
      {"vscode-notebook-cell:///b/one.md", "/b/one.md"},  // the scheme is not looked at
      {"file://server/share/one.md", std::nullopt},
      {"untitled:Untitled-1", std::nullopt},
      {"file:///b/%00/one.md", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto path = uri_to_file_path(c.uri);
    EXPECT_EQ(path ? std::optional(path->string()) : std::nullopt, c.path);
  }
}

// In these cases "/" and the characters "-._~" and alphanumerics stay as they are. "%" becomes
// "%25" and "#" becomes "%23", so no character of the path can be read as an escape, query or
// fragment.
TEST(Uri, FromFilePathIsNormalAndRoundTrips) {
  struct Case {
    std::string_view path;
    std::string_view uri;
  };
  const Case cases[] = {
      {"/b/ch/one.md", "file:///b/ch/one.md"},
      {"/b/with space/caf\u00E9.md", "file:///b/with%20space/caf%C3%A9.md"},
      {"/b/50%/a#b?c;d:e@f+g.md", "file:///b/50%25/a%23b%3Fc%3Bd%3Ae%40f%2Bg.md"},
      {"/b/-._~A9", "file:///b/-._~A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The built URI must equal the expected one, be its own normal form, and give the original
    // path back.
    const std::string uri = orvel::analysis::file_path_to_uri(c.path);
    EXPECT_EQ(uri, c.uri);
    EXPECT_EQ(normalize_uri(uri), uri);
    EXPECT_EQ(uri_to_file_path(uri), std::filesystem::path(c.path));
  }
}
