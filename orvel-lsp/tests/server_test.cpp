// The protocol layer in process: message classification, the inbox, the dispatcher's
// lifecycle rules and parameter decoding, and the handlers' answers.
#include "server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "dispatcher.hpp"
#include "inbox.hpp"
#include "message.hpp"
#include "orvel/analysis/protocol_json.hpp"
#include "orvel/analysis/symbols.hpp"
#include "orvel/md.hpp"
#include "outline_worker.hpp"
#include "params.hpp"
#include "wire.hpp"

using namespace orvel::lsp;
using namespace orvel::analysis;
using namespace orvel::lsp::test;

namespace {

std::string stream_of(const std::vector<Json>& messages) {
  std::string out;
  for (const Json& m : messages) out += frame(m.dump());
  return out;
}

// Serves `messages` in process, the stream read in pieces of `piece` bytes; what was written.
std::vector<Json> serve_all(const std::vector<Json>& messages, std::size_t piece = 1 << 20) {
  PiecewiseSource in(stream_of(messages), {piece});
  CollectingSink out;
  EXPECT_EQ(serve(in, out), 0);
  return out.messages();
}

// The replies to requests only, by id.
std::map<Json, Json> replies(const std::vector<Json>& written) {
  std::map<Json, Json> out;
  for (const Json& m : written)
    if (m.contains("id")) out[m["id"]] = m.contains("error") ? m["error"] : m["result"];
  return out;
}

Json error(int code, const char* message) {
  return {{"code", code}, {"message", message}};
}

Json open(std::string_view uri, std::string_view text) {
  return notification(
      "textDocument/didOpen",
      {{"textDocument",
        {{"uri", uri}, {"languageId", "markdown"}, {"version", 1}, {"text", text}}}});
}

}  // namespace

TEST(Message, Classification) {
  using K = Message::Kind;
  struct Case {
    std::string body;
    K kind;
    std::string id;
  };
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"m"})", K::Request, "1"},
      {R"({"jsonrpc":"2.0","id":"a\"b","method":"m","params":{}})", K::Request, R"("a\"b")"},
      {R"({"jsonrpc":"2.0","method":"m"})", K::Notification, "null"},
      {R"({"jsonrpc":"2.0","id":9,"result":null})", K::Response, "9"},
      {R"({"jsonrpc":"2.0","id":9,"error":{}})", K::Response, "9"},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"m"})", K::Invalid, "null"},
      {R"({"jsonrpc":"2.0","id":null,"method":"m"})", K::Invalid, "null"},
      {R"({"jsonrpc":"1.0","id":3,"method":"m"})", K::Invalid, "3"},
      {R"({"jsonrpc":"2.0","id":3,"method":7})", K::Invalid, "3"},
      {R"({"jsonrpc":"2.0","id":3})", K::Invalid, "3"},
      {R"([1,2])", K::Invalid, "null"},
      {R"({not json)", K::Unparsable, "null"},
      {"\"\xFF\"", K::Unparsable, "null"},
      {std::string(5000, '[') + std::string(5000, ']'), K::Unparsable, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60));
    const Message m = parse_message(c.body);
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.id, c.id);
    EXPECT_EQ(m.cancel != nullptr, c.kind == K::Request);
  }
}

TEST(Inbox, CancelMarksOnlyWaitingRequestsWithThatId) {
  struct Case {
    const char* name;
    std::vector<std::string> waiting;  // bodies
    std::string id;
    std::vector<bool> marked;
  };
  const std::string req1 = R"({"jsonrpc":"2.0","id":1,"method":"m"})";
  const std::string req_s1 = R"({"jsonrpc":"2.0","id":"1","method":"m"})";
  const std::string note = R"({"jsonrpc":"2.0","method":"m"})";
  const std::string req2 = R"({"jsonrpc":"2.0","id":2,"method":"m"})";
  const Case cases[] = {
      {"number id", {req1, req2}, "1", {true, false}},
      {"string id differs from number", {req1, req_s1}, R"("1")", {false, true}},
      {"notifications never", {note, req1}, "null", {false, false}},
      {"nothing waiting", {}, "1", {}},
      {"every request with the id", {req1, note, req1}, "1", {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::deque<Message> waiting;
    for (const std::string& b : c.waiting) waiting.push_back(parse_message(b));
    mark_cancelled(waiting, c.id);
    std::vector<bool> marked;
    for (const Message& m : waiting) marked.push_back(m.cancelled());
    EXPECT_EQ(marked, c.marked);
  }
}

// A request and its cancellation read before the request is taken: it is taken cancelled; a
// cancellation that comes after a request was taken still reaches it through its flag.
TEST(Inbox, CancellationReachesWaitingAndTakenRequests) {
  const std::vector<Json> messages = {request(1, "m"), notification("$/cancelRequest", {{"id", 1}}),
                                      request(2, "m")};
  PiecewiseSource source(stream_of(messages), {1 << 20});
  Inbox inbox(source);
  inbox.start();
  // Wait for the end of the input: by then every message has been read and applied.
  std::vector<Message> taken;
  while (auto m = inbox.pop()) taken.push_back(std::move(*m));
  ASSERT_EQ(taken.size(), 2u);  // the cancellation itself is not handed out
  EXPECT_TRUE(taken[0].cancelled());
  EXPECT_FALSE(taken[1].cancelled());

  GatedSource late(stream_of({request(7, "m")}),
                   stream_of({notification("$/cancelRequest", {{"id", 7}})}));
  Inbox inbox2(late);
  inbox2.start();
  auto running = inbox2.pop();
  ASSERT_TRUE(running);
  EXPECT_FALSE(running->cancelled());
  late.open();
  EXPECT_FALSE(inbox2.pop());  // the end of the input: the cancellation has been applied
  EXPECT_TRUE(running->cancelled());
}

TEST(Inbox, ReadingStopsAtTheBoundAndNothingIsLostOrReordered) {
  std::vector<Json> messages;
  for (int i = 0; i < 40; ++i)
    messages.push_back(request(i, "m", {{"pad", std::string(100, 'x')}}));
  const std::string stream = stream_of(messages);
  const std::size_t frame_size = stream.size() / messages.size();
  PiecewiseSource source(stream, {frame_size});
  Inbox inbox(source, {.messages = 3, .bytes = 1 << 20});
  inbox.start();
  // The reader holds at most three waiting messages and one more it has read; give it time to
  // overrun the bound if it were going to.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(source.handed_out(), 4 * frame_size);
  for (int i = 0; i < 40; ++i) {
    auto m = inbox.pop();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->id, std::to_string(i));
  }
  EXPECT_FALSE(inbox.pop());
}

TEST(Dispatcher, LifecycleStatesAndErrorAnswers) {
  std::vector<Json> session = {
      request(1, "textDocument/hover"),  // before initialize
      open("file:///x.md", "x"),         // dropped before initialize
  };
  for (const Json& m : handshake()) session.push_back(m);
  session.push_back(request(2, "initialize"));
  session.push_back(request(3, "textDocument/hover"));
  session.push_back(
      notification("textDocument/didSave", {{"textDocument", {{"uri", "file:///a.md"}}}}));
  session.push_back(
      request(4, "textDocument/documentSymbol", {{"textDocument", {{"uri", "file:///x.md"}}}}));
  session.push_back(request(5, "shutdown", nullptr));
  session.push_back(
      request(6, "textDocument/documentSymbol", {{"textDocument", {{"uri", "file:///x.md"}}}}));
  session.push_back(notification("exit"));
  session.push_back(request(7, "shutdown"));  // after exit: never read

  const std::vector<Json> written = serve_all(session);
  ASSERT_EQ(written.size(), 8u);
  EXPECT_EQ(written[2], (Json{{"jsonrpc", "2.0"},
                              {"method", "window/logMessage"},
                              {"params", {{"type", 3}, {"message", "orvel-lsp ready"}}}}));
  const auto r = replies(written);
  EXPECT_EQ(r.at(1), error(-32002, "Server not initialized"));
  EXPECT_EQ(r.at(0)["serverInfo"]["name"], "orvel-lsp");
  EXPECT_EQ(r.at(2), error(-32600, "Invalid request"));
  EXPECT_EQ(r.at(3), error(-32601, "Method not found"));
  EXPECT_EQ(r.at(4), nullptr);  // the open before initialize was dropped
  EXPECT_EQ(r.at(5), nullptr);
  EXPECT_EQ(r.at(6), error(-32600, "Invalid request"));
  EXPECT_FALSE(r.contains(7));
}

TEST(Dispatcher, ParametersThatDoNotDecode) {
  const Json uri_doc = {{"uri", "file:///a.md"}};
  struct Case {
    const char* method;
    Json params;
  };
  const Case invalid[] = {
      {"textDocument/completion", {{"textDocument", {{"uri", 5}}}}},
      {"textDocument/completion",
       {{"textDocument", uri_doc}, {"position", {{"line", -1}, {"character", 0}}}}},
      {"textDocument/completion",
       {{"textDocument", uri_doc}, {"position", {{"line", 4294967296}, {"character", 0}}}}},
      {"textDocument/definition", {{"textDocument", uri_doc}}},
      {"textDocument/documentSymbol", nullptr},
      {"textDocument/documentSymbol", {{"textDocument", {{"uri", "not a uri"}}}}},
      {"shutdown", Json::array()},
  };
  std::vector<Json> session = handshake();
  int id = 10;
  for (const Case& c : invalid) session.push_back(request(id++, c.method, c.params));
  // Notifications with bad params are dropped without an answer and change nothing.
  session.push_back(notification("textDocument/didOpen", {{"textDocument", uri_doc}}));
  session.push_back(notification("textDocument/didChange",
                                 {{"textDocument", uri_doc}, {"contentChanges", {{{"text", 5}}}}}));
  session.push_back(request(id, "textDocument/documentSymbol", {{"textDocument", uri_doc}}));
  const auto r = replies(serve_all(session));
  for (int i = 10; i < id; ++i)
    EXPECT_EQ(r.at(i), error(-32602, "Invalid params")) << invalid[i - 10].params;
  EXPECT_EQ(r.at(id), nullptr);
}

TEST(Dispatcher, ACancelledRequestIsAnsweredWithoutRunning) {
  PiecewiseSource nothing("", {1});
  CollectingSink sink;
  Client client(sink);
  Dispatcher dispatcher(client);
  int runs = 0;
  dispatcher.on_request<ObjectParams>("initialize", [&](const ObjectParams&) {
    ++runs;
    return NullResult{};
  });
  Message m = parse_message(R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{}})");
  m.cancel->store(1);
  EXPECT_TRUE(dispatcher.dispatch(m));
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(sink.messages(),
            (std::vector<Json>{
                {{"jsonrpc", "2.0"}, {"id", 4}, {"error", error(-32800, "Request cancelled")}}}));
}

// Whatever the pieces the input arrives in, the session's answers are the same.
// Requests on one text share the work on it, however they meet it (queued, under way, or done),
// and the cancellation of one of them, even of the one the parse was started for, leaves the
// others their answer.
TEST(Outline, RequestsOnOneTextShareItsOutlineAndOneCancelledLeavesTheOthers) {
  // Long enough that a parse is still running when the later requests are made; with a block
  // quote in every section, so that the grammar reads it all.
  std::string long_text;
  for (int i = 0; long_text.size() < (256u << 10); ++i)
    long_text += "## Section " + std::to_string(i) +
                 "\n\nProse, with a list:\n- one\n- two\n\n> A quote.\n\n";
  JsonWriter w;
  write_json(w, document_symbols(long_text, orvel::md::Md().outline(long_text)));
  const Json expected = Json::parse(w.take());
  for (const bool started_first : {false, true}) {
    CollectingSink sink;
    Client client(sink);
    OutlineWorker worker;
    if (started_first) worker.start();
    const Text text = std::make_shared<const std::string>(long_text);
    std::vector<std::shared_ptr<CancelFlag>> flags;
    const auto ask = [&](const Text& asked) {
      flags.push_back(std::make_shared<CancelFlag>(0));
      worker.request("file:///a.md", asked,
                     Reply(client, std::to_string(flags.size()), flags.back()));
    };
    ask(text);
    ask(text);
    ask(std::make_shared<const std::string>(long_text));  // the same text, sent anew
    flags[0]->store(1);
    if (!started_first) worker.start();
    worker.drain();
    ask(text);  // remembered by now
    const std::vector<Json> written = sink.messages();
    ASSERT_EQ(written.size(), 4u);
    const auto r = replies(written);
    // The first may have been answered before its cancellation arrived.
    if (r.at(1).contains("code")) {
      EXPECT_EQ(r.at(1), error(-32800, "Request cancelled"));
    } else {
      EXPECT_EQ(r.at(1), expected);
    }
    for (int id = 2; id <= 4; ++id) EXPECT_EQ(r.at(id), expected) << id;
  }
}

TEST(Server, AnswersDoNotDependOnHowTheInputIsSplit) {
  std::vector<Json> session = handshake();
  session.push_back(open("file:///a.md", "# T\n\nSee @sec:x and \u201Cthis\u201D. And that.\n"));
  session.push_back(
      request(1, "textDocument/documentSymbol", {{"textDocument", {{"uri", "file:///a.md"}}}}));
  session.push_back(request(2, "textDocument/completion",
                            {{"textDocument", {{"uri", "file:///a.md"}}},
                             {"position", {{"line", 2}, {"character", 6}}}}));
  session.push_back(request(3, "shutdown", nullptr));
  // Notifications come in order; replies to different requests may come in any order.
  const auto split = [](const std::vector<Json>& written) {
    std::vector<Json> notifications;
    for (const Json& m : written)
      if (!m.contains("id")) notifications.push_back(m);
    return std::pair(notifications, replies(written));
  };
  const auto whole = split(serve_all(session));
  ASSERT_EQ(whole.first.size(), 2u);
  ASSERT_EQ(whole.second.size(), 4u);
  EXPECT_EQ(whole.second.at(1).size(), 1u);  // the heading
  for (std::size_t piece : {1, 2, 7, 13, 64, 1000})
    EXPECT_EQ(split(serve_all(session, piece)), whole) << piece;
}

TEST(Server, ServingEndsWhenTheEditorStopsReading) {
  std::vector<Json> session = handshake();
  for (int i = 0; i < 50; ++i) session.push_back(open("file:///a.md", "x"));
  PiecewiseSource in(stream_of(session), {1 << 20});
  CollectingSink out(/*fail_after=*/3);
  EXPECT_EQ(serve(in, out), 0);
  EXPECT_EQ(out.messages().size(), 3u);
}

TEST(Server, CompletionAndDefinitionAtMarkedPositions) {
  const Marked doc = marked(
      "# Intro {#sec:intro}\n"
      "See @sec:i^ntro^. Mail me@s^\n"
      "\U0001F600 @^sec:intro\n");
  std::vector<Json> session = handshake();
  session.push_back(open("untitled:one", doc.text));
  const Json text_doc = {{"uri", "untitled:one"}};
  int id = 1;
  for (const Position& p : doc.points) {
    session.push_back(request(id++, "textDocument/definition",
                              {{"textDocument", text_doc}, {"position", position_json(p)}}));
    session.push_back(request(id++, "textDocument/completion",
                              {{"textDocument", text_doc}, {"position", position_json(p)}}));
  }
  const auto r = replies(serve_all(session));
  const Json label_range = {{"start", {{"line", 0}, {"character", 9}}},
                            {"end", {{"line", 0}, {"character", 19}}}};
  const Json location = {{"uri", "untitled:one"}, {"range", label_range}};
  const auto item = [](Position from, Position to) {
    return Json::array({{{"label", "sec:intro"},
                         {"kind", 18},
                         {"detail", "cross-reference"},
                         {"textEdit",
                          {{"range", {{"start", position_json(from)}, {"end", position_json(to)}}},
                           {"newText", "sec:intro"}}}}});
  };
  // Inside the key: definition, and completion of the typed part.
  EXPECT_EQ(r.at(1), location);
  EXPECT_EQ(r.at(2), item({1, 5}, doc.points[0]));
  // Just after the key.
  EXPECT_EQ(r.at(3), location);
  EXPECT_EQ(r.at(4), item({1, 5}, doc.points[1]));
  // After an at sign inside a word: a completion context, no cross-reference.
  EXPECT_EQ(r.at(5), nullptr);
  EXPECT_EQ(r.at(6), item({1, 24}, doc.points[2]));
  // On the at sign, after a character outside the BMP.
  EXPECT_EQ(r.at(7), location);
  EXPECT_EQ(r.at(8), item({2, 4}, doc.points[3]));
}
