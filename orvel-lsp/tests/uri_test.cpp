#include <gtest/gtest.h>

#include "uri.hpp"

using orvel::lsp::normalize_uri;
using orvel::lsp::uri_to_file_path;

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
