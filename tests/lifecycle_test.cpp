// The lifecycle and the protocol layer, through the real binary.
#include <gtest/gtest.h>

#include <thread>

#include "e2e.hpp"

using namespace orvel::test;

namespace {

Json error_of(const Json& reply) {
  return reply.value("error", Json());
}

}  // namespace

TEST(Lifecycle, InitializeAnswersTheFixedResultWhateverTheParams) {
  const Json expected = Json::parse(R"({
    "capabilities": {
      "textDocumentSync": 1,
      "completionProvider": {"triggerCharacters": ["@"]},
      "definitionProvider": true,
      "documentSymbolProvider": true
    },
    "serverInfo": {"name": "orvel-lsp", "version": "0.1.0"}
  })");
  const Json params[] = {
      {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", Json::object()}},
      {{"processId", 42},
       {"workspaceFolders", {{{"uri", "file:///b"}, {"name", "b"}}}},
       {"capabilities", {{"general", {{"positionEncodings", {"utf-8", "utf-16"}}}}}}},
  };
  for (const Json& p : params) {
    Server lsp;
    const Json reply = lsp.request("initialize", p);
    EXPECT_EQ(reply, (Json{{"jsonrpc", "2.0"}, {"id", 1}, {"result", expected}}));
    lsp.notify("initialized", Json::object());
    EXPECT_EQ(lsp.expect_notification("window/logMessage"),
              (Json{{"type", 3}, {"message", "orvel-lsp ready"}}));
    EXPECT_EQ(lsp.next(300ms), std::nullopt);
  }
}

TEST(Lifecycle, ShutdownExitAndEndOfInputEndWithStatusZero) {
  {
    Server lsp;
    lsp.handshake();
    EXPECT_EQ(lsp.request("shutdown", nullptr)["result"], nullptr);
    // After shutdown, requests are refused but the store is still served until exit.
    EXPECT_EQ(error_of(lsp.request("textDocument/documentSymbol",
                                   {{"textDocument", {{"uri", "file:///a.md"}}}}))["code"],
              -32600);
    lsp.notify("exit", nullptr);
    EXPECT_EQ(lsp.wait_exit(), 0);
    EXPECT_EQ(lsp.stderr_text(), "");
  }
  {
    Server lsp;  // exit without shutdown
    lsp.handshake();
    lsp.notify("exit", nullptr);
    EXPECT_EQ(lsp.wait_exit(), 0);
  }
  {
    Server lsp;  // end of input, never initialized
    lsp.close_input();
    EXPECT_EQ(lsp.wait_exit(), 0);
    EXPECT_EQ(lsp.stderr_text(), "");
  }
}

TEST(Lifecycle, StandardErrorAnswers) {
  Server lsp;
  // Before initialize: requests are refused, notifications dropped.
  EXPECT_EQ(error_of(lsp.request("textDocument/hover", Json::object()))["code"], -32002);
  lsp.notify(
      "textDocument/didOpen",
      {{"textDocument",
        {{"uri", "file:///x.md"}, {"languageId", "markdown"}, {"version", 1}, {"text", "x"}}}});
  EXPECT_EQ(lsp.next(300ms), std::nullopt);
  lsp.handshake();

  EXPECT_EQ(error_of(lsp.request("initialize", {{"capabilities", Json::object()}}))["code"],
            -32600);
  EXPECT_EQ(error_of(lsp.request("textDocument/hover", Json::object())),
            (Json{{"code", -32601}, {"message", "Method not found"}}));
  EXPECT_EQ(error_of(lsp.request_raw_id("str-id", "workspace/symbol", Json::object()))["code"],
            -32601);
  // Parameters that do not decode: the handler is not called.
  EXPECT_EQ(
      error_of(lsp.request("textDocument/completion", {{"textDocument", {{"uri", 5}}}}))["code"],
      -32602);
  EXPECT_EQ(error_of(lsp.request("textDocument/completion",
                                 {{"textDocument", {{"uri", "file:///a.md"}}},
                                  {"position", {{"line", -1}, {"character", 0}}}}))["code"],
            -32602);
  EXPECT_EQ(error_of(lsp.request("textDocument/documentSymbol", nullptr))["code"], -32602);

  // Not JSON, and JSON that is no request.
  lsp.write_raw(frame("{not json"));
  EXPECT_EQ(*lsp.next(), (Json{{"jsonrpc", "2.0"},
                               {"id", nullptr},
                               {"error", {{"code", -32700}, {"message", "Parse error"}}}}));
  lsp.write_raw(frame("\"\xFF\""));  // invalid UTF-8
  EXPECT_EQ((*lsp.next())["error"]["code"], -32700);
  lsp.write_raw(frame(std::string(5000, '[') + std::string(5000, ']')));  // too deep
  EXPECT_EQ((*lsp.next())["error"]["code"], -32700);
  for (const char* invalid : {R"([1,2])", R"({"jsonrpc":"2.0","id":1})",
                              R"({"jsonrpc":"1.0","id":3,"method":"shutdown"})",
                              R"({"jsonrpc":"2.0","id":1.5,"method":"shutdown"})",
                              R"({"jsonrpc":"2.0","id":7,"method":7})"}) {
    lsp.write_raw(frame(invalid));
    const auto reply = lsp.next();
    ASSERT_TRUE(reply) << invalid;
    EXPECT_EQ((*reply)["error"]["code"], -32600) << invalid;
  }
  // Unknown notifications, responses and notifications with bad params: nothing at all.
  lsp.notify("textDocument/didSave", {{"textDocument", {{"uri", "file:///a.md"}}}});
  lsp.notify("$/setTrace", {{"value", "off"}});
  lsp.notify("textDocument/didOpen", {{"textDocument", {{"uri", "file:///a.md"}}}});
  lsp.write_raw(frame(R"({"jsonrpc":"2.0","id":99,"result":null})"));
  EXPECT_EQ(lsp.next(300ms), std::nullopt);
  // The server is still serving.
  EXPECT_EQ(lsp.request("shutdown", nullptr)["result"], nullptr);
}

// Pipes divide a stream anywhere: a client that writes in small pieces, or pauses between a
// header line and the rest, gets every answer.
TEST(Lifecycle, InputInSmallPiecesWithPausesLosesNothing) {
  Server lsp;
  lsp.handshake();
  const auto request_body = [](int id) {
    return Json{{"jsonrpc", "2.0"},
                {"id", id},
                {"method", "textDocument/documentSymbol"},
                {"params", {{"textDocument", {{"uri", "file:///none.md"}}}}}}
        .dump();
  };
  std::string stream = frame(request_body(1)) + frame(request_body(2));
  for (std::size_t at = 0; at < stream.size(); at += 7) {
    lsp.write_raw(std::string_view(stream).substr(at, 7));
    std::this_thread::sleep_for(2ms);
  }
  const std::string body = request_body(3);
  lsp.write_raw("Content-Length: " + std::to_string(body.size()) + "\r\n");
  std::this_thread::sleep_for(20ms);
  lsp.write_raw("\r\n");
  std::this_thread::sleep_for(20ms);
  lsp.write_raw(body);
  for (int id = 1; id <= 3; ++id) {
    const auto reply = lsp.next();
    ASSERT_TRUE(reply) << id;
    EXPECT_EQ(*reply, (Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", nullptr}}));
  }
  EXPECT_EQ(lsp.shutdown(), 0);
}

TEST(Lifecycle, MalformedFramesEndServingCleanly) {
  const std::string cases[] = {
      "Content-Length: abc\r\n\r\n{}",
      "Content-Type: application/json\r\n\r\n{}",
      "Content-Length: 1000\r\n\r\n{\"jsonrpc\":\"2.0\"}",
      "Content-Length: 99999999999999999\r\n\r\n{}",
      "Content-Length: 900000000\r\n\r\n{}",  // absurd but allowed length that never arrives
  };
  for (const std::string& input : cases) {
    SCOPED_TRACE(input);
    Server lsp;
    lsp.handshake();
    lsp.write_raw(input);
    lsp.close_input();
    EXPECT_EQ(lsp.wait_exit(), 0);
    EXPECT_EQ(lsp.stderr_text(), "");
  }
}
