// The bibliography lookup in words.
#include "explain.hpp"

namespace orvel::check {
namespace fs = std::filesystem;

namespace {

std::string entries_text(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

}  // namespace

std::string Explanation::text() const {
  std::string out = heading + '\n';
  for (const std::string& note : notes) out += "  " + note + '\n';
  return out;
}

Explanation explain(const fs::path& document, const lsp::BibliographyTrace& trace) {
  Explanation e;
  e.manifest = trace.manifest;
  if (trace.manifest) {
    e.heading = "project " + trace.manifest->parent_path().string() + " (manifest " +
                trace.manifest->string() + ")";
  } else {
    e.heading = "no project manifest for " + document.parent_path().string();
  }
  for (const project::PassedOver& p : trace.passed_over)
    e.notes.push_back("passed over " + p.manifest.string() + ": " + p.error.chain());

  if (trace.named && !trace.named_exists) {
    e.notes.push_back("the manifest names the bibliography " + trace.named->string() +
                      ", which does not exist");
  }
  const auto note_load = [&](const lsp::BibliographyTrace::Load& load) {
    if (load.error) {
      e.notes.push_back("bibliography " + load.file.string() +
                        " cannot be read: " + load.error->chain());
    } else if (load.entries == 0) {
      e.notes.push_back("bibliography " + load.file.string() + " has no entries");
    } else {
      e.notes.push_back("bibliography " + load.file.string() + ": " + entries_text(load.entries));
    }
  };
  // A named file that exists is the only one read; otherwise each scan that finds a file reads
  // it, in order.
  std::size_t next_load = 0;
  if (trace.named_exists && !trace.loads.empty()) note_load(trace.loads[next_load++]);
  for (const lsp::BibliographyTrace::Scan& scan : trace.scans) {
    if (!scan.found) {
      e.notes.push_back("no *.bib file in " + scan.dir.string());
    } else if (next_load < trace.loads.size()) {
      note_load(trace.loads[next_load++]);
    }
  }

  // The lookup's result is the last file it read, when that one could be read.
  if (!trace.loads.empty() && !trace.loads.back().error) {
    e.bibliography = trace.loads.back().file;
    e.entries = trace.loads.back().entries;
  }
  e.citations_checked = e.entries > 0;
  e.notes.push_back(e.citations_checked ? "citations are checked against " + entries_text(e.entries)
                                        : "citations are not checked");
  return e;
}

}  // namespace orvel::check
