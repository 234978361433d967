// A client for the server process.
#include "lsp_client.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

namespace orvel::test {

std::string frame(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

LspProcess::LspProcess(const std::string& binary, const std::string& cwd) {
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  fcntl(out_, F_SETFL, O_NONBLOCK);
}

LspProcess::~LspProcess() {
  close_input();
  if (!wait_exit(5s)) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

void LspProcess::write_raw(std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("write to the server failed");
    done += static_cast<std::size_t>(n);
  }
}

void LspProcess::send(const Json& message) { write_raw(frame(message.dump())); }

void LspProcess::notify(const std::string& method, const Json& params) {
  send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

Json LspProcess::request(const std::string& method, const Json& params) {
  return request_raw_id(next_id_++, method, params);
}

Json LspProcess::request_raw_id(const Json& id, const std::string& method, const Json& params) {
  Json message = {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  if (!params.is_null()) message["params"] = params;
  send(message);
  for (;;) {
    auto reply = read_frame(10s);
    if (!reply) throw std::runtime_error("no reply to " + method);
    Json j = Json::parse(*reply);
    if (j.contains("id") && j["id"] == id && !j.contains("method")) return j;
    pending_.push_back(std::move(j));
  }
}

bool LspProcess::fill(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[65536];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n > 0) {
      buf_.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (errno != EAGAIN && errno != EINTR) return false;
  }
}

std::optional<std::string> LspProcess::read_frame(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto end = buf_.find("\r\n\r\n");
    if (end != std::string::npos) {
      const std::string header = buf_.substr(0, end);
      const auto at = header.find("Content-Length: ");
      if (at == std::string::npos) throw std::runtime_error("frame without Content-Length: " + header);
      const std::size_t length = std::stoul(header.substr(at + 16));
      while (buf_.size() < end + 4 + length)
        if (!fill(deadline)) return std::nullopt;
      std::string body = buf_.substr(end + 4, length);
      buf_.erase(0, end + 4 + length);
      return body;
    }
    if (!fill(deadline)) return std::nullopt;
  }
}

std::optional<Json> LspProcess::next(std::chrono::milliseconds timeout) {
  if (!pending_.empty()) {
    Json j = std::move(pending_.front());
    pending_.erase(pending_.begin());
    return j;
  }
  auto body = read_frame(timeout);
  if (!body) return std::nullopt;
  return Json::parse(*body);
}

Json LspProcess::expect_notification(const std::string& method) {
  auto j = next();
  if (!j) throw std::runtime_error("no " + method + " notification");
  if (j->value("method", "") != method || j->contains("id"))
    throw std::runtime_error("expected " + method + ", got " + j->dump());
  return j->value("params", Json());
}

void LspProcess::handshake() {
  const Json init = request("initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", Json::object()}});
  if (!init.contains("result")) throw std::runtime_error("initialize failed: " + init.dump());
  notify("initialized", Json::object());
  expect_notification("window/logMessage");
}

void LspProcess::close_input() {
  if (in_ >= 0) close(in_);
  in_ = -1;
}

std::optional<int> LspProcess::wait_exit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

std::string LspProcess::stderr_text() {
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(err_, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  return text;
}

}  // namespace orvel::test
