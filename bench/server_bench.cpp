// End-to-end timings of the built server driven over its pipes: start-up, diagnostics after a
// full-text change (alone, and with an outline request before each change), document symbols
// (a fresh outline, an unchanged text, right after a small edit), completion and peak memory,
// for a chapter (100 KB), a book (1 MB) and a long book (5 MB), with a 10,000-entry bibliography.
// The targets printed beside the figures are the project's own goals for the 1 MB book: the
// diagnostics of a change within 10 ms, no more than 1.5 times that with outline requests, an
// outline of an unchanged text within 0.2 times it and one after a small edit within 2 times it,
// completion within 15 ms, and peak memory under 60 MiB without outline requests and 80 MiB
// with them.
#include <tree_sitter/api.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "corpus.hpp"
#include "lsp_client.hpp"
#include "orvel/cite.hpp"
#include "orvel/hash.hpp"
#include "orvel/lint.hpp"
#include "orvel/md.hpp"
#include "orvel/project.hpp"

extern "C" const TSLanguage* tree_sitter_markdown(void);

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
using orvel::test::LspProcess;
using namespace std::chrono_literals;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Stats {
  double median = 0, min = 0, max = 0;
};

Stats stats(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  return {median, samples.front(), samples.back()};
}

// Peak resident set of a live process, in KiB, from /proc; -1 when unreadable.
long vm_hwm_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// The body of the server's next message; a reply that does not come ends the run.
std::string next_body(LspProcess& server) {
  auto body = server.next_body(60s);
  if (!body) throw std::runtime_error("timed out waiting for the server");
  return std::move(*body);
}

bool is_publish_diagnostics(const std::string& body) {
  static constexpr std::string_view kMethod = "\"textDocument/publishDiagnostics\"";
  return std::string_view(body).substr(0, 256).find(kMethod) != std::string_view::npos ||
         body.find(kMethod) != std::string::npos;
}

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) throw std::runtime_error("writing " + path.string());
}

std::string didchange_body(const std::string& uri, int version, const std::string& escaped_text) {
  std::string body =
      R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":)";
  body += Json(uri).dump();
  body += R"(,"version":)" + std::to_string(version) + R"(},"contentChanges":[{"text":)";
  body += escaped_text;
  body += "}]}}";
  return body;
}

struct CaseResult {
  std::string name;
  std::size_t bytes = 0;
  double did_open_ms = 0;
  Stats did_change, symbols, bare_parse, completion;
  double first_symbols_ms = 0;  // the first outline of the text: a fresh parse
  Stats change_after_outline;   // didChange -> diagnostics with an outline request before each
  Stats symbols_after_edit;     // documentSymbol right after a small edit
  std::size_t diagnostics = 0, diagnostics_bytes = 0, symbol_count = 0, symbol_bytes = 0, items = 0;
  long hwm_kib = 0;
  long hwm_open_kib = 0, hwm_change_kib = 0, hwm_symbols_kib = 0;  // the peak after each phase
  int exit_status = -1;
};

// One server process per document, so that each peak belongs to one document size.
CaseResult run_case(const std::string& name, const fs::path& dir, const std::string& file,
                    const std::string& text, int iterations) {
  CaseResult r;
  r.name = name;
  const std::string uri = "file://" + (dir / file).string();

  // The completion line closes the document, so the request position lies at the far end.
  std::string a = text;
  if (!a.empty() && a.back() != '\n') a += '\n';
  const auto completion_line = std::count(a.begin(), a.end(), '\n');
  a += "see @bib1";
  // The alternate text differs in one letter in the middle, keeping every line in place.
  std::string b = a;
  for (std::size_t i = b.size() / 2; i < b.size(); ++i)
    if (b[i] >= 'a' && b[i] <= 'z') {
      b[i] = b[i] == 'x' ? 'y' : 'x';
      break;
    }
  r.bytes = a.size();

  LspProcess server(ORVEL_LSP_BINARY, dir.string());
  server.handshake();

  const Json open = {{"jsonrpc", "2.0"},
                     {"method", "textDocument/didOpen"},
                     {"params",
                      {{"textDocument",
                        {{"uri", uri}, {"languageId", "markdown"}, {"version", 1}, {"text", a}}}}}};
  const std::string open_body = open.dump();
  auto t0 = Clock::now();
  server.send_body(open_body);
  std::string body = next_body(server);
  r.did_open_ms = ms_between(t0, Clock::now());
  if (!is_publish_diagnostics(body))
    throw std::runtime_error("didOpen: unexpected " + body.substr(0, 200));
  r.diagnostics = Json::parse(body)["params"]["diagnostics"].size();
  r.diagnostics_bytes = body.size();
  r.hwm_open_kib = vm_hwm_kib(server.pid());

  const std::string escaped_a = Json(a).dump(), escaped_b = Json(b).dump();
  std::vector<double> samples;
  for (int i = 0; i < iterations; ++i) {
    const std::string change = didchange_body(uri, i + 2, i % 2 ? escaped_a : escaped_b);
    t0 = Clock::now();
    server.send_body(change);
    body = next_body(server);
    samples.push_back(ms_between(t0, Clock::now()));
    if (!is_publish_diagnostics(body))
      throw std::runtime_error("didChange: unexpected " + body.substr(0, 200));
  }
  r.did_change = stats(samples);
  // Leave the first text in the store for the requests below.
  server.send_body(didchange_body(uri, iterations + 2, escaped_a));
  next_body(server);
  r.hwm_change_kib = vm_hwm_kib(server.pid());

  int id = 10;
  const auto time_request = [&](const std::string& method, const Json& params, Stats& out,
                                const std::function<void(const std::string&)>& check) {
    samples.clear();
    for (int i = 0; i < iterations; ++i, ++id) {
      const std::string request =
          Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump();
      t0 = Clock::now();
      server.send_body(request);
      body = next_body(server);
      samples.push_back(ms_between(t0, Clock::now()));
      if (i == 0) check(body);
    }
    out = stats(samples);
  };

  const Json symbol_params = {{"textDocument", {{"uri", uri}}}};
  const auto symbol_request = [&] {
    return Json{{"jsonrpc", "2.0"},
                {"id", id++},
                {"method", "textDocument/documentSymbol"},
                {"params", symbol_params}}
        .dump();
  };
  // The first outline of this text parses it afresh.
  t0 = Clock::now();
  server.send_body(symbol_request());
  body = next_body(server);
  r.first_symbols_ms = ms_between(t0, Clock::now());
  {
    const Json j = Json::parse(body);
    if (!j.contains("result") || !j["result"].is_array())
      throw std::runtime_error("documentSymbol: " + body.substr(0, 200));
    r.symbol_count = j["result"].size();
    r.symbol_bytes = body.size();
  }
  // The same text again: remembered.
  time_request("textDocument/documentSymbol", symbol_params, r.symbols,
               [&](const std::string& reply) {
                 if (reply.size() != r.symbol_bytes)
                   throw std::runtime_error("documentSymbol again: " + reply.substr(0, 200));
               });
  // Right after a one-letter edit: the outline is brought up to date incrementally.
  samples.clear();
  for (int i = 0; i < iterations; ++i) {
    server.send_body(didchange_body(uri, 1000 + i, i % 2 ? escaped_a : escaped_b));
    if (!is_publish_diagnostics(next_body(server)))
      throw std::runtime_error("didChange before documentSymbol: unexpected reply");
    t0 = Clock::now();
    server.send_body(symbol_request());
    body = next_body(server);
    samples.push_back(ms_between(t0, Clock::now()));
  }
  r.symbols_after_edit = stats(samples);
  // An outline request just before every change, as editors with an outline view send them:
  // the time from the change to its diagnostics, whenever the outline's reply comes.
  samples.clear();
  for (int i = 0; i < iterations; ++i) {
    server.send_body(symbol_request());
    t0 = Clock::now();
    server.send_body(didchange_body(uri, 2000 + i, i % 2 ? escaped_b : escaped_a));
    bool published = false, answered = false;
    while (!published || !answered) {
      body = next_body(server);
      if (is_publish_diagnostics(body)) {
        samples.push_back(ms_between(t0, Clock::now()));
        published = true;
      } else {
        answered = true;
      }
    }
  }
  r.change_after_outline = stats(samples);
  // Leave the first text in the store for completion.
  server.send_body(didchange_body(uri, 3000, escaped_a));
  next_body(server);
  r.hwm_symbols_kib = vm_hwm_kib(server.pid());
  time_request("textDocument/completion",
               {{"textDocument", {{"uri", uri}}},
                {"position", {{"line", completion_line}, {"character", 9}}}},
               r.completion, [&](const std::string& reply) {
                 const Json j = Json::parse(reply);
                 if (!j.contains("result") || !j["result"].is_array() || j["result"].empty() ||
                     j["result"][0].value("label", "") != "bib1")
                   throw std::runtime_error("completion: " + reply.substr(0, 200));
                 r.items = j["result"].size();
               });

  r.hwm_kib = vm_hwm_kib(server.pid());
  r.exit_status = server.shutdown().value_or(-1);

  // The floor for document symbols: a bare block-grammar parse of the same text, in-process.
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, tree_sitter_markdown());
  samples.clear();
  for (int i = 0; i < iterations; ++i) {
    t0 = Clock::now();
    TSTree* tree =
        ts_parser_parse_string(parser, nullptr, a.data(), static_cast<std::uint32_t>(a.size()));
    samples.push_back(ms_between(t0, Clock::now()));
    ts_tree_delete(tree);
  }
  ts_parser_delete(parser);
  r.bare_parse = stats(samples);
  return r;
}

struct StartResult {
  Stats to_initialize, to_ready;
  Stats idle_hwm_kib;
};

StartResult run_starts(const fs::path& dir, int starts) {
  std::vector<double> init, ready, hwm;
  const std::string_view initialize =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":null,"capabilities":{}}})";
  const std::string_view initialized = R"({"jsonrpc":"2.0","method":"initialized","params":{}})";
  for (int i = 0; i < starts; ++i) {
    const auto t0 = Clock::now();
    LspProcess server(ORVEL_LSP_BINARY, dir.string());
    server.send_body(initialize);
    next_body(server);
    const auto t1 = Clock::now();
    server.send_body(initialized);
    next_body(server);
    const auto t2 = Clock::now();
    init.push_back(ms_between(t0, t1));
    ready.push_back(ms_between(t0, t2));
    hwm.push_back(static_cast<double>(vm_hwm_kib(server.pid())));
    server.shutdown();
  }
  return {stats(init), stats(ready), stats(hwm)};
}

// The same start-up as seen by /usr/bin/time over a whole scripted session.
void run_time_v(const fs::path& dir, int runs) {
  if (access("/usr/bin/time", X_OK) != 0) {
    std::printf("\n/usr/bin/time not found; skipped\n");
    return;
  }
  std::string session;
  for (
      const std::string_view body :
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":null,"capabilities":{}}})",
       R"({"jsonrpc":"2.0","method":"initialized","params":{}})",
       R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})", R"({"jsonrpc":"2.0","method":"exit"})"})
    session += orvel::test::frame(body);
  const fs::path input = dir / "session.lsp", report = dir / "time-v.txt";
  write_file(input, session);
  const std::string command = "/usr/bin/time -v " ORVEL_LSP_BINARY " <" + input.string() +
                              " >/dev/null 2>" + report.string();
  std::vector<double> rss, wall;
  for (int i = 0; i < runs; ++i) {
    if (std::system(command.c_str()) != 0) {
      std::printf("\n/usr/bin/time run failed: %s\n", command.c_str());
      return;
    }
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) {
      if (const auto at = line.find("Maximum resident set size (kbytes): ");
          at != std::string::npos)
        rss.push_back(std::strtod(line.c_str() + at + 36, nullptr));
      if (const auto at = line.find("Elapsed (wall clock) time (h:mm:ss or m:ss): ");
          at != std::string::npos) {
        // m:ss.ss
        const std::string clock = line.substr(at + 45);
        const auto colon = clock.rfind(':');
        wall.push_back((std::strtod(clock.c_str(), nullptr) * 60 +
                        std::strtod(clock.c_str() + colon + 1, nullptr)) *
                       1000);
      }
    }
  }
  const Stats r = stats(rss), w = stats(wall);
  std::printf(
      "\n/usr/bin/time -v, %d runs of a scripted session (initialize, initialized, shutdown, "
      "exit):\n",
      runs);
  std::printf("  command: %s\n", command.c_str());
  std::printf("  max RSS      median %.0f KiB (min %.0f, max %.0f)\n", r.median, r.min, r.max);
  std::printf(
      "  elapsed wall median %.0f ms (min %.0f, max %.0f; whole session, 10 ms resolution)\n",
      w.median, w.min, w.max);
}

template <typename F>
Stats time_in_process(int iterations, F&& f) {
  std::vector<double> samples;
  for (int i = 0; i < iterations; ++i) {
    const auto t0 = Clock::now();
    f();
    samples.push_back(ms_between(t0, Clock::now()));
  }
  return stats(samples);
}

// Where a change's time goes: the same library calls the analysis makes, run here.
void breakdown(const fs::path& dir, const std::string& name, const std::string& text,
               int iterations) {
  std::size_t sink = 0;
  const fs::path doc = dir / "chapter.md";
  const Stats discover = time_in_process(
      iterations, [&] { sink += orvel::project::Project::discover(doc).has_value(); });
  const Stats load = time_in_process(iterations, [&] {
    auto entries = orvel::cite::load(dir / "refs.bib");
    sink += entries ? entries.value().size() : 0;
  });
  const Stats keyset = time_in_process(iterations, [&] {
    auto entries = orvel::cite::load(dir / "refs.bib");
    orvel::StringSet keys;
    if (entries)
      for (auto& entry : entries.value()) keys.insert(std::move(entry.key));
    sink += keys.size();
  });
  const Stats ascii =
      time_in_process(iterations, [&] { sink += orvel::lint::ascii_lints(text).size(); });
  const Stats sembr =
      time_in_process(iterations, [&] { sink += orvel::lint::sembr_lints(text).size(); });
  const Stats labels =
      time_in_process(iterations, [&] { sink += orvel::cite::labels(text).size(); });
  const Stats cites =
      time_in_process(iterations, [&] { sink += orvel::cite::citations(text).size(); });
  const Stats outline = time_in_process(iterations, [&] {
    orvel::md::Md md;
    sink += md.outline(text).size();
  });
  std::printf(
      "  %-8s discover %.2f | load refs.bib %.2f (+key set %.2f) | ascii_lints %.2f | sembr_lints "
      "%.2f | "
      "labels %.2f | citations %.2f | new Md + outline %.2f   (ms, medians)%s\n",
      name.c_str(), discover.median, load.median, keyset.median, ascii.median, sembr.median,
      labels.median, cites.median, outline.median, sink == 0 ? " !" : "");
}

std::string fmt(const Stats& s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%7.2f (%.2f-%.2f)", s.median, s.min, s.max);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int starts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;

  char templ[] = "/tmp/orvel-server-bench-XXXXXX";
  if (!mkdtemp(templ)) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = fs::canonical(templ);
  int status = 0;
  try {
    write_file(dir / "orvel.toml", "[project]\nbibliography = \"refs.bib\"\n");
    write_file(dir / "refs.bib", orvel::bench::bibtex(10000));
    const std::string book = orvel::bench::manuscript({});
    const std::string chapter = orvel::bench::manuscript(
        {.bytes = 100 * 1024, .headings = 200, .citations = 200, .labels = 50});
    const std::string big = orvel::bench::manuscript(
        {.bytes = 5 << 20, .headings = 10000, .citations = 10000, .labels = 2500});
    write_file(dir / "manuscript.md", book);
    write_file(dir / "chapter.md", chapter);
    write_file(dir / "big.md", big);

    std::printf("server: %s\nproject: %s (refs.bib %zu bytes, 10000 entries)\n", ORVEL_LSP_BINARY,
                dir.c_str(), static_cast<std::size_t>(fs::file_size(dir / "refs.bib")));
    std::printf(
        "%d iterations per figure; times in ms as median (min-max), round trip over the pipes\n\n",
        iterations);

    std::vector<CaseResult> results;
    results.push_back(run_case("1 MB", dir, "manuscript.md", book, iterations));
    results.push_back(run_case("100 KB", dir, "chapter.md", chapter, iterations));
    results.push_back(run_case("5 MB", dir, "big.md", big, iterations));

    std::printf("%-30s", "");
    for (const auto& r : results)
      std::printf(" | %-28s", (r.name + " (" + std::to_string(r.bytes) + " B)").c_str());
    std::printf(" | target\n");
    const auto row = [&](const char* label,
                         const std::function<std::string(const CaseResult&)>& cell,
                         const char* target) {
      std::printf("%-30s", label);
      for (const auto& r : results) std::printf(" | %-28s", cell(r).c_str());
      std::printf(" | %s\n", target);
    };
    const auto num = [](double v, const char* unit) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.2f%s", v, unit);
      return std::string(buf);
    };
    row(
        "didOpen -> diagnostics",
        [&](const CaseResult& r) { return num(r.did_open_ms, " (once)"); }, "");
    row(
        "didChange -> diagnostics", [&](const CaseResult& r) { return fmt(r.did_change); },
        "< 10 ms (1 MB)");
    row(
        "  diagnostics (reply bytes)",
        [&](const CaseResult& r) {
          return std::to_string(r.diagnostics) + " (" + std::to_string(r.diagnostics_bytes) + ")";
        },
        "");
    row(
        "change -> diagnostics, outline",
        [&](const CaseResult& r) { return fmt(r.change_after_outline); }, "");
    row(
        "  with / without outline requests",
        [&](const CaseResult& r) {
          return num(r.change_after_outline.median / r.did_change.median, "x");
        },
        "<= 1.5x");
    row(
        "documentSymbol, first (fresh)",
        [&](const CaseResult& r) { return num(r.first_symbols_ms, " (once)"); }, "");
    row(
        "bare tree-sitter parse", [&](const CaseResult& r) { return fmt(r.bare_parse); }, "");
    row(
        "documentSymbol, unchanged text", [&](const CaseResult& r) { return fmt(r.symbols); }, "");
    row(
        "  / plain change -> diagnostics",
        [&](const CaseResult& r) { return num(r.symbols.median / r.did_change.median, "x"); },
        "<= 0.2x");
    row(
        "documentSymbol after an edit",
        [&](const CaseResult& r) { return fmt(r.symbols_after_edit); }, "");
    row(
        "  / plain change -> diagnostics",
        [&](const CaseResult& r) {
          return num(r.symbols_after_edit.median / r.did_change.median, "x");
        },
        "<= 2x");
    row(
        "  symbols (reply bytes)",
        [&](const CaseResult& r) {
          return std::to_string(r.symbol_count) + " (" + std::to_string(r.symbol_bytes) + ")";
        },
        "");
    row(
        "completion after @bib1", [&](const CaseResult& r) { return fmt(r.completion); },
        "< 15 ms");
    row(
        "  items", [&](const CaseResult& r) { return std::to_string(r.items); }, "");
    const auto mib = [&](long kib) { return num(static_cast<double>(kib) / 1024, " MiB"); };
    row(
        "peak RSS after didOpen", [&](const CaseResult& r) { return mib(r.hwm_open_kib); }, "");
    row(
        "  after the didChanges", [&](const CaseResult& r) { return mib(r.hwm_change_kib); },
        "< 60 MiB (1 MB)");
    row(
        "  after documentSymbol", [&](const CaseResult& r) { return mib(r.hwm_symbols_kib); }, "");
    row(
        "peak RSS (VmHWM) at the end", [&](const CaseResult& r) { return mib(r.hwm_kib); },
        "< 80 MiB (1 MB)");
    row(
        "exit status after exit",
        [&](const CaseResult& r) { return std::to_string(r.exit_status); }, "");

    const StartResult start = run_starts(dir, starts);
    std::printf("\nstart-up, %d starts (fork/exec to reply):\n", starts);
    std::printf("  initialize answered   %s ms\n", fmt(start.to_initialize).c_str());
    std::printf("  ready message         %s ms\n", fmt(start.to_ready).c_str());
    std::printf("  idle peak RSS (VmHWM) %.2f MiB (min %.2f, max %.2f)\n",
                start.idle_hwm_kib.median / 1024, start.idle_hwm_kib.min / 1024,
                start.idle_hwm_kib.max / 1024);

    run_time_v(dir, 5);

    std::printf("\nin-process cost of the analysis steps on the same inputs:\n");
    breakdown(dir, "1 MB", book, std::max(3, iterations / 2));
    breakdown(dir, "100 KB", chapter, std::max(3, iterations / 2));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "server-bench: %s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return status;
}
