// Benchmarks of the citation scanner and the bibliography readers on generated inputs.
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

void BM_ParseCslJson(benchmark::State& state) {
  const std::string text = orvel::bench::csl_json(10000);
  for (auto _ : state) benchmark::DoNotOptimize(orvel::cite::parse_csl_json(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseCslJson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
