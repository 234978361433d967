// The document store, observed through the diagnostics notifications and requests.
#include <gtest/gtest.h>

#include "e2e.hpp"

using namespace orvel::test;

namespace {

Json open_params(const std::string& uri, const std::string& text) {
  return {
      {"textDocument", {{"uri", uri}, {"languageId", "markdown"}, {"version", 1}, {"text", text}}}};
}

Json change_params(const std::string& uri, Json changes) {
  return {{"textDocument", {{"uri", uri}, {"version", 2}}}, {"contentChanges", std::move(changes)}};
}

Json symbols(LspProcess& lsp, const std::string& uri) {
  return lsp.request("textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}})["result"];
}

}  // namespace

TEST(Documents, OpenChangeAndCloseKeepTheLastFullText) {
  Server lsp;
  lsp.handshake();
  const std::string uri = "untitled:Untitled-1";

  lsp.notify("textDocument/didOpen", open_params(uri, "# a\n"));
  EXPECT_EQ(lsp.expect_notification("textDocument/publishDiagnostics"),
            (Json{{"uri", uri}, {"diagnostics", Json::array()}}));
  EXPECT_EQ(names(symbols(lsp, uri)), std::vector<std::string>{"a"});

  // Only the last change counts, whatever the ranges say.
  lsp.notify("textDocument/didChange",
             change_params(uri, {{{"range",
                                   {{"start", {{"line", 0}, {"character", 0}}},
                                    {"end", {{"line", 0}, {"character", 1}}}}},
                                  {"text", "# xxx\n"}},
                                 {{"text", "# b\n"}}}));
  lsp.expect_notification("textDocument/publishDiagnostics");
  EXPECT_EQ(names(symbols(lsp, uri)), std::vector<std::string>{"b"});

  lsp.notify("textDocument/didChange",
             change_params(uri, {{{"range",
                                   {{"start", {{"line", 0}, {"character", 2}}},
                                    {"end", {{"line", 0}, {"character", 3}}}}},
                                  {"text", "c"}}}));
  lsp.expect_notification("textDocument/publishDiagnostics");
  EXPECT_EQ(symbols(lsp, uri), Json::array());  // the whole text is now "c"

  // An empty change list changes nothing and publishes nothing.
  lsp.notify("textDocument/didChange", change_params(uri, Json::array()));
  EXPECT_EQ(lsp.next(300ms), std::nullopt);

  lsp.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
  EXPECT_EQ(lsp.expect_notification("textDocument/publishDiagnostics"),
            (Json{{"uri", uri}, {"diagnostics", Json::array()}}));
  EXPECT_EQ(symbols(lsp, uri), nullptr);
  const Json position = {{"textDocument", {{"uri", uri}}},
                         {"position", {{"line", 0}, {"character", 0}}}};
  EXPECT_EQ(lsp.request("textDocument/completion", position)["result"], nullptr);
  EXPECT_EQ(lsp.request("textDocument/definition", position)["result"], nullptr);
}

TEST(Documents, UnopenedUrisAndTheNormalisedKey) {
  Server lsp;
  lsp.handshake();
  // A change of a URI never opened stores it.
  lsp.notify("textDocument/didChange",
             change_params("file:///never/opened.md", {{{"text", "# N\n"}}}));
  EXPECT_EQ(lsp.expect_notification("textDocument/publishDiagnostics")["uri"],
            "file:///never/opened.md");
  EXPECT_EQ(names(symbols(lsp, "file:///never/opened.md")), std::vector<std::string>{"N"});

  // Closing a URI never opened still clears its diagnostics.
  lsp.notify("textDocument/didClose", {{"textDocument", {{"uri", "file:///nowhere.md"}}}});
  EXPECT_EQ(lsp.expect_notification("textDocument/publishDiagnostics"),
            (Json{{"uri", "file:///nowhere.md"}, {"diagnostics", Json::array()}}));

  // Scheme case, dot segments and escapes of unreserved characters name one document.
  lsp.notify("textDocument/didOpen", open_params("FILE:///b/ch/one.md", "# One\n"));
  lsp.expect_notification("textDocument/publishDiagnostics");
  for (const char* alias :
       {"file:///b/ch/one.md", "File:///b/x/../ch/one.md", "file:///b/ch/%6Fne.md"})
    EXPECT_EQ(names(symbols(lsp, alias)), std::vector<std::string>{"One"}) << alias;
}
