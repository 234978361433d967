// A writer's library at scale: projects whose bibliography holds 40,000 entries as BibTeX, as
// CSL-JSON, as CSL-YAML and as four BibTeX files of 10,000, each beside the same project with
// 100 entries, and a 100 KB chapter, driven over the pipes in the extended mode. For each:
// open to diagnostics, a keystroke, completion after "@" and after "@smi", hover on a citation,
// go to the entry, resident memory, and the bibliography rewritten on disk (a temporary file
// renamed over it, as reference managers export) up to the diagnostics of the next keystroke,
// which cites a key only the new file holds, then the keystrokes of the two seconds after.
// Every file is settled (older than two seconds) before the first open. Figures are medians
// (min-max) in ms over the iterations, within one run, each format also against the fastest.
//   bench-library [ITERATIONS]
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corpus.hpp"
#include "lsp_client.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using orvel::bench::LibraryFormat;
using orvel::test::Json;
using orvel::test::LspProcess;

namespace {

double ms_since(Clock::time_point from) {
  return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

struct Stats {
  double median = 0, min = 0, max = 0;
};

Stats stats(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples.front(), samples.back()};
}

std::string fmt(const Stats& s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f (%.2f-%.2f)", s.median, s.min, s.max);
  return buf;
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("writing " + path.string());
}

// A field of /proc/PID/status, in KiB; -1 when unreadable.
long status_kib(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0)
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return -1;
}

// One way of keeping the library: its files, by name, and what orvel.toml says of them.
struct Format {
  std::string name;
  LibraryFormat format;
  std::vector<std::string> files;  // the entries split evenly over them
  std::string manifest;
};

// The text of file `index` of `format` holding `entries` in all; `extra` is a key added to it.
std::string library_file(const Format& format, std::size_t entries, std::size_t index,
                         const std::string& extra = {}) {
  const std::size_t per_file = entries / format.files.size();
  std::string text = orvel::bench::library(format.format, per_file, index * per_file);
  if (extra.empty()) return text;
  // The new entry in the same format, before the others.
  const std::string one = orvel::bench::library(format.format, 1, entries + 7);
  std::string added = one;
  const std::string old_key = "bib" + std::to_string(entries + 7);
  added.replace(added.find(old_key), old_key.size(), extra);
  switch (format.format) {
    case LibraryFormat::bibtex:
      return added + text;
    case LibraryFormat::csl_json: {
      // "[\n  {...}\n]\n": the entry's object joined to the array's first.
      const std::size_t open = added.find('{'), close = added.rfind('}');
      return "[\n" + added.substr(open, close + 1 - open) + ",\n" + text.substr(2);
    }
    case LibraryFormat::csl_yaml: {
      const std::string head = "---\nreferences:\n";
      const std::size_t item = added.find("- id:");
      return head + added.substr(item, added.rfind("...") - item) + text.substr(head.size());
    }
  }
  return text;
}

struct Figures {
  double bytes = 0;  // of the bibliography files
  Stats open, keystroke, complete_at, complete_smi, hover, definition;
  double first_complete = 0;  // the first completion reads the entries' details
  Stats rewrite;              // rename -> diagnostics that use the new file
  Stats after_rewrite;        // keystrokes in the two seconds after
  double after_rewrite_max = 0;
  long rss_kib = 0, hwm_kib = 0;
  std::size_t at_items = 0, smi_items = 0;
};

// The chapter: 100 KB citing bib0..bib99, then a line to complete and hover on.
struct Chapter {
  std::string text;
  int line = 0;  // "See @bib7 and @smi and @"
};

Chapter make_chapter() {
  Chapter c;
  c.text = orvel::bench::manuscript(
      {.bytes = 100 * 1024, .headings = 200, .citations = 200, .labels = 50, .bib_entries = 100});
  if (c.text.back() != '\n') c.text += '\n';
  c.line = static_cast<int>(std::count(c.text.begin(), c.text.end(), '\n'));
  c.text += "See @bib7 and @smi and @\n";
  return c;
}

Json at(const std::string& uri, int line, int character) {
  return {{"textDocument", {{"uri", uri}}},
          {"position", {{"line", line}, {"character", character}}}};
}

Figures run(const Format& format, std::size_t entries, const fs::path& dir, const Chapter& chapter,
            int n, bool rewrite) {
  Figures f;
  for (const std::string& file : format.files)
    f.bytes += static_cast<double>(fs::file_size(dir / file));
  const std::string uri = "file://" + (dir / "chapter.md").string();
  LspProcess server(ORVEL_LSP_BINARY, dir.string());
  server.handshake(Json{{"extended", true}});
  int version = 0;
  std::string text = chapter.text;
  const auto open = [&] {
    server.notify(
        "textDocument/didOpen",
        {{"textDocument",
          {{"uri", uri}, {"languageId", "markdown"}, {"version", ++version}, {"text", text}}}});
    return server.expect_notification("textDocument/publishDiagnostics");
  };
  const auto change = [&] {
    server.notify("textDocument/didChange",
                  {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                   {"contentChanges", Json::array({{{"text", text}}})}});
    return server.expect_notification("textDocument/publishDiagnostics");
  };
  // A keystroke in the prose: a letter typed in the middle of a line of the first half.
  std::size_t typed_at = text.size() / 3;
  const auto keystroke = [&] {
    typed_at = text.find('\n', typed_at + 1);
    if (typed_at == std::string::npos || typed_at > text.size() / 2) typed_at = text.size() / 3;
    text.insert(text.rfind(' ', typed_at) + 1, 1, 'x');
    const auto t0 = Clock::now();
    change();
    return ms_since(t0);
  };
  const auto request = [&](const std::string& method, const Json& params) {
    const auto t0 = Clock::now();
    const Json reply = server.request(method, params);
    const double ms = ms_since(t0);
    if (!reply.contains("result") || reply["result"].is_null())
      throw std::runtime_error(method + ": " + reply.dump().substr(0, 200));
    return std::pair(ms, reply["result"]);
  };

  std::vector<double> samples;
  for (int i = 0; i < std::max(3, n / 4); ++i) {
    if (i > 0) {
      server.notify("textDocument/didClose", {{"textDocument", {{"uri", uri}}}});
      server.expect_notification("textDocument/publishDiagnostics");
    }
    const auto t0 = Clock::now();
    open();
    samples.push_back(ms_since(t0));
  }
  f.open = stats(samples);

  samples.clear();
  for (int i = 0; i < n; ++i) samples.push_back(keystroke());
  f.keystroke = stats(samples);

  const auto timed = [&](const std::string& method, const Json& params, std::size_t* items) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i) {
      auto [ms, result] = request(method, params);
      out.push_back(ms);
      if (items && i == 0) *items = result.contains("items") ? result["items"].size() : 0;
    }
    return stats(out);
  };
  // The chapter's last line; keystrokes above it add letters, not lines.
  const int last = chapter.line;
  f.first_complete = request("textDocument/completion", at(uri, last, 24)).first;
  f.complete_at = timed("textDocument/completion", at(uri, last, 24), &f.at_items);
  f.complete_smi = timed("textDocument/completion", at(uri, last, 18), &f.smi_items);
  f.hover = timed("textDocument/hover", at(uri, last, 6), nullptr);
  f.definition = timed("textDocument/definition", at(uri, last, 6), nullptr);
  f.rss_kib = status_kib(server.pid(), "VmRSS");
  f.hwm_kib = status_kib(server.pid(), "VmHWM");

  if (rewrite) {
    // The last file rewritten with a new key, as an export does: a temporary file renamed over
    // it. The next keystroke cites the new key; its diagnostics must not call it undefined.
    std::vector<double> renamed, after;
    const std::size_t last_file = format.files.size() - 1;
    for (int round = 0; round < 3; ++round) {
      const std::string key = "newkey" + std::to_string(round);
      const std::string bytes = library_file(format, entries, last_file, key);
      const fs::path target = dir / format.files[last_file];
      const fs::path temp = dir / (".export-" + format.files[last_file]);
      write_file(temp, bytes);
      text.insert(text.size() - 1, " @" + key);
      const std::string body_text = text;
      fs::rename(temp, target);
      auto t0 = Clock::now();
      const Json published = change();
      renamed.push_back(ms_since(t0));
      if (published.dump().find("undefined citation @" + key) != std::string::npos)
        throw std::runtime_error(format.name + ": the new key was not seen");
      // Keystrokes in the two seconds after the rename: the file is as it was just read.
      while (ms_since(t0) < 1800) {
        after.push_back(keystroke());
        std::this_thread::sleep_for(20ms);
      }
      std::this_thread::sleep_for(400ms);
    }
    f.rewrite = stats(renamed);
    f.after_rewrite_max = *std::max_element(after.begin(), after.end());
    f.after_rewrite = stats(std::move(after));
  }
  server.shutdown();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::max(4, std::atoi(argv[1])) : 20;
  constexpr std::size_t kLarge = 40000, kSmall = 100;
  const std::vector<Format> formats = {
      {"BibTeX", LibraryFormat::bibtex, {"refs.bib"}, "bibliography = \"refs.bib\""},
      {"CSL-JSON", LibraryFormat::csl_json, {"refs.json"}, "bibliography = \"refs.json\""},
      {"CSL-YAML", LibraryFormat::csl_yaml, {"refs.yaml"}, "bibliography = [\"refs.yaml\"]"},
      {"4 x BibTeX",
       LibraryFormat::bibtex,
       {"refs-1.bib", "refs-2.bib", "refs-3.bib", "refs-4.bib"},
       "bibliography = [\"refs-1.bib\", \"refs-2.bib\", \"refs-3.bib\", \"refs-4.bib\"]"},
  };
  char templ[] = "/tmp/orvel-library-bench-XXXXXX";
  if (!mkdtemp(templ)) return 1;
  const fs::path root = fs::canonical(templ);
  const Chapter chapter = make_chapter();
  int status = 0;
  try {
    // Every project first, then one wait: the files are settled, as a library usually is.
    const auto project = [&](const Format& format, std::size_t entries) {
      const fs::path dir = root / (format.files.front() + "-" + std::to_string(entries) + "-" +
                                   std::to_string(format.files.size()));
      fs::create_directories(dir);
      write_file(dir / "orvel.toml", "[project]\n" + format.manifest + "\n");
      for (std::size_t i = 0; i < format.files.size(); ++i)
        write_file(dir / format.files[i], library_file(format, entries, i));
      write_file(dir / "chapter.md", chapter.text);
      return dir;
    };
    std::vector<std::pair<fs::path, fs::path>> dirs;
    for (const Format& format : formats)
      dirs.emplace_back(project(format, kLarge), project(format, kSmall));
    std::this_thread::sleep_for(2100ms);

    std::vector<Figures> large, small;
    for (std::size_t i = 0; i < formats.size(); ++i) {
      large.push_back(run(formats[i], kLarge, dirs[i].first, chapter, n, true));
      small.push_back(run(formats[i], kSmall, dirs[i].second, chapter, n, false));
    }

    std::printf("%d iterations; 100 KB chapter; extended mode; median (min-max) ms\n\n", n);
    std::printf("%-36s", "");
    for (const Format& f : formats) std::printf(" | %-26s", f.name.c_str());
    std::printf(" | bound\n");
    const auto row = [&](const char* label, const std::function<std::string(std::size_t)>& cell,
                         const char* bound) {
      std::printf("%-36s", label);
      for (std::size_t i = 0; i < formats.size(); ++i) std::printf(" | %-26s", cell(i).c_str());
      std::printf(" | %s\n", bound);
    };
    const auto num = [](double v, const char* unit) {
      char buf[48];
      std::snprintf(buf, sizeof buf, "%.2f%s", v, unit);
      return std::string(buf);
    };
    // A median beside the fastest format's.
    const auto against_fastest = [&](const std::function<double(const Figures&)>& of) {
      double fastest = of(large[0]);
      for (const Figures& f : large) fastest = std::min(fastest, of(f));
      return [&, of, fastest](std::size_t i) {
        return num(of(large[i]), "") + " (" + num(of(large[i]) / fastest, "x") + ")";
      };
    };
    row(
        "bibliography files (MB)", [&](std::size_t i) { return num(large[i].bytes / 1e6, ""); },
        "");
    row(
        "open -> diagnostics, 40,000", [&](std::size_t i) { return fmt(large[i].open); }, "");
    row("  median against the fastest",
        against_fastest([](const Figures& f) { return f.open.median; }), "<= 100 ms");
    row(
        "open -> diagnostics, 100", [&](std::size_t i) { return fmt(small[i].open); }, "");
    row(
        "keystroke -> diagnostics, 40,000", [&](std::size_t i) { return fmt(large[i].keystroke); },
        "");
    row(
        "keystroke -> diagnostics, 100", [&](std::size_t i) { return fmt(small[i].keystroke); },
        "");
    row(
        "  40,000 / 100",
        [&](std::size_t i) {
          return num(large[i].keystroke.median / small[i].keystroke.median, "x");
        },
        "<= 1.2x");
    row(
        "completion \"@\", first", [&](std::size_t i) { return num(large[i].first_complete, ""); },
        "");
    row(
        "completion \"@\"", [&](std::size_t i) { return fmt(large[i].complete_at); }, "<= 10 ms");
    row(
        "  items", [&](std::size_t i) { return std::to_string(large[i].at_items); }, "");
    row(
        "completion \"@smi\"", [&](std::size_t i) { return fmt(large[i].complete_smi); },
        "<= 10 ms");
    row(
        "  items", [&](std::size_t i) { return std::to_string(large[i].smi_items); }, "");
    row(
        "hover on @bib7", [&](std::size_t i) { return fmt(large[i].hover); }, "<= 10 ms");
    row(
        "definition of @bib7", [&](std::size_t i) { return fmt(large[i].definition); }, "<= 10 ms");
    row(
        "rename -> diagnostics with the new key",
        [&](std::size_t i) { return fmt(large[i].rewrite); }, "<= 150 ms (CSL-YAML 500)");
    row("  median against the fastest",
        against_fastest([](const Figures& f) { return f.rewrite.median; }), "");
    row(
        "keystrokes in the 2 s after", [&](std::size_t i) { return fmt(large[i].after_rewrite); },
        "no re-parse: ~ keystroke");
    row(
        "resident memory (VmRSS, MB)",
        [&](std::size_t i) { return num(static_cast<double>(large[i].rss_kib) / 1024, ""); }, "");
    row(
        "  / bibliography files",
        [&](std::size_t i) {
          return num(static_cast<double>(large[i].rss_kib) * 1024 / large[i].bytes, "x");
        },
        "<= 3x");
    row(
        "peak resident memory (VmHWM, MB)",
        [&](std::size_t i) { return num(static_cast<double>(large[i].hwm_kib) / 1024, ""); }, "");
    row(
        "resident memory with 100 (MB)",
        [&](std::size_t i) { return num(static_cast<double>(small[i].rss_kib) / 1024, ""); }, "");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench-library: %s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return status;
}
