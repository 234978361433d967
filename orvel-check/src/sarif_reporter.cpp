// The SARIF format (version 2.1.0), for code scanning: one run, the tool with one rule per kind
// of finding, and one result per finding with its place in characters (code points).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "orvel/analysis/json_writer.hpp"
#include "orvel/command_line.hpp"
#include "reporter.hpp"

namespace orvel::check {
namespace {
namespace fs = std::filesystem;

// Error and warning keep their names; information and hint become "note", as does a severity
// outside the table.
std::string_view level_of(analysis::DiagnosticSeverity severity) {
  const SeverityNames* names = severity_names(severity);
  return names ? names->sarif : "note";
}

// A URI reference relative to the current directory: the path with every byte but the
// unreserved characters and "/" percent-encoded (so a colon cannot pass for a scheme).
std::string relative_uri(const fs::path& path) {
  std::error_code ec;
  // lexically_normal drops "." steps and resolves "..", so "./ch/../ch/a.md" becomes "ch/a.md". A
  // relative path is already relative to the current directory and stays so.
  fs::path relative = path.lexically_normal();
  if (relative.is_absolute()) {
    const fs::path here = fs::current_path(ec);
    // If the current directory cannot be read, the absolute path stays, with its leading '/' kept.
    if (!ec) relative = relative.lexically_relative(here);
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : relative.generic_string()) {
    // Taken unsigned so each byte of a multibyte character gives two hex digits: "é" (bytes C3 A9)
    // becomes "%C3%A9", and "notes, 100%: é.md" becomes "notes%2C%20100%25%3A%20%C3%A9.md".
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Closes artifactLocation but leaves physicalLocation open; the caller adds what else the location
// holds and then closes it.
void write_location(analysis::JsonWriter& w, const fs::path& path) {
  w.key("physicalLocation").begin_object().key("artifactLocation").begin_object();
  w.key("uri").value(relative_uri(path)).end_object();
}

// Results go into their own writer as files come, and the log is put together only in finish. The
// rules array comes before the results but is complete only once the last result has given its
// rule an index.
class SarifReporter final : public Reporter {
 public:
  // Opened here so each call of file() only appends objects; finish closes it.
  explicit SarifReporter(const Options& o) : options_(o) { results_.begin_array(); }

  void file(const CheckedFile& f) override {
    // Quiet leaves the results empty; the log with its tool and invocations is still written.
    if (options_.quiet) return;
    std::vector<analysis::Position> places;
    // Starts and ends go in pairs, so the start of shown[i] is at 2*i and its end at 2*i + 1, both
    // in places and in columns.
    places.reserve(2 * f.shown.size());
    for (const analysis::Diagnostic& d : f.shown) {
      places.push_back(d.range.start);
      places.push_back(d.range.end);
    }
    const std::vector<std::uint32_t> columns = character_columns(f.text, places);
    for (std::size_t i = 0; i < f.shown.size(); ++i) {
      const analysis::Diagnostic& d = f.shown[i];
      // rules is indexed in step with shown.
      const analysis::Rule rule = f.rules[i];
      results_.begin_object();
      results_.key("ruleId").value(analysis::rule_info(rule).id);
      // May add the rule to listed_, which finish lists as the driver's rules.
      results_.key("ruleIndex").value(static_cast<std::uint64_t>(rule_index(rule)));
      results_.key("level").value(level_of(d.severity));
      results_.key("message").begin_object().key("text").value(d.message).end_object();
      results_.key("locations").begin_array().begin_object();
      write_location(results_, f.path);
      results_.key("region").begin_object();
      results_.key("startLine").value(static_cast<std::uint64_t>(d.range.start.line) + 1);
      results_.key("startColumn").value(columns[2 * i]);
      results_.key("endLine").value(static_cast<std::uint64_t>(d.range.end.line) + 1);
      results_.key("endColumn").value(columns[2 * i + 1]);
      // Closes region, physicalLocation, the location, locations and the result, in that order.
      results_.end_object().end_object().end_object().end_array().end_object();
    }
  }

  // Kept until finish, where each becomes a notification of the single invocation.
  void failure(const Failure& f) override { failures_.push_back(f); }

  // The counts are not used; the log carries only the results and the failures.
  void finish(const Counts&) override {
    analysis::JsonWriter w;
    w.begin_object().key("$schema").value("https://json.schemastore.org/sarif-2.1.0.json");
    w.key("version").value("2.1.0").key("runs").begin_array().begin_object();

    w.key("tool").begin_object().key("driver").begin_object();
    w.key("name").value("orvel-check").key("version").value(cli::version());
    w.key("rules").begin_array();
    for (const analysis::Rule rule : listed_) {
      const analysis::RuleInfo& k = analysis::rule_info(rule);
      w.begin_object().key("id").value(k.id);
      w.key("shortDescription").begin_object().key("text").value(k.description).end_object();
      w.key("defaultConfiguration").begin_object();
      w.key("level").value(level_of(k.severity));
      w.end_object().end_object();
    }
    w.end_array().end_object().end_object();

    // What the run could not do: a failed invocation with one notification each.
    w.key("invocations").begin_array().begin_object();
    // A single failure, such as a missing file, marks the invocation unsuccessful.
    w.key("executionSuccessful").value(failures_.empty());
    w.key("toolExecutionNotifications").begin_array();
    for (const Failure& f : failures_) {
      w.begin_object().key("level").value("error");
      w.key("message").begin_object().key("text").value(f.reason).end_object();
      w.key("locations").begin_array().begin_object();
      write_location(w, f.path);
      w.end_object().end_object().end_array().end_object();
    }
    w.end_array().end_object().end_array();

    // Declares that columns count code points, as character_columns counts them.
    w.key("columnKind").value("unicodeCodePoints");
    results_.end_array();
    // The finished array's text is spliced in as the value of "results", after the invocations.
    w.key("results").raw(results_.str());
    w.end_object().end_array().end_object();
    // Written in one piece at the end; run checks the stream after finish, so a failed write still
    // ends with status 2.
    std::cout << w.str() << '\n';
  }

 private:
  // The index of `rule` in the rules the log lists: the five rules every run has, then the
  // others as results first use them.
  std::size_t rule_index(analysis::Rule rule) {
    // A linear search. A new rule is appended, never inserted, so indices already given to earlier
    // results stay right; with the five preset rules, the first other rule gets index 5.
    const auto at = std::find(listed_.begin(), listed_.end(), rule);
    if (at != listed_.end()) return static_cast<std::size_t>(at - listed_.begin());
    listed_.push_back(rule);
    return listed_.size() - 1;
  }

  const Options& options_;
  // Listed in every log even without results, in this order, so non-ascii is always index 1.
  std::vector<analysis::Rule> listed_{analysis::Rule::SmartPunctuation, analysis::Rule::NonAscii,
                                      analysis::Rule::SemanticLineBreaks,
                                      analysis::Rule::UndefinedCrossReference,
                                      analysis::Rule::UndefinedCitation};
  analysis::JsonWriter results_;  // the results array, written as the files come
  std::vector<Failure> failures_;
};

}  // namespace

std::unique_ptr<Reporter> make_sarif_reporter(const Options& o) {
  return std::make_unique<SarifReporter>(o);
}

}  // namespace orvel::check
