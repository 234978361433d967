// Document symbols computed beside the analysis of changes: each answer belongs to the text the
// request saw, and a cancelled outline stops.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "e2e.hpp"

using namespace orvel::test;

namespace {

Json doc(const std::string& uri) {
  return {{"textDocument", {{"uri", uri}}}};
}

Json change(const std::string& uri, int version, const std::string& text) {
  return {{"textDocument", {{"uri", uri}, {"version", version}}},
          {"contentChanges", {{{"text", text}}}}};
}

// Version `v` of a chapter: its headings name the version, and there are v % 5 of them.
std::string version_text(int v) {
  std::string text = "# Chapter " + std::to_string(v) + "\n\nSome prose.\n";
  for (int i = 0; i < v % 5; ++i)
    text += "\n## Part " + std::to_string(v) + "." + std::to_string(i) + "\n\nMore.\n";
  return text;
}

std::vector<std::string> expected_names(int v) {
  std::vector<std::string> out = {"Chapter " + std::to_string(v)};
  for (int i = 0; i < v % 5; ++i)
    out.push_back("Part " + std::to_string(v) + "." + std::to_string(i));
  return out;
}

}  // namespace

TEST(Outline, RequestsInterleavedWithABurstOfChangesAnswerTheirOwnText) {
  Server lsp;
  lsp.handshake();
  const std::string uri = "untitled:burst";
  lsp.notify(
      "textDocument/didOpen",
      {{"textDocument",
        {{"uri", uri}, {"languageId", "markdown"}, {"version", 0}, {"text", version_text(0)}}}});
  constexpr int kVersions = 60;
  // Each request is sent right after the change it must see, and before the next change.
  for (int v = 0; v < kVersions; ++v) {
    if (v > 0) lsp.notify("textDocument/didChange", change(uri, v, version_text(v)));
    lsp.send({{"jsonrpc", "2.0"},
              {"id", 1000 + v},
              {"method", "textDocument/documentSymbol"},
              {"params", doc(uri)}});
    if (v % 3 == 0)  // the same text asked for twice
      lsp.send({{"jsonrpc", "2.0"},
                {"id", 2000 + v},
                {"method", "textDocument/documentSymbol"},
                {"params", doc(uri)}});
  }
  std::map<int, Json> replies;
  int publishes = 0;
  const std::size_t expected_replies = kVersions + (kVersions + 2) / 3;
  while (replies.size() < expected_replies) {
    const auto m = lsp.next();
    ASSERT_TRUE(m) << "after " << replies.size() << " replies";
    if (m->contains("id")) {
      replies[(*m)["id"].get<int>()] = (*m)["result"];
    } else {
      // Diagnostics keep arriving, one per change, in order.
      EXPECT_EQ((*m)["method"], "textDocument/publishDiagnostics");
      ++publishes;
    }
  }
  for (int v = 0; v < kVersions; ++v) {
    EXPECT_EQ(names(replies.at(1000 + v)), expected_names(v)) << v;
    if (v % 3 == 0) {
      EXPECT_EQ(replies.at(2000 + v), replies.at(1000 + v)) << v;
    }
  }
  EXPECT_EQ(lsp.shutdown(), 0);
}

TEST(Outline, ACancelledOutlineAnswersRequestCancelled) {
  Server lsp;
  lsp.handshake();
  // Long enough that its first parse is still running when the cancellation arrives.
  std::string text;
  for (int i = 0; text.size() < (2u << 20); ++i)
    text += "## Section " + std::to_string(i) +
            "\n\nA paragraph of prose, long enough to parse.\n- a list\n- of items\n\n";
  lsp.notify(
      "textDocument/didOpen",
      {{"textDocument",
        {{"uri", "untitled:big"}, {"languageId", "markdown"}, {"version", 0}, {"text", text}}}});
  lsp.expect_notification("textDocument/publishDiagnostics");
  lsp.send({{"jsonrpc", "2.0"},
            {"id", 7},
            {"method", "textDocument/documentSymbol"},
            {"params", doc("untitled:big")}});
  lsp.notify("$/cancelRequest", {{"id", 7}});
  const auto reply = lsp.next(30s);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, (Json{{"jsonrpc", "2.0"},
                          {"id", 7},
                          {"error", {{"code", -32800}, {"message", "Request cancelled"}}}}));
  // The document's outline is still there for the next request.
  const Json symbols = lsp.request("textDocument/documentSymbol", doc("untitled:big"))["result"];
  EXPECT_EQ(symbols.front()["name"], "Section 0");
  EXPECT_EQ(lsp.shutdown(), 0);
}
