// The bibliography lookup in words.
#include "explain.hpp"

#include <optional>
#include <string>
#include <utility>

#include "orvel/platform.hpp"

namespace orvel::check {
namespace fs = std::filesystem;

namespace {

// Gives "1 entry" for one and "3 entries" for three.
std::string entries_text(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

}  // namespace

// The heading comes first, then each note on its own line, indented by two spaces.
std::string Explanation::text() const {
  std::string out = heading + '\n';
  for (const std::string& note : notes) out += "  " + note + '\n';
  return out;
}

// The heading comes from the manifest if there is one, else from a book whose toolchain declares
// the project, else from the document's folder. The loads in the trace are used up in order: first
// by the declared files, then by the named file and the scans. The closing note says whether
// citations are checked.
Explanation explain(const fs::path& document, const analysis::BibliographyTrace& trace,
                    const ReadingNotes& notes) {
  Explanation e;
  e.manifest = trace.manifest;
  // A book counts here only when it declares something; otherwise its sources and problems are not
  // reported.
  const project::Book* book = trace.book && trace.book->declares() ? trace.book.get() : nullptr;
  if (trace.manifest) {
    e.heading = "project " + platform::path_to_utf8(trace.manifest->parent_path()) + " (manifest " +
                trace.manifest->string() + ")";
  } else if (book && book->toolchain != project::Toolchain::None) {
    e.heading = "project " + platform::path_to_utf8(book->root) + " (" +
                std::string(project::toolchain_name(book->toolchain)) + ")";
  } else {
    e.heading = "no project manifest for " + platform::path_to_utf8(document.parent_path());
  }
  for (const project::PassedOver& p : trace.passed_over)
    e.notes.push_back("passed over " + platform::path_to_utf8(p.manifest) + ": " + p.error.chain());
  if (book) {
    std::string read = "declarations read from";
    for (std::size_t i = 0; i < book->sources.size(); ++i)
      read += (i > 0 ? ", " : " ") + platform::path_to_utf8(book->sources[i]);
    // The "declarations read from" line is added only when at least one source was read.
    if (!book->sources.empty()) e.notes.push_back(std::move(read));
    for (const std::string& problem : book->problems) e.notes.push_back("cannot read " + problem);
  }
  if (trace.book && trace.book->lang)
    e.notes.push_back("language " + *trace.book->lang + " (from " +
                      platform::path_to_utf8(*trace.book->lang_from) + ")");

  if (trace.named && !trace.named_exists) {
    e.notes.push_back("the manifest names the bibliography " + trace.named->string() +
                      ", which does not exist");
  }
  // For each load, a read error comes first, then a YAML fault, then a JSON fault. Otherwise the
  // entry count is given, with any unclosed entry added. A file without a reading note gets an
  // empty one.
  const auto note_load = [&](const analysis::BibliographyTrace::Load& load) {
    const auto found = notes.find(load.file);
    const ReadingNote note = found == notes.end() ? ReadingNote{} : found->second;
    if (load.error) {
      e.notes.push_back("bibliography " + platform::path_to_utf8(load.file) +
                        " cannot be read: " + load.error->chain());
    } else if (note.yaml_fault) {
      e.notes.push_back("bibliography " + platform::path_to_utf8(load.file) +
                        " is not readable CSL-YAML: " + *note.yaml_fault);
    } else if (const std::optional<cite::JsonFault>& fault = note.json_fault) {
      std::string place;
      // A fault line of 0 carries no position, so no place is written before the problem.
      if (fault->line > 0)
        place = "line " + std::to_string(fault->line) + ", column " +
                std::to_string(fault->column) + ": ";
      e.notes.push_back("bibliography " + platform::path_to_utf8(load.file) +
                        " is not valid JSON: " + place + fault->problem);
    } else {
      std::string text =
          "bibliography " + platform::path_to_utf8(load.file) +
          (load.entries == 0 ? " has no entries" : ": " + entries_text(load.entries));
      if (const std::optional<cite::UnclosedEntry>& open = note.unclosed) {
        text += "; reading stopped at the entry on line " + std::to_string(open->line) +
                ", which is never closed (" + entries_text(open->entries_before) + " before it)";
      }
      e.notes.push_back(std::move(text));
    }
  };
  // A cursor into trace.loads. Each declared file that exists, then an existing named file, then
  // each scan that found a file takes the next load. Checking against the size stops the cursor at
  // the end when there are fewer loads than files.
  std::size_t next_load = 0;
  // Declared files: each in order, read when it exists; several are merged.
  for (const analysis::BibliographyTrace::Declared& d : trace.declared) {
    e.declared = true;
    Explanation::Bibliography b{d.file, d.declared_in, std::nullopt};
    if (!d.exists) {
      e.notes.push_back("bibliography " + d.file.string() + ", declared in " +
                        d.declared_in.string() + ", does not exist");
    } else if (next_load < trace.loads.size()) {
      const analysis::BibliographyTrace::Load& load = trace.loads[next_load++];
      note_load(load);
      // entries stays empty for a file that could not be read, so it is left out of the totals
      // below.
      if (!load.error) b.entries = load.entries;
    }
    e.bibliographies.push_back(std::move(b));
  }
  // With several bibliographies the result is their merge, so the function returns here; the
  // named-file and scan notes after this point are not produced.
  if (trace.several()) {
    constexpr std::size_t kShown = 10;
    // At most ten repeated keys are named. With 13, ten lines are written and then "3 more keys
    // are in two bibliographies".
    for (std::size_t i = 0; i < trace.repeated.size() && i < kShown; ++i) {
      const analysis::BibliographyTrace::Repeated& r = trace.repeated[i];
      e.notes.push_back("@" + r.key + " is in " + r.first.string() + " and " + r.also.string() +
                        ": the entry of " + r.first.string() + " is used");
    }
    if (trace.repeated.size() > kShown)
      e.notes.push_back(std::to_string(trace.repeated.size() - kShown) +
                        " more keys are in two bibliographies");
    std::size_t files = 0;
    // Only readable files are counted and summed. The first readable one becomes the reported
    // bibliography.
    for (const Explanation::Bibliography& b : e.bibliographies) {
      if (!b.entries) continue;
      ++files;
      e.entries += *b.entries;
      if (!e.bibliography) e.bibliography = b.file;
    }
    e.citations_checked = e.entries > 0;
    e.notes.push_back(e.citations_checked
                          ? "citations are checked against " + entries_text(e.entries) + " of " +
                                std::to_string(files) +
                                (files == 1 ? " bibliography" : " bibliographies")
                          : "citations are not checked");
    return e;
  }
  // A named file that exists is the only one read; otherwise each scan that finds a file reads
  // it, in order.
  if (trace.named_exists && !trace.loads.empty()) note_load(trace.loads[next_load++]);
  // The project root and the document's folder are often one folder: said once.
  const analysis::BibliographyTrace::Scan* previous = nullptr;
  for (const analysis::BibliographyTrace::Scan& scan : trace.scans) {
    // A scan that found nothing in the same folder as the previous unsuccessful scan is not
    // reported again.
    const bool repeated = previous && !previous->found && previous->dir == scan.dir;
    previous = &scan;
    if (!scan.found) {
      if (!repeated) e.notes.push_back("no *.bib file in " + platform::path_to_utf8(scan.dir));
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

void explain_settings(Explanation& e, const analysis::CheckSettings& settings) {
  // Without a manifest path, problems are attributed to the plain file name.
  const std::string manifest = e.manifest ? e.manifest->string() : "orvel.toml";
  for (const std::string& problem : settings.problems)
    e.notes.push_back("ignored in " + manifest + ": " + problem);
  // The mode is mentioned only when the manifest sets it.
  if (settings.cross_references_given) {
    e.notes.push_back(settings.cross_references == analysis::CrossReferences::Manuscript
                          ? "cross-references are resolved across the manuscript"
                          : "cross-references are resolved within each chapter");
  }
}

}  // namespace orvel::check
