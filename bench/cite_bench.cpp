// Benchmarks of the citation scanner and the bibliography readers on generated inputs (a 1 MB
// manuscript, a 10,000-entry bibliography).
// Targets: the project's goals are diagnostics within 30 ms of a change to a 1 MB manuscript,
// which pays for the scan, the labels and the bibliography's keys, and completion within 15 ms,
// which pays for the entries with titles (both measured end to end by bench-server).
#include <benchmark/benchmark.h>

#include "corpus.hpp"
#include "orvel/cite.hpp"

namespace {

void BM_CitationsAndLabels(benchmark::State& state) {
  const std::string text = orvel::bench::manuscript({});
  for (auto _ : state) {
    benchmark::DoNotOptimize(orvel::cite::citations(text));
    benchmark::DoNotOptimize(orvel::cite::labels(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CitationsAndLabels)->Unit(benchmark::kMillisecond);

void BM_Citations(benchmark::State& state) {
  const std::string text = orvel::bench::manuscript({});
  for (auto _ : state) benchmark::DoNotOptimize(orvel::cite::citations(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Citations)->Unit(benchmark::kMillisecond);

void BM_Labels(benchmark::State& state) {
  const std::string text = orvel::bench::manuscript({});
  for (auto _ : state) benchmark::DoNotOptimize(orvel::cite::labels(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Labels)->Unit(benchmark::kMillisecond);

void BM_ParseBib(benchmark::State& state) {
  const std::string text = orvel::bench::bibtex(10000);
  for (auto _ : state) benchmark::DoNotOptimize(orvel::cite::parse_bib(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseBib)->Unit(benchmark::kMillisecond);

// What the analysis of every change needs: the keys alone.
void BM_ParseBibKeys(benchmark::State& state) {
  const std::string text = orvel::bench::bibtex(10000);
  for (auto _ : state) benchmark::DoNotOptimize(orvel::cite::parse_bib_keys(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseBibKeys)->Unit(benchmark::kMillisecond);

void BM_ParseCslJson(benchmark::State& state) {
  const std::string text = orvel::bench::csl_json(10000);
  for (auto _ : state) benchmark::DoNotOptimize(orvel::cite::parse_csl_json(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseCslJson)->Unit(benchmark::kMillisecond);

void BM_ParseCslJsonKeys(benchmark::State& state) {
  const std::string text = orvel::bench::csl_json(10000);
  for (auto _ : state) benchmark::DoNotOptimize(orvel::cite::parse_csl_json_keys(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseCslJsonKeys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
