// JSON-RPC message handling.
#include "rpc.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace orvel::lsp {

namespace {

// A request id as JSON text, when it is an integer or a string.
std::optional<std::string> id_text(JsonValue id) {
  JsonWriter w;
  if (id.is_string()) {
    w.value(std::string_view(id.get_string().value_unsafe()));
  } else if (id.is_int64()) {
    w.value(id.get_int64().value_unsafe());
  } else if (id.is_uint64()) {
    w.value(id.get_uint64().value_unsafe());
  } else {
    return std::nullopt;
  }
  return w.take();
}

}  // namespace

Message parse_message(const std::string& body) {
  Message m;
  m.parser = std::make_unique<JsonParser>();
  JsonValue root;
  if (m.parser->parse(body).get(root) != simdjson::SUCCESS) return m;  // Unparsable

  m.kind = Message::Kind::Invalid;
  simdjson::dom::object o;
  if (root.get_object().get(o) != simdjson::SUCCESS) return m;

  // The id is echoed as it came, an integer or a string; anything else makes no valid request.
  JsonValue id;
  const bool has_id = o.at_key("id").get(id) == simdjson::SUCCESS;
  bool id_ok = false;
  if (has_id) {
    if (auto text = id_text(id)) {
      m.id = std::move(*text);
      id_ok = true;
    }
  }

  std::string_view version;
  if (o.at_key("jsonrpc").get_string().get(version) != simdjson::SUCCESS || version != "2.0")
    return m;

  JsonValue method;
  if (o.at_key("method").get(method) != simdjson::SUCCESS) {
    // A reply to a request of ours; this server sends none, so it is dropped.
    if (has_id && (o.at_key("result").error() == simdjson::SUCCESS ||
                   o.at_key("error").error() == simdjson::SUCCESS))
      m.kind = Message::Kind::Response;
    return m;
  }
  std::string_view name;
  if (method.get_string().get(name) != simdjson::SUCCESS) return m;
  if (has_id && !id_ok) return m;
  m.method = name;

  JsonValue params;
  if (o.at_key("params").get(params) == simdjson::SUCCESS) m.params = params;
  m.kind = has_id ? Message::Kind::Request : Message::Kind::Notification;
  return m;
}

// ---- Client ----

void Client::notify(std::string_view method, const std::function<void(JsonWriter&)>& params) {
  JsonWriter w;
  w.begin_object().key("jsonrpc").value("2.0").key("method").value(method).key("params");
  params(w);
  w.end_object();
  writer_.write(w.str());
}

JsonWriter Client::begin_reply(std::string_view id) {
  JsonWriter w;
  w.begin_object().key("jsonrpc").value("2.0").key("id").raw(id).key("result");
  return w;
}

void Client::finish_reply(JsonWriter& reply) {
  reply.end_object();
  writer_.write(reply.str());
}

void Client::reply_error(std::string_view id, int code, std::string_view message) {
  JsonWriter w;
  w.begin_object().key("jsonrpc").value("2.0").key("id").raw(id).key("error");
  w.begin_object().key("code").value(code).key("message").value(message).end_object();
  w.end_object();
  writer_.write(w.str());
}

// ---- Inbox ----

struct Inbox::Shared {
  explicit Shared(int fd) : reader(fd) {}

  FrameReader reader;
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Message> queue;
  bool ended = false;

  void run() {
    while (auto body = reader.next()) {
      Message m = parse_message(*body);
      body.reset();
      const std::lock_guard lock(mutex);
      if (m.kind == Message::Kind::Notification && m.method == "$/cancelRequest") {
        cancel(m);
        continue;
      }
      queue.push_back(std::move(m));
      ready.notify_one();
    }
    const std::lock_guard lock(mutex);
    ended = true;
    ready.notify_one();
  }

  // Marks the queued request that a $/cancelRequest names; one already started runs on.
  void cancel(const Message& m) {
    simdjson::dom::object o;
    JsonValue id;
    if (!m.params || m.params->get_object().get(o) != simdjson::SUCCESS ||
        o.at_key("id").get(id) != simdjson::SUCCESS)
      return;
    const auto target = id_text(id);
    if (!target) return;
    for (Message& queued : queue)
      if (queued.kind == Message::Kind::Request && queued.id == *target) queued.cancelled = true;
  }
};

Inbox::Inbox(int fd) : shared_(std::make_shared<Shared>(fd)) {}

Inbox::~Inbox() = default;

void Inbox::start() {
  // The thread shares ownership of the state, so it may outlive the serving loop: at exit
  // it can still be blocked reading input that will never come.
  std::thread([shared = shared_] { shared->run(); }).detach();
}

std::optional<Message> Inbox::pop() {
  std::unique_lock lock(shared_->mutex);
  shared_->ready.wait(lock, [&] { return !shared_->queue.empty() || shared_->ended; });
  if (shared_->queue.empty()) return std::nullopt;
  Message m = std::move(shared_->queue.front());
  shared_->queue.pop_front();
  return m;
}

// ---- Dispatcher ----

bool Dispatcher::dispatch(Message& m) {
  switch (m.kind) {
    case Message::Kind::Unparsable:
      client_.reply_error("null", kParseError, "Parse error");
      return true;
    case Message::Kind::Invalid:
      client_.reply_error(m.id, kInvalidRequest, "Invalid request");
      return true;
    case Message::Kind::Response:
      return true;
    case Message::Kind::Notification:
      if (m.method == "exit") return false;
      handle_notification(m);
      return true;
    case Message::Kind::Request:
      handle_request(m);
      return true;
  }
  return true;
}

void Dispatcher::handle_request(Message& m) {
  if (m.cancelled) return client_.reply_error(m.id, kRequestCancelled, "Request cancelled");
  const bool is_initialize = m.method == "initialize";
  switch (state_) {
    case State::Uninitialized:
      if (!is_initialize)
        return client_.reply_error(m.id, kServerNotInitialized, "Server not initialized");
      break;
    case State::Initialized:
      if (is_initialize) return client_.reply_error(m.id, kInvalidRequest, "Invalid request");
      break;
    case State::ShutDown:
      return client_.reply_error(m.id, kInvalidRequest, "Invalid request");
  }
  const auto entry = requests_.find(m.method);
  if (entry == requests_.end())
    return client_.reply_error(m.id, kMethodNotFound, "Method not found");

  const JsonValue* params = m.params ? &*m.params : nullptr;
  JsonWriter reply = client_.begin_reply(m.id);
  if (!entry->second(params, &reply))
    return client_.reply_error(m.id, kInvalidParams, "Invalid params");
  client_.finish_reply(reply);
  if (is_initialize) state_ = State::Initialized;
  if (m.method == "shutdown") state_ = State::ShutDown;
}

void Dispatcher::handle_notification(Message& m) {
  if (state_ != State::Initialized) return;  // before initialize and after shutdown: dropped
  const auto entry = notifications_.find(m.method);
  if (entry == notifications_.end()) return;
  const JsonValue* params = m.params ? &*m.params : nullptr;
  entry->second(params, nullptr);  // undecodable params: dropped
}

}  // namespace orvel::lsp
