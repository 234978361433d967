// Benchmarks of the heading outline against a bare block-grammar parse of the same manuscript.
// Target: BM_Outline within 1.2 times BM_BareParse on the 1 MB manuscript, the project's goal
// for document symbols (measured end to end by bench-server).
#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <cstdint>
#include <string>

#include "corpus.hpp"
#include "orvel/md.hpp"

extern "C" const TSLanguage* tree_sitter_markdown(void);

namespace {

const std::string& manuscript() {
  static const std::string text = orvel::bench::manuscript({});
  return text;
}

// The floor: parsing alone, the tree dropped unread.
void BM_BareParse(benchmark::State& state) {
  const std::string& text = manuscript();
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, tree_sitter_markdown());
  for (auto _ : state) {
    TSTree* tree =
        ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
    benchmark::DoNotOptimize(tree);
    ts_tree_delete(tree);
  }
  ts_parser_delete(parser);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);

void BM_Outline(benchmark::State& state) {
  const std::string& text = manuscript();
  orvel::md::Md md;
  std::size_t headings = 0;
  for (auto _ : state) {
    const auto outline = md.outline(text);
    headings = outline.size();
    benchmark::DoNotOptimize(outline.data());
  }
  state.counters["headings"] = static_cast<double>(headings);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Outline)->Unit(benchmark::kMillisecond);

// What one document-symbol request pays: a fresh parser pair, then the outline.
void BM_NewModelAndOutline(benchmark::State& state) {
  const std::string& text = manuscript();
  for (auto _ : state) {
    orvel::md::Md md;
    const auto outline = md.outline(text);
    benchmark::DoNotOptimize(outline.data());
  }
}
BENCHMARK(BM_NewModelAndOutline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
