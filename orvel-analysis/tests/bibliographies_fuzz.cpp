// libFuzzer entry point: several bibliographies at once. One input cut at lines "%%" gives a
// BibTeX, a CSL-JSON and a CSL-YAML file (a key may stand in two of them) and the chapter's
// front matter, or orvel.toml, declaring them in an order the first byte picks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_tree.hpp"
#include "orvel/analysis/bibliography.hpp"
#include "orvel/cite.hpp"
#include "orvel/utf8.hpp"

namespace {

namespace fs = std::filesystem;
using namespace orvel;

void check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr const char* kNames[] = {"refs.bib", "refs.json", "refs.yaml"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned choice = data[0];
  const std::vector<std::string_view> parts =
      fuzz::parts(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 4);

  const fuzz::FuzzTree& tree = fuzz::FuzzTree::get();
  tree.clear();
  for (std::size_t i = 0; i < 3; ++i) tree.write(kNames[i], i < parts.size() ? parts[i] : "");
  // The order of the declaration: one of the six, and sometimes a file twice or one missing.
  std::vector<std::string> order = {kNames[0], kNames[1], kNames[2]};
  for (unsigned n = choice % 6; n > 0; --n) std::next_permutation(order.begin(), order.end());
  if ((choice & 0x40) != 0) order.push_back(order.front());
  if ((choice & 0x80) != 0) order.back() = "missing.bib";
  std::string list;
  for (const std::string& name : order) list += (list.empty() ? "" : ", ") + ("\"" + name + "\"");
  const std::string body = parts.size() > 3 ? std::string(parts[3]) : std::string();
  std::string chapter;
  if ((choice & 0x20) != 0) {
    tree.write("orvel.toml", "[project]\nbibliography = [" + list + "]\n");
    chapter = body;
  } else {
    chapter = "---\nbibliography: [" + list + "]\n---\n" + body;
  }
  const fs::path document = tree.write("chapter.md", chapter);

  // The whole entries and the keys alone agree, in the same order.
  const auto whole = analysis::lookup_bibliography(
      document, [](const fs::path& f, cite::Readers r) { return cite::load(f, r); });
  const auto keys = analysis::lookup_bibliography_keys(document);
  // A chapter that is not UTF-8 cannot be read for its front matter.
  if ((choice & 0x20) == 0 && !utf8::valid(chapter)) return 0;
  check(whole.entries.size() == keys.entries.size());
  for (std::size_t i = 0; i < keys.entries.size(); ++i)
    check(whole.entries[i].key == keys.entries[i]);

  // The merge is each declared file's keys in the declared order; a key said to stand in two
  // files stands in both.
  const analysis::BibliographyTrace& trace = keys.trace;
  check(trace.several());
  std::vector<std::string> merged;
  for (const auto& d : trace.declared) {
    if (!d.exists) continue;
    const auto one = cite::load_keys(d.file, nullptr, cite::Readers::CslYaml);
    if (one) merged.insert(merged.end(), one.value().begin(), one.value().end());
  }
  check(merged == keys.entries);
  for (const auto& r : trace.repeated) {
    check(r.first != r.also);
    for (const fs::path& f : {r.first, r.also}) {
      const auto one = cite::load_keys(f, nullptr, cite::Readers::CslYaml);
      check(one && std::find(one.value().begin(), one.value().end(), r.key) != one.value().end());
    }
  }
  return 0;
}
