// The extended features against the keystroke bound: in a project with a 10,000-entry
// bibliography, the time from a change to its diagnostics, beside hover, go to the entry, code
// actions, completion (by key, author, year and title word, against the default completion), the
// word count and workspace symbols. Round trips over the pipes, median (min-max) in ms.
//   bench-extended [ITERATIONS]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corpus.hpp"
#include "lsp_client.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using orvel::test::Json;
using orvel::test::LspProcess;

namespace {

std::string figure(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f (%.2f-%.2f)", samples[samples.size() / 2], samples.front(),
                samples.back());
  return buf;
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

struct Session {
  LspProcess server;
  int version = 1;
  explicit Session(const fs::path& dir, bool extended) : server(ORVEL_LSP_BINARY, dir.string()) {
    server.handshake(extended ? Json{{"extended", true}} : Json());
  }
  // The time of `method` at (line, character), `n` times.
  std::vector<double> time(const std::string& method, const Json& params, int n) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i) {
      const auto t0 = Clock::now();
      const Json reply = server.request(method, params);
      out.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (!reply.contains("result")) throw std::runtime_error(method + ": " + reply.dump());
    }
    return out;
  }
};

Json at(const std::string& uri, std::size_t line, std::size_t character) {
  return {{"textDocument", {{"uri", uri}}},
          {"position", {{"line", line}, {"character", character}}}};
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  char templ[] = "/tmp/orvel-extended-bench-XXXXXX";
  if (!mkdtemp(templ)) return 1;
  const fs::path dir = fs::canonical(templ);
  write_file(dir / "orvel.toml", "[project]\nbibliography = \"refs.bib\"\nword_target = 80000\n");
  write_file(dir / "refs.bib", orvel::bench::bibtex(10000));
  struct Size {
    const char* name;
    orvel::bench::ManuscriptShape shape;
  };
  const Size sizes[] = {
      {"10 KB", {.bytes = 10 * 1024, .headings = 20, .citations = 20, .labels = 5}},
      {"100 KB", {.bytes = 100 * 1024, .headings = 200, .citations = 200, .labels = 50}},
      {"1 MB", {}},
  };
  std::this_thread::sleep_for(2100ms);  // past the bibliography's racy-timestamp window
  std::printf("%d iterations; 10,000-entry refs.bib; median (min-max) ms\n\n", n);
  std::printf("%-32s", "");
  for (const Size& s : sizes) std::printf(" | %-22s", s.name);
  std::printf("\n");
  std::vector<std::vector<std::string>> rows(12);
  const char* const names[] = {"didChange -> diagnostics",
                               "completion @bib1 (default)",
                               "completion @bib1 (extended)",
                               "completion @surn (author)",
                               "completion @1999 (year)",
                               "completion @sedim (title word)",
                               "hover on a citation",
                               "hover on a cross-reference",
                               "definition of a citation",
                               "codeAction on a line",
                               "orvel/wordCount",
                               "workspace/symbol \"basin\""};
  int index = 0;
  for (const Size& size : sizes) {
    std::string text = orvel::bench::manuscript(size.shape);
    if (text.back() != '\n') text += '\n';
    const std::size_t last = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    text += "See @bib1 and @sec:1 here. Then @surn @1999 @sedim\n";
    text += "# Last {#sec:1}\n";
    const std::string file = "chapter" + std::to_string(index++) + ".md";
    write_file(dir / file, text);
    const std::string uri = "file://" + (dir / file).string();
    const Json open = {
        {"textDocument",
         {{"uri", uri}, {"languageId", "markdown"}, {"version", 1}, {"text", text}}}};
    const auto change_times = [&](Session& s) {
      std::vector<double> out;
      for (int i = 0; i < n; ++i) {
        std::string changed = text;
        changed[text.size() / 2] = i % 2 ? 'x' : 'y';
        const auto t0 = Clock::now();
        s.server.notify("textDocument/didChange",
                        {{"textDocument", {{"uri", uri}, {"version", ++s.version}}},
                         {"contentChanges", Json::array({{{"text", changed}}})}});
        s.server.expect_notification("textDocument/publishDiagnostics");
        out.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      }
      return out;
    };
    Session plain(dir, false);
    plain.server.notify("textDocument/didOpen", open);
    plain.server.expect_notification("textDocument/publishDiagnostics");
    rows[0].push_back(figure(change_times(plain)));
    rows[1].push_back(figure(plain.time("textDocument/completion", at(uri, last, 9), n)));

    Session ext(dir, true);
    ext.server.notify("textDocument/didOpen", open);
    ext.server.expect_notification("textDocument/publishDiagnostics");
    rows[2].push_back(figure(ext.time("textDocument/completion", at(uri, last, 9), n)));
    rows[3].push_back(figure(ext.time("textDocument/completion", at(uri, last, 37), n)));
    rows[4].push_back(figure(ext.time("textDocument/completion", at(uri, last, 43), n)));
    rows[5].push_back(figure(ext.time("textDocument/completion", at(uri, last, 50), n)));
    rows[6].push_back(figure(ext.time("textDocument/hover", at(uri, last, 6), n)));
    rows[7].push_back(figure(ext.time("textDocument/hover", at(uri, last, 16), n)));
    rows[8].push_back(figure(ext.time("textDocument/definition", at(uri, last, 6), n)));
    const Json action = {{"textDocument", {{"uri", uri}}},
                         {"range",
                          {{"start", {{"line", last}, {"character", 0}}},
                           {"end", {{"line", last}, {"character", 0}}}}},
                         {"context", {{"diagnostics", Json::array()}}}};
    rows[9].push_back(figure(ext.time("textDocument/codeAction", action, n)));
    rows[10].push_back(figure(ext.time("orvel/wordCount", {{"textDocument", {{"uri", uri}}}}, n)));
    rows[11].push_back(figure(ext.time("workspace/symbol", {{"query", "basin"}}, n)));
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::printf("%-32s", names[r]);
    for (const std::string& cell : rows[r]) std::printf(" | %-22s", cell.c_str());
    std::printf("\n");
  }
  fs::remove_all(dir);
  return 0;
}
