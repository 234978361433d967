// Placeholder until the library's benchmarks exist.
#include <benchmark/benchmark.h>

#include "corpus.hpp"

static void BM_Corpus(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(orvel::bench::manuscript({}));
}
BENCHMARK(BM_Corpus);
BENCHMARK_MAIN();
