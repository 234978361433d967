// The JSON format: one document with each file's diagnostics, exactly as the server publishes
// them, its project, what could not be done, and the summary.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orvel/analysis/json_writer.hpp"
#include "orvel/analysis/protocol_json.hpp"
#include "orvel/platform.hpp"
#include "reporter.hpp"

namespace orvel::check {
namespace {
namespace fs = std::filesystem;

// Writes the counts, then one key per severity down to the threshold, named by its word. Words and
// the target appear only with --stats.
void write_summary(analysis::JsonWriter& w, const Counts& c, const Options& o) {
  w.key("summary").begin_object();
  w.key("files").value(static_cast<std::uint64_t>(c.files));
  w.key("unreadable").value(static_cast<std::uint64_t>(c.unreadable));
  w.key("unlisted").value(static_cast<std::uint64_t>(c.unlisted));
  w.key("unwritten").value(static_cast<std::uint64_t>(c.unwritten));
  const std::span<const SeverityNames> counted = severities_down_to(o.min_severity);
  // Index i of by_severity is the same rank that check_file counted, so each key gets its own
  // severity's count.
  for (std::size_t i = 0; i < counted.size(); ++i)
    w.key(counted[i].word).value(static_cast<std::uint64_t>(c.by_severity[i]));
  if (o.stats) {
    w.key("words").value(static_cast<std::uint64_t>(c.words));
    if (c.word_target) w.key("word_target").value(*c.word_target);
  }
  w.end_object();
}

// Read and any value outside the enum fall through the switch and give "read".
std::string_view kind_word(Failure::Kind kind) {
  switch (kind) {
    case Failure::Kind::List:
      return "list";
    case Failure::Kind::Write:
      return "write";
    case Failure::Kind::Read:
      break;
  }
  return "read";
}

// Writes one object per file: the manifest or null, the skipped manifests with their errors, the
// bibliography or null, its entries, whether citations are checked, and the explanation as an
// array (heading first, then the notes).
void write_project(analysis::JsonWriter& w, const Explanation& e,
                   const analysis::BibliographyTrace& t) {
  const auto path_or_null = [&](const std::optional<fs::path>& p) {
    if (p) {
      w.value(p->string());
    } else {
      w.null();
    }
  };
  w.begin_object().key("manifest");
  path_or_null(e.manifest);
  w.key("passed_over").begin_array();
  for (const project::PassedOver& p : t.passed_over) {
    w.begin_object().key("manifest").value(platform::path_to_utf8(p.manifest));
    w.key("error").value(p.error.chain()).end_object();
  }
  w.end_array().key("bibliography");
  path_or_null(e.bibliography);
  w.key("entries").value(static_cast<std::uint64_t>(e.entries));
  w.key("citations_checked").value(e.citations_checked);
  w.key("explanation").begin_array().value(e.heading);
  for (const std::string& note : e.notes) w.value(note);
  w.end_array().end_object();
}

// The constructor opens the root object and its "files" array. Each file call adds an element, and
// finish closes the array and prints everything. So every file and failure call must come before
// the single call to finish.
class JsonReporter final : public Reporter {
 public:
  explicit JsonReporter(const Options& o) : options_(o) {
    json_.begin_object().key("files").begin_array();
  }

  void file(const CheckedFile& f) override {
    // With --quiet, no file objects are written; finish prints only the summary.
    if (options_.quiet) return;
    json_.begin_object().key("uri").value(f.uri).key("diagnostics");
    analysis::write_json(json_, f.shown);
    json_.key("path").value(platform::path_to_utf8(f.path)).key("project");
    write_project(json_, f.explanation, f.trace);
    if (options_.fix) json_.key("replacements").value(static_cast<std::uint64_t>(f.replacements));
    if (options_.stats) json_.key("words").value(static_cast<std::uint64_t>(f.words));
    json_.end_object();
  }

  // Failures are held until finish, because the "files" array is still open until then.
  void failure(const Failure& f) override { failures_.push_back(f); }

  // With --quiet, the summary alone.
  void finish(const Counts& counts) override {
    if (options_.quiet) {
      // The summary is written with a separate writer, and json_, still open, is never printed.
      analysis::JsonWriter summary;
      summary.begin_object();
      write_summary(summary, counts, options_);
      summary.end_object();
      std::cout << summary.str() << '\n';
      return;
    }
    json_.end_array().key("failures").begin_array();
    for (const Failure& f : failures_) {
      json_.begin_object().key("kind").value(kind_word(f.kind));
      json_.key("path")
          .value(platform::path_to_utf8(f.path))
          .key("reason")
          .value(f.reason)
          .end_object();
    }
    json_.end_array();
    write_summary(json_, counts, options_);
    json_.end_object();
    std::cout << json_.str() << '\n';
  }

 private:
  // Held by reference, so the Options must outlive the reporter.
  const Options& options_;
  analysis::JsonWriter json_;
  std::vector<Failure> failures_;
};

}  // namespace

// Returned as a Reporter, so the caller sees only the shared interface.
std::unique_ptr<Reporter> make_json_reporter(const Options& o) {
  return std::make_unique<JsonReporter>(o);
}

}  // namespace orvel::check
