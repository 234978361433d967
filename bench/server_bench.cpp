// End-to-end timings of the built server driven over its pipes, beside a floor: a server that
// reads and parses each message with the same framing and JSON reader and answers with nothing
// (bench-floor-server). Every change is an edit a writer makes: one to six characters inserted
// or deleted at a seeded random place, the whole new text sent as the protocol's full sync
// does. Figures, for a short chapter (10 KB), a chapter (100 KB), a book (1 MB) and a long book
// (5 MB), with a 10,000-entry bibliography: the first didOpen; change -> diagnostics, alone and
// with an outline request before each; the minor page faults per change; document symbols
// (fresh, unchanged, after a one-character edit, after ten scattered changes); an outline view at
// work (the chapter opened afresh and an outline request sent right before each change, each
// answer's time beside the change's); completion; peak memory.
// `bench-server [--outline] [iterations [starts [baseline-server]]]`: a baseline server binary (an
// earlier build) is measured in the same run, beside the others; --outline runs the 100 KB and
// 1 MB chapters only and leaves out start-up.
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
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "corpus.hpp"
#include "lsp_client.hpp"
#include "orvel/cite.hpp"
#include "orvel/hash.hpp"
#include "orvel/lint.hpp"
#include "orvel/md.hpp"
#include "orvel/project.hpp"

// The grammar's language object, declared with C linkage; bare_parse hands it to each new parser.
extern "C" const TSLanguage* tree_sitter_markdown(void);

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
using orvel::test::LspProcess;
using namespace std::chrono_literals;

// Milliseconds as a double, so sub-millisecond round trips keep their fraction.
double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// A summary of one set of samples, in ms, or in KiB for memory; all zeros when there were none.
struct Stats {
  double median = 0, min = 0, max = 0;
  double p95 = 0;  // the nearest rank
};

// Takes the samples by value and sorts that copy, so the caller's vector keeps its order.
Stats stats(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  // An even count averages the two middle values: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
  const double median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
  // The p95 index is ceil(0.95 n) - 1 in integer arithmetic: n = 20 gives 1999 / 100 - 1 = 18, the
  // 19th sample; n = 100 gives 94; n = 1 gives 0, so a single sample is also its own p95.
  return {median, samples.front(), samples.back(), samples[(n * 95 + 99) / 100 - 1]};
}

// Peak resident set of a live process, in KiB, from /proc; -1 when unreadable.
long vm_hwm_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  // Looks for the line starting with "VmHWM:"; strtol skips the padding after the six-character
  // tag and stops at the " kB" unit, so the value stays in KiB. A file that cannot be opened
  // yields no lines and falls through to -1.
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// The body of the server's next message; a reply that does not come ends the run.
std::string next_body(LspProcess& server) {
  // Waits at most 60 seconds; an empty result means nothing arrived in that time.
  auto body = server.next_body(60s);
  if (!body) throw std::runtime_error("timed out waiting for the server");
  return std::move(*body);
}

bool is_publish_diagnostics(const std::string& body) {
  // A match in the first 256 bytes ends the test early; only otherwise is the whole body searched.
  // The quotes in the pattern make it match the method as a JSON string.
  static constexpr std::string_view kMethod = "\"textDocument/publishDiagnostics\"";
  return std::string_view(body).substr(0, 256).find(kMethod) != std::string_view::npos ||
         body.find(kMethod) != std::string::npos;
}

void write_file(const fs::path& path, std::string_view text) {
  // Binary mode, so the bytes land unchanged, with no newline translation.
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Checked after the write, so a failed open and a short write both end the run with the path
  // named.
  if (!out) throw std::runtime_error("writing " + path.string());
}

// escaped_text must already be a JSON string literal, quotes included, as Json(text).dump() gives;
// it is spliced in verbatim, while the URI is quoted here. The body is a full-sync change: one
// contentChanges entry holding the whole text and no range.
std::string didchange_body(const std::string& uri, int version, const std::string& escaped_text) {
  std::string body =
      R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":)";
  body += Json(uri).dump();
  body += R"(,"version":)" + std::to_string(version) + R"(},"contentChanges":[{"text":)";
  body += escaped_text;
  body += "}]}}";
  return body;
}

// Minor page faults of a live process so far, from /proc; -1 when unreadable.
long minor_faults(pid_t pid) {
  // Reads the whole stat line at once; an unreadable file gives an empty string, which has no ')'
  // and so returns -1.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fields after the command name, which ends at the last ')': state is field 3, minflt 10.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  // close + 2 skips the ')' and the space after it, so the first token read is field 3. Searching
  // from the right keeps a command name that holds spaces or ')' from shifting the fields.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // Counts fields 3 to 10 and returns the tenth; a line that ends early leaves the loop and gives
  // -1.
  for (int i = 3; i <= 10 && fields >> field; ++i)
    if (i == 10) return std::strtol(field.c_str(), nullptr, 10);
  return -1;
}

// A writer at work: edits of one to `most` characters at seeded random places, inserted or
// deleted, never splitting a UTF-8 sequence.
class Typist {
 public:
  // A fixed seed gives the same sequence of edits in every run.
  explicit Typist(std::uint64_t seed) : rng_(seed) {}

  void edit(std::string& text, std::size_t most) {
    // The position is drawn from 0 to size inclusive, so an insertion at the very end is possible;
    // it then moves forward past UTF-8 continuation bytes to the next sequence start or the end.
    std::size_t at = pick(text.size() + 1);
    while (at < text.size() && is_continuation(text[at])) ++at;
    // Between 1 and most characters: with most = 6, pick(6) yields 0 to 5, so 1 to 6.
    const std::size_t count = 1 + pick(most);
    // An empty text can only grow, so it always takes the insertion branch; otherwise a coin flip
    // decides. Typed characters come from a small pool of frequent letters, spaces and
    // punctuation, all ASCII.
    if (text.empty() || pick(2) == 0) {
      static constexpr std::string_view kLetters = "etaoinshrdlu etaoin ,.";
      std::string typed;
      for (std::size_t i = 0; i < count; ++i) typed += kLetters[pick(kLetters.size())];
      text.insert(at, typed);
      return;
    }
    // Each step takes one byte and then its continuation bytes, so count counts code points, not
    // bytes; near the end the span stops short, and at the end it is empty.
    std::size_t end = at;
    for (std::size_t i = 0; i < count && end < text.size(); ++i) {
      ++end;
      while (end < text.size() && is_continuation(text[end])) ++end;
    }
    text.erase(at, end - at);
  }

 private:
  static bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
  // The 64-bit draw modulo below; below = 0 returns 0 instead of dividing by zero.
  std::size_t pick(std::size_t below) { return below == 0 ? 0 : rng_() % below; }

  std::mt19937_64 rng_;
};

// The results of one server on one case; times in ms, each Stats over the iterations of its phase.
struct Figures {
  // From sending the first didOpen to its publishDiagnostics.
  double did_open_ms = 0;
  Stats did_change;
  // Growth of the server's minor-fault count over the timed changes, divided by their number.
  double faults_per_change = 0;
  // The chapter opened afresh, then an outline request right before each change.
  double symbols_after_open_ms = 0;  // the request sent right after didOpen
  double reopen_ms = 0;              // and that didOpen's diagnostics
  Stats change_after_outline;        // didChange -> diagnostics
  Stats symbols_before_change;       // documentSymbol -> its answer
  double first_symbols_ms = 0;       // the first outline of the text: a fresh parse
  Stats symbols;                     // the same text again
  Stats symbols_after_edit;          // right after a one-character edit
  Stats symbols_after_ten;           // right after ten changes at scattered places
  Stats completion;
  // diagnostics: the count in the first publish; symbol_count: entries of the first outline reply;
  // items: entries of the first completion reply, left 0 for the floor.
  std::size_t diagnostics = 0, symbol_count = 0, items = 0;
  // Peak RSS in KiB, read before shutdown; -1 when /proc could not be read.
  long hwm_kib = 0;
  // Stays -1 when shutdown reports no status.
  int exit_status = -1;
};

struct Case {
  std::string name;
  std::string file;
  std::string text;  // ends with a line that completion is asked on
  std::int64_t completion_line = 0;
};

Case make_case(const std::string& name, const std::string& file, std::string text) {
  Case c{name, file, std::move(text), 0};
  if (!c.text.empty() && c.text.back() != '\n') c.text += '\n';
  c.completion_line = std::count(c.text.begin(), c.text.end(), '\n');
  c.text += "see @bib1";
  return c;
}

// One server process per case and server, so that each peak belongs to one document. Every
// server sees the same edits.
Figures run_case(const std::string& binary, bool floor, const fs::path& dir, const Case& c,
                 int iterations, int outline_iterations) {
  Figures r;
  // Built from the directory main made canonical, so the URI names the very file written there.
  const std::string uri = "file://" + (dir / c.file).string();
  // The same seed for every case and server, so each server receives an identical sequence of
  // texts.
  Typist typist(20261213);
  std::string text = c.text;
  // The didOpen carries version 1; every change and the later reopen take the next number, so
  // versions keep rising through the whole run.
  int version = 1;
  // Serializes the current text at each call, so a change body always carries the text after the
  // latest edit.
  const auto change_body = [&] { return didchange_body(uri, ++version, Json(text).dump()); };
  // Any message other than publishDiagnostics in that slot ends the run, quoting the first 200
  // bytes of what came.
  const auto expect_publish = [&](LspProcess& server, const char* what) {
    std::string body = next_body(server);
    if (!is_publish_diagnostics(body))
      throw std::runtime_error(std::string(what) + ": unexpected " + body.substr(0, 200));
    return body;
  };

  LspProcess server(binary, dir.string());
  // The initialize exchange comes before any document message.
  server.handshake();

  const Json open = {
      {"jsonrpc", "2.0"},
      {"method", "textDocument/didOpen"},
      {"params",
       {{"textDocument",
         {{"uri", uri}, {"languageId", "markdown"}, {"version", 1}, {"text", text}}}}}};
  const std::string open_body = open.dump();
  // The clock starts after the body is serialized, so only the round trip over the pipes is timed.
  auto t0 = Clock::now();
  server.send_body(open_body);
  std::string body = expect_publish(server, "didOpen");
  r.did_open_ms = ms_between(t0, Clock::now());
  // Only the first publish is parsed; later ones are merely recognized.
  r.diagnostics = Json::parse(body)["params"]["diagnostics"].size();

  std::vector<double> samples;
  // The server's fault count is taken before and after the changes, so it covers their analysis as
  // a whole.
  const long faults_before = minor_faults(server.pid());
  for (int i = 0; i < iterations; ++i) {
    // Up to six characters per change; the change body is built before the clock starts.
    typist.edit(text, 6);
    const std::string change = change_body();
    t0 = Clock::now();
    server.send_body(change);
    expect_publish(server, "didChange");
    samples.push_back(ms_between(t0, Clock::now()));
  }
  // max(iterations, 1) keeps the divisor positive.
  r.faults_per_change =
      static_cast<double>(minor_faults(server.pid()) - faults_before) / std::max(iterations, 1);
  r.did_change = stats(samples);

  // Request ids start at 10 and rise by one per request.
  int id = 10;
  const auto request_body = [&](const std::string& method, const Json& params) {
    return Json{{"jsonrpc", "2.0"}, {"id", id++}, {"method", method}, {"params", params}}.dump();
  };
  // Leaves the reply in body, so the caller can inspect it once the time is taken.
  const auto time_reply = [&](const std::string& request) {
    const auto start = Clock::now();
    server.send_body(request);
    body = next_body(server);
    return ms_between(start, Clock::now());
  };
  const Json symbol_params = {{"textDocument", {{"uri", uri}}}};
  const auto symbols = [&] {
    return time_reply(request_body("textDocument/documentSymbol", symbol_params));
  };

  // The first outline request of this text; its reply is parsed once to check that it is an array
  // and to count its entries.
  r.first_symbols_ms = symbols();
  {
    const Json j = Json::parse(body);
    if (!j.contains("result") || !j["result"].is_array())
      throw std::runtime_error("documentSymbol: " + body.substr(0, 200));
    r.symbol_count = j["result"].size();
  }
  samples.clear();
  // Nothing changes between these requests, so they time an outline of an unchanged text.
  for (int i = 0; i < iterations; ++i) samples.push_back(symbols());
  r.symbols = stats(samples);

  samples.clear();
  for (int i = 0; i < iterations; ++i) {
    // A one-character edit whose diagnostics are awaited before the outline request, so the
    // request's time leaves out the change's analysis.
    typist.edit(text, 1);
    server.send_body(change_body());
    expect_publish(server, "didChange before documentSymbol");
    samples.push_back(symbols());
  }
  r.symbols_after_edit = stats(samples);

  samples.clear();
  for (int i = 0; i < iterations; ++i) {
    // Each of the ten changes waits for its own diagnostics; only the outline request after the
    // tenth is timed.
    for (int k = 0; k < 10; ++k) {
      typist.edit(text, 6);
      server.send_body(change_body());
      expect_publish(server, "ten changes before documentSymbol");
    }
    samples.push_back(symbols());
  }
  r.symbols_after_ten = stats(samples);

  // An outline view at work, as editors with one open: the chapter opened afresh with an
  // outline request right after it, then an outline request just before every change. Each
  // change is timed to its diagnostics and each outline request to its answer, whichever
  // comes first.
  const Json close = {{"jsonrpc", "2.0"},
                      {"method", "textDocument/didClose"},
                      {"params", {{"textDocument", {{"uri", uri}}}}}};
  // The document is closed so that the next didOpen opens it again with the current text.
  server.send_body(close.dump());
  if (!floor) expect_publish(server, "didClose");  // the floor answers a close with nothing
  // Reads messages until both a publishDiagnostics and one other message have come, in either
  // order; any message that is not a publish counts as the outline answer. Each time is written
  // when its message arrives.
  const auto collect = [&](Clock::time_point change_sent, Clock::time_point symbols_sent,
                           double& change_ms, double& symbols_ms) {
    for (bool published = false, answered = false; !published || !answered;) {
      body = next_body(server);
      if (is_publish_diagnostics(body)) {
        change_ms = ms_between(change_sent, Clock::now());
        published = true;
      } else {
        symbols_ms = ms_between(symbols_sent, Clock::now());
        answered = true;
      }
    }
  };
  {
    const Json reopen = {
        {"jsonrpc", "2.0"},
        {"method", "textDocument/didOpen"},
        {"params",
         {{"textDocument",
           {{"uri", uri}, {"languageId", "markdown"}, {"version", ++version}, {"text", text}}}}}};
    server.send_body(reopen.dump());
    // The clock starts after the didOpen is written and just before the outline request, and both
    // answers are timed from that one point.
    t0 = Clock::now();
    server.send_body(request_body("textDocument/documentSymbol", symbol_params));
    collect(t0, t0, r.reopen_ms, r.symbols_after_open_ms);
  }
  samples.clear();
  std::vector<double> symbol_samples;
  for (int i = 0; i < outline_iterations; ++i) {
    typist.edit(text, 6);
    const std::string change = change_body();
    // The outline request goes first and is timed from its own send; the change follows, timed
    // from just before its write, so each answer is measured from its own request.
    const auto symbols_sent = Clock::now();
    server.send_body(request_body("textDocument/documentSymbol", symbol_params));
    t0 = Clock::now();
    server.send_body(change);
    // emplace_back returns a reference to a new zeroed element, which collect fills in place.
    collect(t0, symbols_sent, samples.emplace_back(), symbol_samples.emplace_back());
  }
  r.change_after_outline = stats(samples);
  r.symbols_before_change = stats(std::move(symbol_samples));

  // Completion at the end of the first text.
  text = c.text;
  // Puts the document back to the case's first text, so its last line is again "see @bib1" and the
  // completion position fits it.
  server.send_body(change_body());
  expect_publish(server, "didChange before completion");
  // Character 9 is the length of "see @bib1", the end of that line.
  const std::string completion = request_body(
      "textDocument/completion", {{"textDocument", {{"uri", uri}}},
                                  {"position", {{"line", c.completion_line}, {"character", 9}}}});
  samples.clear();
  for (int i = 0; i < iterations; ++i) {
    samples.push_back(time_reply(completion));
    // Only the first reply is checked: a non-empty array whose first item has the label "bib1".
    // The floor's replies are not checked.
    if (i == 0 && !floor) {
      const Json j = Json::parse(body);
      if (!j.contains("result") || !j["result"].is_array() || j["result"].empty() ||
          j["result"][0].value("label", "") != "bib1")
        throw std::runtime_error("completion: " + body.substr(0, 200));
      r.items = j["result"].size();
    }
  }
  r.completion = stats(samples);

  // Read while the process is alive, so the peak spans every phase above.
  r.hwm_kib = vm_hwm_kib(server.pid());
  r.exit_status = server.shutdown().value_or(-1);
  return r;
}

// The floor for document symbols: a bare block-grammar parse of the text, in-process.
Stats bare_parse(const std::string& text, int iterations) {
  // One parser serves every iteration; only the parse is timed, and each tree is freed after the
  // clock stops.
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, tree_sitter_markdown());
  std::vector<double> samples;
  for (int i = 0; i < iterations; ++i) {
    const auto t0 = Clock::now();
    TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(),
                                          static_cast<std::uint32_t>(text.size()));
    samples.push_back(ms_between(t0, Clock::now()));
    ts_tree_delete(tree);
  }
  ts_parser_delete(parser);
  return stats(samples);
}

struct StartResult {
  Stats to_initialize, to_ready;
  Stats idle_hwm_kib;
};

// Starts only ORVEL_LSP_BINARY, not the baseline or the floor; each start is a new process.
StartResult run_starts(const fs::path& dir, int starts) {
  std::vector<double> init, ready, hwm;
  const std::string_view initialize =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":null,"capabilities":{}}})";
  const std::string_view initialized = R"({"jsonrpc":"2.0","method":"initialized","params":{}})";
  for (int i = 0; i < starts; ++i) {
    // The clock starts before the process is created, so process start-up falls inside both times.
    const auto t0 = Clock::now();
    LspProcess server(ORVEL_LSP_BINARY, dir.string());
    server.send_body(initialize);
    next_body(server);
    const auto t1 = Clock::now();
    server.send_body(initialized);
    // Waits for the first message the server sends after initialized; the time to it is the
    // "ready" figure.
    next_body(server);
    const auto t2 = Clock::now();
    init.push_back(ms_between(t0, t1));
    ready.push_back(ms_between(t0, t2));
    // Peak RSS after initialize and initialized, with no document open.
    hwm.push_back(static_cast<double>(vm_hwm_kib(server.pid())));
    server.shutdown();
  }
  return {stats(init), stats(ready), stats(hwm)};
}

// The same start-up as seen by /usr/bin/time over a whole scripted session.
void run_time_v(const fs::path& dir, int runs) {
  // Without an executable /usr/bin/time the section is skipped and the run goes on.
  if (access("/usr/bin/time", X_OK) != 0) {
    std::printf("\n/usr/bin/time not found; skipped\n");
    return;
  }
  std::string session;
  // The four messages, framed as on the wire and joined into one file that becomes the server's
  // standard input.
  for (
      const std::string_view body :
      {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":null,"capabilities":{}}})",
       R"({"jsonrpc":"2.0","method":"initialized","params":{}})",
       R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})", R"({"jsonrpc":"2.0","method":"exit"})"})
    session += orvel::test::frame(body);
  const fs::path input = dir / "session.lsp", report = dir / "time-v.txt";
  write_file(input, session);
  // ORVEL_LSP_BINARY must be a string literal, joined here at compile time; the server's output is
  // discarded and time's report, written to stderr, goes to the report file.
  const std::string command = "/usr/bin/time -v " ORVEL_LSP_BINARY " <" + input.string() +
                              " >/dev/null 2>" + report.string();
  std::vector<double> rss, wall;
  for (int i = 0; i < runs; ++i) {
    // A nonzero status of the shell command ends the section, and the figures gathered so far are
    // not printed.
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
        // 45 is the prefix length. strtod from the start reads the minutes and stops at the colon;
        // the seconds follow the last colon: "0:01.25" gives 0 * 60 + 1.25 = 1.25 s, stored as
        // 1250 ms.
        const auto colon = clock.rfind(':');
        wall.push_back((std::strtod(clock.c_str(), nullptr) * 60 +
                        std::strtod(clock.c_str() + colon + 1, nullptr)) *
                       1000);
      }
    }
  }
  // rss is in KiB, wall in ms.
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

// Times each call to f on its own, iterations times, and summarizes the samples in ms.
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
  // Every step adds its result size to sink, so each call's result is used; a sink of 0 at the end
  // marks the line with " !".
  std::size_t sink = 0;
  const fs::path doc = dir / "chapter.md";
  const Stats discover = time_in_process(
      iterations, [&] { sink += orvel::project::Project::discover(doc).has_value(); });
  const Stats load = time_in_process(iterations, [&] {
    auto entries = orvel::cite::load(dir / "refs.bib");
    sink += entries ? entries.value().size() : 0;
  });
  // Loads the file again, so this figure is loading plus building the key set; the set alone costs
  // this minus load.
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
  // A new Md per call, so this figure includes building the parsers as well as the outline.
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

// The median first, then the range, in ms.
std::string fmt(const Stats& s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%7.2f (%.2f-%.2f)", s.median, s.min, s.max);
  return buf;
}

// Median, p95 and max.
std::string fmt_tail(const Stats& s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f / %.2f / %.2f", s.median, s.p95, s.max);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  // The flag is recognized only as the first argument; dropping it leaves the numeric arguments at
  // their usual positions.
  const bool outline_only = argc > 1 && std::string_view(argv[1]) == "--outline";
  if (outline_only) {
    --argc;
    ++argv;
  }
  // atoi yields 0 for a non-number, and max(1, ...) turns that into one iteration.
  const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const int starts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  // Enough samples for a 95th percentile that is not the maximum.
  const int outline_iterations = std::max(100, 5 * iterations);
  struct Server {
    std::string name, binary;
    bool floor = false;
  };
  // The row order of every table: the baseline when given, then the built server, then the floor,
  // which is always present.
  std::vector<Server> servers;
  if (argc > 3) servers.push_back({"baseline", argv[3], false});
  servers.push_back({"orvel-lsp", ORVEL_LSP_BINARY, false});
  servers.push_back({"floor", ORVEL_FLOOR_BINARY, true});

  char templ[] = "/tmp/orvel-server-bench-XXXXXX";
  if (!mkdtemp(templ)) {
    std::perror("mkdtemp");
    return 1;
  }
  // The canonical path resolves links in the temporary directory's path; the URIs, the files and
  // the breakdown all use it.
  const fs::path dir = fs::canonical(templ);
  int status = 0;
  try {
    // Every case's document sits beside this orvel.toml, whose bibliography is the 10,000-entry
    // refs.bib.
    write_file(dir / "orvel.toml", "[project]\nbibliography = \"refs.bib\"\n");
    write_file(dir / "refs.bib", orvel::bench::bibtex(10000));
    std::vector<Case> cases;
    // The 10 KB and 5 MB cases run only without --outline.
    if (!outline_only)
      cases.push_back(
          make_case("10 KB", "short.md",
                    orvel::bench::manuscript(
                        {.bytes = 10 * 1024, .headings = 20, .citations = 20, .labels = 5})));
    cases.push_back(
        make_case("100 KB", "chapter.md",
                  orvel::bench::manuscript(
                      {.bytes = 100 * 1024, .headings = 200, .citations = 200, .labels = 50})));
    cases.push_back(make_case("1 MB", "manuscript.md", orvel::bench::manuscript({})));
    if (!outline_only)
      cases.push_back(make_case(
          "5 MB", "big.md",
          orvel::bench::manuscript(
              {.bytes = 5 << 20, .headings = 10000, .citations = 10000, .labels = 2500})));
    for (const Case& c : cases) write_file(dir / c.file, c.text);
    // A bibliography changed within two seconds of its reading is read again at every change,
    // so that an edit in the same timestamp tick cannot go unseen; a writer's has been still
    // for longer than that.
    std::this_thread::sleep_for(2100ms);

    std::printf("project: %s (refs.bib %zu bytes, 10000 entries)\n", dir.c_str(),
                static_cast<std::size_t>(fs::file_size(dir / "refs.bib")));
    for (const Server& server : servers)
      std::printf("%-10s %s\n", server.name.c_str(), server.binary.c_str());
    std::printf(
        "%d iterations per figure; edits of 1-6 characters at seeded random places; times in ms "
        "as median (min-max), round trip over the pipes\n\n",
        iterations);

    // results[server][case]
    std::vector<std::vector<Figures>> results(servers.size());
    // One run per server and case, server by server, so results[s][k] lines up with cases[k].
    for (std::size_t s = 0; s < servers.size(); ++s)
      for (const Case& c : cases)
        results[s].push_back(
            run_case(servers[s].binary, servers[s].floor, dir, c, iterations, outline_iterations));

    std::printf("%-34s %-10s", "", "");
    for (const Case& c : cases)
      std::printf(" | %-24s", (c.name + " (" + std::to_string(c.text.size()) + " B)").c_str());
    std::printf(" | goal\n");
    const auto num = [](double v, const char* unit) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.2f%s", v, unit);
      return std::string(buf);
    };
    // Prints one row per server; the label and the goal appear on the first server's row only.
    const auto figure = [&](const char* label,
                            const std::function<std::string(const Figures&)>& cell,
                            const char* goal) {
      for (std::size_t s = 0; s < servers.size(); ++s) {
        std::printf("%-34s %-10s", s == 0 ? label : "", servers[s].name.c_str());
        for (const Figures& f : results[s]) std::printf(" | %-24s", cell(f).c_str());
        std::printf(" | %s\n", s == 0 ? goal : "");
      }
    };
    figure(
        "didOpen -> diagnostics (first)", [&](const Figures& f) { return num(f.did_open_ms, ""); },
        "<= 10 ms (100 KB)");
    figure(
        "didChange -> diagnostics", [&](const Figures& f) { return fmt(f.did_change); },
        "<= 0.5 / 1 / 5 ms (10 KB / 100 KB / 1 MB)");
    figure(
        "  minor page faults per change",
        [&](const Figures& f) { return num(f.faults_per_change, ""); }, "");
    figure(
        "  diagnostics of the first text",
        [&](const Figures& f) { return std::to_string(f.diagnostics); }, "");
    std::printf(
        "an outline view: the chapter opened afresh, an outline request before each of %d "
        "changes\n",
        outline_iterations);
    figure(
        "documentSymbol right after didOpen",
        [&](const Figures& f) { return num(f.symbols_after_open_ms, ""); }, "");
    figure(
        "  / that didOpen -> diagnostics",
        [&](const Figures& f) {
          // The outline answer after the reopen as a multiple of that reopen's diagnostics time,
          // followed by that time in ms.
          return num(f.symbols_after_open_ms / f.reopen_ms, "x") + " of " + num(f.reopen_ms, "");
        },
        "<= 2x (100 KB, 1 MB)");
    figure(
        "documentSymbol before a change",
        [&](const Figures& f) { return fmt_tail(f.symbols_before_change); }, "median / p95 / max");
    {
      // Beside the floor's change at the same size.
      const auto floor = std::find_if(servers.begin(), servers.end(),
                                      [](const Server& server) { return server.floor; });
      // The floor is always in servers, and results has one row per server in the same order, so
      // the iterator's offset indexes the floor's figures.
      const std::vector<Figures>& floors = results[floor - servers.begin()];
      for (std::size_t s = 0; s < servers.size(); ++s) {
        std::printf("%-34s %-10s", s == 0 ? "  / floor's didChange median" : "",
                    servers[s].name.c_str());
        for (std::size_t k = 0; k < cases.size(); ++k) {
          const Stats& symbols = results[s][k].symbols_before_change;
          const double floor_ms = floors[k].did_change.median;
          // Each server's outline median and p95 as multiples of the floor's plain change median
          // on the same case.
          std::printf(" | %-24s", (num(symbols.median / floor_ms, "x") + " / " +
                                   num(symbols.p95 / floor_ms, "x"))
                                      .c_str());
        }
        std::printf(" | %s\n", s == 0 ? "<= 10x median, <= 30x p95 (100 KB, 1 MB)" : "");
      }
    }
    figure(
        "change -> diagnostics, outline",
        [&](const Figures& f) { return fmt_tail(f.change_after_outline); }, "median / p95 / max");
    figure(
        "  with / without outline requests",
        [&](const Figures& f) {
          // The change median with outline requests interleaved, over the plain change median of
          // the same server.
          return num(f.change_after_outline.median / f.did_change.median, "x");
        },
        "<= 1.3x (100 KB, 1 MB)");
    figure(
        "documentSymbol, first (fresh)",
        [&](const Figures& f) { return num(f.first_symbols_ms, ""); }, "");
    figure(
        "documentSymbol, unchanged text", [&](const Figures& f) { return fmt(f.symbols); }, "");
    figure(
        "documentSymbol after a 1-char edit",
        [&](const Figures& f) { return fmt(f.symbols_after_edit); }, "<= 2 ms (100 KB, 1 MB)");
    figure(
        "documentSymbol after ten changes",
        [&](const Figures& f) { return fmt(f.symbols_after_ten); }, "<= 10 ms (100 KB)");
    figure(
        "  symbols", [&](const Figures& f) { return std::to_string(f.symbol_count); }, "");
    figure(
        "completion after @bib1", [&](const Figures& f) { return fmt(f.completion); }, "");
    figure(
        "  items", [&](const Figures& f) { return std::to_string(f.items); }, "");
    figure(
        "peak RSS (VmHWM) at the end",
        [&](const Figures& f) { return num(static_cast<double>(f.hwm_kib) / 1024, " MiB"); },
        "no more than before");
    figure(
        "exit status after exit", [&](const Figures& f) { return std::to_string(f.exit_status); },
        "");
    std::printf("%-34s %-10s", "bare tree-sitter parse", "in-process");
    for (const Case& c : cases)
      std::printf(" | %-24s", fmt(bare_parse(c.text, std::min(iterations, 5))).c_str());
    std::printf(" |\n");

    // Start-up and /usr/bin/time run only without --outline.
    if (!outline_only) {
      const StartResult start = run_starts(dir, starts);
      std::printf("\nstart-up, %d starts (fork/exec to reply):\n", starts);
      std::printf("  initialize answered   %s ms\n", fmt(start.to_initialize).c_str());
      std::printf("  ready message         %s ms\n", fmt(start.to_ready).c_str());
      std::printf("  idle peak RSS (VmHWM) %.2f MiB (min %.2f, max %.2f)\n",
                  start.idle_hwm_kib.median / 1024, start.idle_hwm_kib.min / 1024,
                  start.idle_hwm_kib.max / 1024);

      run_time_v(dir, 5);
    }

    std::printf("\nin-process cost of the analysis steps on the same inputs:\n");
    // Half the iterations, at least three: 20 gives 10.
    for (const Case& c : cases) breakdown(dir, c.name, c.text, std::max(3, iterations / 2));
  } catch (const std::exception& e) {
    // Any failure, a server timeout included, sets status 1 and still reaches the cleanup below.
    std::fprintf(stderr, "server-bench: %s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  // Removal errors are kept in ec rather than thrown, so the run's status alone decides the exit
  // code.
  fs::remove_all(dir, ec);
  return status;
}
