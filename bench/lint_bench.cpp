// Throughput of the prose lints on a generated 1 MB manuscript.
// Target: none of its own. The project's goal is diagnostics within 30 ms of a change to a 1 MB
// manuscript (bench-server), and both lints are one share of that analysis.
#include <benchmark/benchmark.h>

#include <string>

#include "corpus.hpp"
#include "orvel/conventions.hpp"
#include "orvel/lint.hpp"

namespace {

const std::string& typographic_text() {
  static const std::string text = orvel::bench::manuscript({});
  return text;
}

const std::string& ascii_text() {
  static const std::string text = [] {
    orvel::bench::ManuscriptShape shape;
    shape.typographic = false;
    return orvel::bench::manuscript(shape);
  }();
  return text;
}

void run(benchmark::State& state, const std::string& text, bool ascii, bool sembr) {
  std::size_t findings = 0;
  for (auto _ : state) {
    findings = 0;
    if (ascii) {
      auto found = orvel::lint::ascii_lints(text);
      findings += found.size();
      benchmark::DoNotOptimize(found.data());
    }
    if (sembr) {
      auto found = orvel::lint::sembr_lints(text);
      findings += found.size();
      benchmark::DoNotOptimize(found.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["findings"] = static_cast<double>(findings);
}

void BM_BothLints(benchmark::State& state) {
  run(state, typographic_text(), true, true);
}
void BM_AsciiLints(benchmark::State& state) {
  run(state, typographic_text(), true, false);
}
void BM_SembrLints(benchmark::State& state) {
  run(state, typographic_text(), false, true);
}
void BM_AsciiLintsPureAscii(benchmark::State& state) {
  run(state, ascii_text(), true, false);
}

// The prose of one line of unclosed LaTeX commands ("\\x{\\x{..." or "\\x[\\x[..."), of
// state.range(0) bytes: the bytes per second stay the same from 64 KB to 1 MB when the scan is
// linear.
void BM_ProseOfUnclosedCommands(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  std::string text;
  while (text.size() < size) text += text.size() % 2 == 0 ? "\\x{" : "\\x[";
  text += "\n";
  for (auto _ : state) {
    auto prose = orvel::lint::prose_ranges(text);
    benchmark::DoNotOptimize(prose.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_ProseOfUnclosedCommands)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_BothLints);
BENCHMARK(BM_AsciiLints);
BENCHMARK(BM_SembrLints);
BENCHMARK(BM_AsciiLintsPureAscii);
BENCHMARK_MAIN();
