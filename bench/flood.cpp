// Floods the built server with full-text changes of a chapter while the editor does not read
// its output, then drains: the server's resident memory at the start, at its peak and after
// the backlog has drained, and a check that every publish arrived, in order.
//
// Usage: bench-flood [changes=2000] [chapter_bytes=100000] [silent_seconds=10]
// Targets (the project's own, for an editor that stalls while the writer types): peak under
// 40 MiB, and the final size within a few MiB of the start.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "corpus.hpp"

namespace {

using Json = nlohmann::json;

std::string frame(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A value in kB from /proc/PID/status ("VmRSS", "VmHWM").
long status_kb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0)
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return -1;
}

bool write_all(int fd, const std::string& data) {
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads frames from `fd` into `out` until `count` have arrived or the input ends.
bool read_frames(int fd, std::size_t count, std::vector<std::string>& out) {
  std::string buf;
  char chunk[65536];
  while (out.size() < count) {
    const auto end = buf.find("\r\n\r\n");
    if (end != std::string::npos) {
      const std::size_t length = std::stoul(buf.substr(16, end - 16));
      if (buf.size() >= end + 4 + length) {
        out.push_back(buf.substr(end + 4, length));
        buf.erase(0, end + 4 + length);
        continue;
      }
    }
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int changes = argc > 1 ? std::atoi(argv[1]) : 2000;
  const std::size_t chapter_bytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
  const int silent = argc > 3 ? std::atoi(argv[3]) : 10;
  signal(SIGPIPE, SIG_IGN);

  int to_server[2], from_server[2];
  if (pipe(to_server) != 0 || pipe(from_server) != 0) return 2;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to_server[0], 0);
    dup2(from_server[1], 1);
    close(to_server[1]);
    close(from_server[0]);
    execl(ORVEL_LSP_BINARY, ORVEL_LSP_BINARY, nullptr);
    _exit(127);
  }
  close(to_server[0]);
  close(from_server[1]);

  orvel::bench::ManuscriptShape shape;
  shape.bytes = chapter_bytes;
  shape.headings = chapter_bytes / 500;
  shape.citations = chapter_bytes / 500;
  shape.labels = chapter_bytes / 2000;
  const std::string chapter = orvel::bench::manuscript(shape);

  const auto message = [](int id, const char* method, Json params) {
    Json m = {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
    if (id >= 0) m["id"] = id;
    return frame(m.dump());
  };
  write_all(to_server[1], message(1, "initialize", {{"capabilities", Json::object()}}) +
                              message(-1, "initialized", Json::object()));
  std::vector<std::string> frames;
  read_frames(from_server[0], 2, frames);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long start_kb = status_kb(pid, "VmRSS");
  const long start_anon_kb = status_kb(pid, "RssAnon");

  // Each change cites a label of its own, so its publish names the change it belongs to.
  std::thread writer([&] {
    for (int i = 0; i < changes; ++i) {
      const Json params = {
          {"textDocument", {{"uri", "untitled:flood"}, {"version", i}}},
          {"contentChanges", {{{"text", chapter + "\n@sec:change" + std::to_string(i) + "\n"}}}}};
      if (!write_all(to_server[1], message(-1, "textDocument/didChange", params))) return;
    }
  });

  std::this_thread::sleep_for(std::chrono::seconds(silent));
  const long stalled_kb = status_kb(pid, "VmRSS");
  frames.clear();
  const bool complete = read_frames(from_server[0], static_cast<std::size_t>(changes), frames);
  writer.join();
  // The server gives memory back after a second without messages.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const long final_kb = status_kb(pid, "VmRSS");
  const long final_anon_kb = status_kb(pid, "RssAnon");
  const long peak_kb = status_kb(pid, "VmHWM");

  int in_order = 0;
  for (const std::string& body : frames) {
    const Json p = Json::parse(body)["params"];
    const std::string want = "undefined cross-reference @sec:change" + std::to_string(in_order);
    bool found = false;
    for (const Json& d : p["diagnostics"]) found = found || d["message"] == want;
    if (!found) break;
    ++in_order;
  }
  write_all(to_server[1], message(2, "shutdown", nullptr) + message(-1, "exit", nullptr));
  close(to_server[1]);
  int status = 0;
  waitpid(pid, &status, 0);

  std::printf("changes %d of %zu bytes, output unread for %d s\n", changes, chapter.size(), silent);
  std::printf(
      "resident memory: start %.1f MiB, while stalled %.1f MiB, peak %.1f MiB, final %.1f MiB\n",
      start_kb / 1024.0, stalled_kb / 1024.0, peak_kb / 1024.0, final_kb / 1024.0);
  std::printf(
      "  of which anonymous (heap, stacks): start %.1f MiB, final %.1f MiB; the rest is code and\n"
      "  read-only data mapped from files\n",
      start_anon_kb / 1024.0, final_anon_kb / 1024.0);
  std::printf("publishes: %zu received, %d in order%s; exit status %d\n", frames.size(), in_order,
              complete ? "" : " (output ended early)",
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  std::printf("target: peak under 40 MiB, final within a few MiB of the start\n");
  return complete && in_order == changes ? 0 : 1;
}
