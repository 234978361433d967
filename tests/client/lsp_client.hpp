// A client for the orvel-lsp binary over pipes: framed messages in and out, with timeouts.
// Protocol surprises (no reply in time, an unexpected message) throw std::runtime_error, so a
// test fails instead of hanging.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::test {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// `binary`, or where the environment variable `variable` is set, the command it holds (words
// separated by ";"): the same program built for another system, started by its launcher (the
// Windows build under Wine).
std::vector<std::string> test_command(const std::string& binary, const char* variable);

// The emulator that runs this build's programs: qemu in a cross build, where the machine cannot
// start them itself; empty when they run natively.
std::string_view emulator();

// The argument vector that starts `binary`, a program of this build, with `args`: through the
// emulator when there is one.
std::vector<std::string> program_command(const std::string& binary,
                                         const std::vector<std::string>& args = {});

class LspProcess {
 public:
  // Starts the server binary `binary` with the working directory `cwd` (empty: the caller's own).
  explicit LspProcess(const std::string& binary, const std::string& cwd = {});
  // Starts the server with a command: the program's path first, then its arguments.
  explicit LspProcess(const std::vector<std::string>& command, const std::string& cwd = {});
  ~LspProcess();
  LspProcess(const LspProcess&) = delete;
  LspProcess& operator=(const LspProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Raw bytes to the server's standard input. While the pipe is full, the server's output is
  // read into the buffer, so a large message each way cannot block both processes.
  void write_raw(std::string_view bytes);
  // One framed message.
  void send(const Json& message);
  // One framed message whose body is serialised already.
  void send_body(std::string_view body);
  void notify(const std::string& method, const Json& params);
  // Sends a request and returns the response with the same id (notifications that arrive
  // first are kept for next()).
  Json request(const std::string& method, const Json& params);
  Json request_raw_id(const Json& id, const std::string& method, const Json& params);

  // The next message from the server; nothing when none arrives within `timeout`.
  std::optional<Json> next(std::chrono::milliseconds timeout = 10s);
  // The same, as the frame's body, unparsed.
  std::optional<std::string> next_body(std::chrono::milliseconds timeout = 10s);
  // The next message, which must be a notification of `method`; its params.
  Json expect_notification(const std::string& method);

  // initialize (with initializationOptions when given) + initialized, consuming the ready log
  // message; the initialize result.
  Json handshake(const Json& initialization_options = nullptr);
  // shutdown + exit, the way an editor ends a session; the exit status as for wait_exit().
  std::optional<int> shutdown(std::chrono::milliseconds timeout = 10s);

  void close_input();
  // The exit status once the process has ended; nothing when it runs on past `timeout`.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = 10s);
  // Everything the server wrote to standard error (after it has ended).
  std::string stderr_text();

 private:
  std::optional<std::string> read_frame(std::chrono::milliseconds timeout);
  bool fill(std::chrono::steady_clock::time_point deadline);
  std::size_t drain();

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  bool out_ended_ = false;
  std::string buf_;
  std::deque<std::string> pending_;  // bodies read while waiting for a response
  int next_id_ = 1;
  std::optional<int> status_;
};

// Frames a body the way the protocol does.
std::string frame(std::string_view body);

}  // namespace orvel::test
