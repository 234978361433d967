// Manuscript mode against chapter mode: one analysis after a keystroke in one open chapter of a
// manuscript of 100 chapters of 10 KB, and opening that chapter first.
// Bounds: a keystroke that changes no label costs at most 1.2 times the chapter-mode keystroke;
// one that changes a label at most 2 times (plus republishing other open chapters, none here);
// opening the first chapter at most 2 times the reference: the chapter-mode opening plus reading
// the other 99 once through the same reader.
// On a shared machine the figures drift from one run to the next; to compare them, run
//   bench-manuscript --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// which interleaves the repetitions of all of them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corpus.hpp"
#include "orvel/analysis/analyze.hpp"
#include "orvel/analysis/uri.hpp"
#include "orvel/file.hpp"
#include "orvel/platform.hpp"

namespace {

namespace fs = std::filesystem;
using orvel::analysis::Caches;
using orvel::analysis::DocumentUri;

constexpr int kChapters = 100;

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

// Two projects with the same 100 chapters, one in each mode; the first chapter's text.
struct Projects {
  fs::path chapter_mode;
  fs::path manuscript_mode;
  std::string first;

  Projects() {
    std::string pattern = (fs::temp_directory_path() / "orvel-bench-manuscript-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    chapter_mode = root / "chapter";
    manuscript_mode = root / "manuscript";
    orvel::bench::ManuscriptShape shape;
    shape.bytes = 10 * 1024;
    shape.headings = 20;
    shape.citations = 20;
    shape.labels = 5;
    shape.bib_entries = 100;
    const std::string base = orvel::bench::manuscript(shape);
    for (const fs::path& dir : {chapter_mode, manuscript_mode}) {
      fs::create_directories(dir / "chapters");
      std::ofstream(dir / "orvel.toml")
          << (dir == manuscript_mode ? "[check]\ncross_references = \"manuscript\"\n" : "");
      for (int i = 0; i < kChapters; ++i) {
        // Labels of its own, and a reference to a label of the next chapter.
        std::string text = replace_all(base, "sec:", "sec:c" + std::to_string(i) + "-");
        text += "\nSee @sec:c" + std::to_string((i + 1) % kChapters) + "-0.\n";
        char name[32];
        std::snprintf(name, sizeof name, "chapters/%03d.md", i);
        std::ofstream(dir / name) << text;
        if (i == 0) first = text;
      }
    }
  }
  ~Projects() {
    std::error_code ec;
    fs::remove_all(chapter_mode.parent_path(), ec);
  }
};

const Projects& projects() {
  static const Projects p;
  return p;
}

DocumentUri first_chapter(const fs::path& project) {
  const fs::path path = project / "chapters/000.md";
  return {orvel::analysis::file_path_to_uri(path), path};
}

// Keystrokes at the end of the first chapter: `label` types inside a label block.
void keystrokes(benchmark::State& state, const fs::path& project, bool label) {
  const DocumentUri document = first_chapter(project);
  Caches caches;
  caches.manuscripts.watch_with(orvel::platform::make_watch);  // as the server does
  std::string text = projects().first;
  if (label) text += "\n{#sec:typed}\n";
  const std::size_t at = label ? text.size() - 2 : text.size() - 1;
  (void)analyze_document(document, text, caches);
  char c = 'a';
  for (auto _ : state) {
    text.insert(at, 1, c);
    c = c == 'z' ? 'a' : static_cast<char>(c + 1);
    auto analysis = analyze_document(document, text, caches);
    benchmark::DoNotOptimize(analysis.findings.data());
  }
}

void BM_KeystrokeChapterMode(benchmark::State& state) {
  keystrokes(state, projects().chapter_mode, false);
}
void BM_KeystrokeManuscriptMode(benchmark::State& state) {
  keystrokes(state, projects().manuscript_mode, false);
}
void BM_KeystrokeChangingALabelChapterMode(benchmark::State& state) {
  keystrokes(state, projects().chapter_mode, true);
}
void BM_KeystrokeChangingALabelManuscriptMode(benchmark::State& state) {
  keystrokes(state, projects().manuscript_mode, true);
}

// Opening the first chapter with nothing remembered: in manuscript mode the other 99 are read
// and scanned for labels too.
void first_open(benchmark::State& state, const fs::path& project) {
  const DocumentUri document = first_chapter(project);
  for (auto _ : state) {
    auto caches = std::make_unique<Caches>();
    caches->manuscripts.watch_with(orvel::platform::make_watch);
    auto analysis = analyze_document(document, projects().first, *caches);
    benchmark::DoNotOptimize(analysis.findings.data());
    // Letting go of what was remembered (the watch of the files among it) is not part of
    // opening: a server does it once, when it exits.
    state.PauseTiming();
    caches.reset();
    state.ResumeTiming();
  }
}

void BM_OpenFirstChapterChapterMode(benchmark::State& state) {
  first_open(state, projects().chapter_mode);
}
void BM_OpenFirstChapterManuscriptMode(benchmark::State& state) {
  first_open(state, projects().manuscript_mode);
}

// The reference for it: what opening costs in chapter mode, plus reading the other 99 chapters
// once through the reader the manuscript reads them with.
void BM_OpenFirstChapterAndReadTheOther99(benchmark::State& state) {
  const DocumentUri document = first_chapter(projects().chapter_mode);
  std::vector<fs::path> others;
  for (int i = 1; i < kChapters; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "chapters/%03d.md", i);
    others.push_back(projects().manuscript_mode / name);
  }
  for (auto _ : state) {
    auto caches = std::make_unique<Caches>();
    auto analysis = analyze_document(document, projects().first, *caches);
    benchmark::DoNotOptimize(analysis.findings.data());
    for (const fs::path& p : others) {
      auto text = orvel::read_text_file(p);
      benchmark::DoNotOptimize(text);
    }
    state.PauseTiming();
    caches.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_KeystrokeChapterMode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeManuscriptMode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeChangingALabelChapterMode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeChangingALabelManuscriptMode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenFirstChapterChapterMode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenFirstChapterManuscriptMode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenFirstChapterAndReadTheOther99)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
