// Shared pieces of the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp_client.hpp"

namespace orvel::test {

// The built server, started for one test; ORVEL_TEST_LSP names another build (test_command).
class Server : public LspProcess {
 public:
  explicit Server(const std::string& cwd = {})
      : LspProcess(test_command(ORVEL_LSP_BINARY, "ORVEL_TEST_LSP"), cwd) {}
};

// A protocol position (line and UTF-16 column, from 0) and a range of two.
inline Json pos(int line, int character) {
  return {{"line", line}, {"character", character}};
}
inline Json range(int l1, int c1, int l2, int c2) {
  return {{"start", pos(l1, c1)}, {"end", pos(l2, c2)}};
}

// Opens `uri` as a Markdown document holding `text`, and returns the diagnostics the server
// then publishes for it (with no version: the server publishes none).
inline Json open(LspProcess& lsp, const std::string& uri, const std::string& text) {
  lsp.notify("textDocument/didOpen",
             {{"textDocument",
               {{"uri", uri}, {"languageId", "markdown"}, {"version", 1}, {"text", text}}}});
  const Json params = lsp.expect_notification("textDocument/publishDiagnostics");
  EXPECT_EQ(params["uri"], uri);
  EXPECT_FALSE(params.contains("version"));
  return params["diagnostics"];
}

// The names of a documentSymbol result, in order.
inline std::vector<std::string> names(const Json& symbols) {
  std::vector<std::string> out;
  for (const Json& s : symbols) out.push_back(s["name"]);
  return out;
}

}  // namespace orvel::test

// Lets failures print the JSON instead of its bytes.
namespace nlohmann {
inline void PrintTo(const json& j, std::ostream* os) {
  *os << j.dump();
}
}  // namespace nlohmann
