// Benchmarks of the heading outline against a bare block-grammar parse of the same manuscript,
// and of the incremental outline after typed characters.
// Targets: BM_Outline within 1.2 times BM_BareParse on the 1 MB manuscript, the project's goal
// for a fresh outline (measured end to end by bench-server); the incremental outline after a
// one-character edit anywhere within about a millisecond (median) on the 100 KB and 1 MB texts,
// so that a document-symbol round trip after a keystroke stays within 2 ms; after ten edits far
// apart within 10 ms on the 100 KB text, and never more than a fresh parse.
#include <benchmark/benchmark.h>
#include <tree_sitter/api.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "corpus.hpp"
#include "orvel/md.hpp"

extern "C" const TSLanguage* tree_sitter_markdown(void);

namespace {

const std::string& manuscript() {
  static const std::string text = orvel::bench::manuscript({});
  return text;
}

// A manuscript of `kib` KiB with the default's density of headings, citations and labels.
const std::string& manuscript(std::int64_t kib) {
  static std::map<std::int64_t, std::string> texts;
  auto [at, fresh] = texts.try_emplace(kib);
  if (fresh) {
    const orvel::bench::ManuscriptShape standard;
    const auto scaled = [&](std::size_t count) {
      return count * static_cast<std::size_t>(kib) / 1024;
    };
    orvel::bench::ManuscriptShape shape;
    shape.bytes = static_cast<std::size_t>(kib) * 1024;
    shape.headings = scaled(standard.headings);
    shape.citations = scaled(standard.citations);
    shape.labels = scaled(standard.labels);
    at->second = kib == 1024 ? manuscript() : orvel::bench::manuscript(shape);
  }
  return at->second;
}

// The floor: parsing alone, the tree dropped unread.
void BM_BareParse(benchmark::State& state) {
  const std::string& text = manuscript();
  TSParser* parser = ts_parser_new();
  ts_parser_set_language(parser, tree_sitter_markdown());
  for (auto _ : state) {
    TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(),
                                          static_cast<std::uint32_t>(text.size()));
    benchmark::DoNotOptimize(tree);
    ts_tree_delete(tree);
  }
  ts_parser_delete(parser);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BareParse)->Unit(benchmark::kMillisecond);

void BM_Outline(benchmark::State& state) {
  const std::string& text = manuscript(state.range(0));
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
BENCHMARK(BM_Outline)->Arg(100)->Arg(1024)->Arg(5 * 1024)->Unit(benchmark::kMillisecond);

// One character typed in the middle of the text, then taken out again: every iteration is a
// new version of the document one character away from the one before.
void BM_IncrementalOutline(benchmark::State& state) {
  const std::string& text = manuscript(state.range(0));
  std::size_t middle = text.size() / 2;
  while ((static_cast<unsigned char>(text[middle]) & 0xC0) == 0x80) ++middle;
  std::string typed = text;
  typed.insert(middle, 1, 'x');
  orvel::md::OutlineTracker tracker;
  if (!tracker.outline(text)) state.SkipWithError("no outline");
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    const auto outline = tracker.outline(odd ? typed : text);
    benchmark::DoNotOptimize(outline->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IncrementalOutline)->Arg(100)->Arg(1024)->Arg(5 * 1024)->Unit(benchmark::kMillisecond);

// The texts of the edit benchmarks: a 100 KB chapter and the 1 MB manuscript.
const std::string& chapter(std::int64_t kib) {
  if (kib == 1024) return manuscript();
  static const std::string text = orvel::bench::manuscript(
      {.bytes = 100 * 1024, .headings = 200, .citations = 200, .labels = 50});
  return text;
}

// One random one-character edit: an 'x' typed, or an ASCII character deleted (a line end or a
// heading marker as much as a letter), at a seeded random place.
void random_edit(std::string& text, std::mt19937& random) {
  std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
  if (random() % 2 == 0) {
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    text.insert(at, 1, 'x');
    return;
  }
  while (at < text.size() && static_cast<unsigned char>(text[at]) >= 0x80) ++at;
  if (at < text.size()) text.erase(at, 1);
}

// The outline after `edits` random one-character edits at scattered places since the last
// call. Times the tracker call only; "median_ms", "p90_ms" and "max_ms" are over the calls.
void outline_after_edits(benchmark::State& state, int edits) {
  std::string text = chapter(state.range(0));
  std::mt19937 random(20261213);
  orvel::md::OutlineTracker tracker;
  if (!tracker.outline(text)) state.SkipWithError("no outline");
  std::vector<double> seconds;
  for (auto _ : state) {
    for (int i = 0; i < edits; ++i) random_edit(text, random);
    const auto start = std::chrono::steady_clock::now();
    const auto outline = tracker.outline(text);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(outline->data());
    state.SetIterationTime(took.count());
    seconds.push_back(took.count());
  }
  std::sort(seconds.begin(), seconds.end());
  if (seconds.empty()) return;
  state.counters["median_ms"] = 1e3 * seconds[seconds.size() / 2];
  state.counters["p90_ms"] = 1e3 * seconds[seconds.size() * 9 / 10];
  state.counters["max_ms"] = 1e3 * seconds.back();
}

void BM_OutlineAfterRandomEdit(benchmark::State& state) {
  outline_after_edits(state, 1);
}
BENCHMARK(BM_OutlineAfterRandomEdit)
    ->Arg(100)
    ->Arg(1024)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_OutlineAfterTenScatteredEdits(benchmark::State& state) {
  outline_after_edits(state, 10);
}
BENCHMARK(BM_OutlineAfterTenScatteredEdits)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A tracker's first version: the text parsed piece by piece, against BM_Outline's one parse.
void BM_FirstTrackedOutline(benchmark::State& state) {
  const std::string& text = manuscript(state.range(0));
  for (auto _ : state) {
    orvel::md::OutlineTracker tracker;
    const auto outline = tracker.outline(text);
    benchmark::DoNotOptimize(outline->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FirstTrackedOutline)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

// The same after 200 random edits at scattered places, some of which leave lines that only the
// grammar reads (a heading marker joined to its title, two lines joined): a document opened as
// a writer left it.
void BM_FirstTrackedOutlineOfEditedText(benchmark::State& state) {
  std::string text = chapter(state.range(0));
  std::mt19937 random(20261214);
  for (int i = 0; i < 200; ++i) random_edit(text, random);
  for (auto _ : state) {
    orvel::md::OutlineTracker tracker;
    const auto outline = tracker.outline(text);
    benchmark::DoNotOptimize(outline->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FirstTrackedOutlineOfEditedText)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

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
