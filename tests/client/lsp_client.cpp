// A client for the server process.
#include "lsp_client.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvel::test {

namespace {

std::string header(std::size_t length) {
  return "Content-Length: " + std::to_string(length) + "\r\n\r\n";
}

}  // namespace

// ORVEL_EMULATOR is fixed when this file is compiled; when it is empty, programs are run directly.
std::string_view emulator() {
  return ORVEL_EMULATOR;
}

std::vector<std::string> program_command(const std::string& binary,
                                         const std::vector<std::string>& args) {
  std::vector<std::string> command;
  if (!emulator().empty()) command.emplace_back(emulator());
  command.push_back(binary);
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

std::string frame(std::string_view body) {
  return header(body.size()).append(body);
}

std::vector<std::string> test_command(const std::string& binary, const char* variable) {
  const char* value = std::getenv(variable);
  // An unset or empty variable means the binary alone. Otherwise the value is split on every
  // semicolon, and empty pieces are kept: "a;b" gives {"a", "b"}, and "a;" gives {"a", ""}.
  if (value == nullptr || *value == '\0') return {binary};
  std::vector<std::string> words;
  std::string_view rest = value;
  for (;;) {
    const std::size_t semicolon = rest.find(';');
    words.emplace_back(rest.substr(0, semicolon));
    if (semicolon == std::string_view::npos) return words;
    rest.remove_prefix(semicolon + 1);
  }
}

LspProcess::LspProcess(const std::string& binary, const std::string& cwd)
    : LspProcess(std::vector<std::string>{binary}, cwd) {}

LspProcess::LspProcess(const std::vector<std::string>& command, const std::string& cwd) {
  // Ignoring SIGPIPE means a write to a server that has exited fails with an error instead of
  // ending the test process.
  signal(SIGPIPE, SIG_IGN);
  // A program of this build starts through its emulator; another build's command as it is.
  const std::vector<std::string> run = command.size() == 1 ? program_command(command[0]) : command;
  std::vector<char*> argv;
  for (const std::string& a : run) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps the pipe ends out of the exec'd program; dup2 yields descriptors 0, 1 and 2
  // without that flag, so the child keeps only those.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent closes the child's ends, so it sees end of output once the child has exited.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  // Input and output become non-blocking for write_raw and drain; stderr stays blocking, so
  // stderr_text reads until the server closes it.
  fcntl(in_, F_SETFL, O_NONBLOCK);
  fcntl(out_, F_SETFL, O_NONBLOCK);
}

LspProcess::~LspProcess() {
  close_input();
  // Closing input lets the server see end of input and exit. It is killed only if it has not
  // exited within 5 seconds.
  if (!wait_exit(5s)) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

void LspProcess::write_raw(std::string_view bytes) {
  if (in_ < 0) throw std::runtime_error("the server's input is closed");
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) throw std::runtime_error("write to the server failed");
    // The pipe is full: the server may itself be blocked writing a reply nobody reads.
    pollfd p[2] = {{in_, POLLOUT, 0}, {out_ended_ ? -1 : out_, POLLIN, 0}};
    const int ready = poll(p, 2, 30000);
    if (ready < 0 && errno == EINTR) continue;
    // No progress for 30 seconds, or a failed poll, ends the write with an error.
    if (ready <= 0) throw std::runtime_error("the server stopped reading its input");
    if (p[1].revents != 0) drain();
    if ((p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
      throw std::runtime_error("the server closed its input");
  }
}

void LspProcess::send_body(std::string_view body) {
  write_raw(header(body.size()));
  write_raw(body);
}

void LspProcess::send(const Json& message) {
  send_body(message.dump());
}

void LspProcess::notify(const std::string& method, const Json& params) {
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

Json LspProcess::request(const std::string& method, const Json& params) {
  return request_raw_id(next_id_++, method, params);
}

// Frames are read until a reply with this id and no "method" arrives. Notifications, and requests
// from the server, go to pending_ in order, for next() to return later. Each frame may take up to
// 10 s.
Json LspProcess::request_raw_id(const Json& id, const std::string& method, const Json& params) {
  Json message = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  if (!params.is_null()) message["params"] = params;
  send(message);
  for (;;) {
    auto body = read_frame(10s);
    if (!body) throw std::runtime_error("no reply to " + method);
    Json j = Json::parse(*body);
    if (j.contains("id") && j["id"] == id && !j.contains("method")) return j;
    pending_.push_back(std::move(*body));
  }
}

// Appends whatever the server has written so far; the number of bytes.
std::size_t LspProcess::drain() {
  char chunk[1 << 16];
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n > 0) {
      buf_.append(chunk, static_cast<std::size_t>(n));
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 is end of output; any error other than EAGAIN also ends the output for good.
    if (n == 0 || errno != EAGAIN) out_ended_ = true;
    return got;
  }
}

// True only when new bytes arrived before the deadline. A poll timeout loops back so that the
// deadline is checked again.
bool LspProcess::fill(std::chrono::steady_clock::time_point deadline) {
  while (!out_ended_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    if (drain() > 0) return true;
  }
  return false;
}

std::optional<std::string> LspProcess::read_frame(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t end;
  while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
    if (!fill(deadline)) return std::nullopt;
  const std::string_view head(buf_.data(), end);
  const auto at = head.find("Content-Length: ");
  if (at == std::string_view::npos)
    throw std::runtime_error("frame without Content-Length: " + std::string(head));
  // "Content-Length: " is 16 characters, and stoul stops at the "\r" after the digits. For
  // "Content-Length: 12\r\n\r\n...", end is 18 and total is 18 + 4 + 12 = 34.
  const std::size_t length = std::stoul(std::string(head.substr(at + 16)));
  const std::size_t total = end + 4 + length;
  if (buf_.capacity() < total) buf_.reserve(total);  // one allocation for a large body
  // On a timeout, the partial frame stays in buf_, so a later call carries on from it.
  while (buf_.size() < total)
    if (!fill(deadline)) return std::nullopt;
  std::string body = buf_.substr(end + 4, length);
  buf_.erase(0, total);
  return body;
}

std::optional<std::string> LspProcess::next_body(std::chrono::milliseconds timeout) {
  // Frames set aside by request_raw_id come first, in the order they arrived.
  if (!pending_.empty()) {
    std::string body = std::move(pending_.front());
    pending_.pop_front();
    return body;
  }
  return read_frame(timeout);
}

std::optional<Json> LspProcess::next(std::chrono::milliseconds timeout) {
  auto body = next_body(timeout);
  if (!body) return std::nullopt;
  return Json::parse(*body);
}

Json LspProcess::expect_notification(const std::string& method) {
  auto j = next();
  if (!j) throw std::runtime_error("no " + method + " notification");
  // A message with an id is a request or a reply, never a notification.
  if (j->value("method", "") != method || j->contains("id"))
    throw std::runtime_error("expected " + method + ", got " + j->dump());
  return j->value("params", Json());
}

Json LspProcess::handshake(const Json& initialization_options) {
  Json params = {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", Json::object()}};
  if (!initialization_options.is_null()) params["initializationOptions"] = initialization_options;
  const Json init = request("initialize", params);
  if (!init.contains("result")) throw std::runtime_error("initialize failed: " + init.dump());
  notify("initialized", Json::object());
  // The server must send a log message after "initialized"; a missing one throws.
  expect_notification("window/logMessage");
  return init["result"];
}

std::optional<int> LspProcess::shutdown(std::chrono::milliseconds timeout) {
  request("shutdown", nullptr);
  notify("exit", nullptr);
  close_input();
  return wait_exit(timeout);
}

void LspProcess::close_input() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

std::optional<int> LspProcess::wait_exit(std::chrono::milliseconds timeout) {
  // The status is cached, since a child that has been reaped cannot be waited for again.
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A child killed by a signal reports 128 plus the signal number, as a shell would.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    std::this_thread::sleep_for(2ms);
  }
  return std::nullopt;
}

std::string LspProcess::stderr_text() {
  std::string text;
  char chunk[4096];
  // Reads until end of output, so it blocks until the server closes stderr, normally by exiting.
  for (ssize_t n; (n = read(err_, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(n));
  return text;
}

}  // namespace orvel::test
