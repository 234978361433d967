// orvel-check: the language server's diagnostics for Markdown files on the command line.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bibliography.hpp"
#include "diagnostics.hpp"
#include "explain.hpp"
#include "fix.hpp"
#include "json_writer.hpp"
#include "orvel/cite.hpp"
#include "orvel/command_line.hpp"
#include "orvel/file.hpp"
#include "protocol.hpp"
#include "protocol_json.hpp"
#include "report.hpp"
#include "uri.hpp"

namespace orvel::check {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view kProgram = "orvel-check";
constexpr std::string_view kUsage =
    "usage: orvel-check [options] PATH...\n"
    "\n"
    "Checks Markdown files with the analysis of orvel-lsp. A directory is searched recursively\n"
    "for *.md files, passing over hidden directories.\n"
    "\n"
    "  --format text|json|github   how findings are printed (default text)\n"
    "  --min-severity error|warning|information|hint\n"
    "                              the least severity printed and counted (default hint)\n"
    "  --quiet                     print only the summary\n"
    "  --fix                       rewrite typographic punctuation as ASCII, in place\n"
    "  --help                      print this help and exit\n"
    "  --version                   print the version and exit\n"
    "\n"
    "Exit status: 0 when nothing at or above the least severity was found, 1 when something\n"
    "was, 2 after a usage error or a file that could not be read or written.\n";

constexpr int kFoundStatus = 1;
constexpr int kFailedStatus = 2;

struct Options {
  Format format = Format::Text;
  int min_severity = kSeverityCount;  // hint: everything
  bool quiet = false;
  bool fix = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> paths;
};

// The options, or the reason the command line cannot be followed.
std::optional<Options> parse_options(int argc, char** argv, std::string& problem) {
  Options o;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (options_end || arg == "-" || !arg.starts_with("-")) {
      o.paths.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    std::optional<std::string_view> value;
    if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    const bool takes_value = arg == "--format" || arg == "--min-severity";
    if (takes_value && !value) {
      if (i + 1 == argc) {
        problem = "option " + std::string(arg) + " needs a value";
        return std::nullopt;
      }
      value = argv[++i];
    } else if (!takes_value && value) {
      problem = "option " + std::string(arg) + " takes no value";
      return std::nullopt;
    }

    if (arg == "--format") {
      if (*value == "text") {
        o.format = Format::Text;
      } else if (*value == "json") {
        o.format = Format::Json;
      } else if (*value == "github") {
        o.format = Format::Github;
      } else {
        problem = "unknown format '" + std::string(*value) + "' (text, json or github)";
        return std::nullopt;
      }
    } else if (arg == "--min-severity") {
      const std::optional<int> severity = severity_number(*value);
      if (!severity) {
        problem =
            "unknown severity '" + std::string(*value) + "' (error, warning, information or hint)";
        return std::nullopt;
      }
      o.min_severity = *severity;
    } else if (arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "--fix") {
      o.fix = true;
    } else if (arg == "--help") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else {
      problem = "unknown option '" + std::string(arg) + "'";
      return std::nullopt;
    }
  }
  if (o.paths.empty() && !o.help && !o.version) {
    problem = "no PATH given";
    return std::nullopt;
  }
  return o;
}

void report_failure(const std::string& reason) {
  std::cerr << kProgram << ": " << reason << '\n';
}

std::string os_reason(const std::error_code& ec) {
  return ec.message();
}

// The *.md files under `dir`, hidden directories passed over, links to directories not
// followed. Directories that cannot be listed are reported; `ok` is then false.
void collect_markdown(const fs::path& dir, std::vector<fs::path>& out, bool& ok) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    report_failure("cannot list " + dir.string() + ": " + os_reason(ec));
    ok = false;
    return;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    std::error_code kind_ec;
    if (it->is_directory(kind_ec) && !it->is_symlink(kind_ec)) {
      if (!name.starts_with('.')) collect_markdown(path, out, ok);
    } else if (path.extension() == ".md" && it->is_regular_file(kind_ec)) {
      out.push_back(path);
    }
  }
  if (ec) {
    report_failure("cannot list " + dir.string() + ": " + os_reason(ec));
    ok = false;
  }
}

struct Counts {
  std::size_t files = 0;
  std::size_t unreadable = 0;
  std::array<std::size_t, kSeverityCount + 1> by_severity{};  // indexed by severity number
};

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + ' ' + std::string(n == 1 ? one : many);
}

// "3 files checked, 0 errors, 2 warnings, 1 information, 4 hints": every severity down to the
// threshold, then the files that could not be read, if any.
std::string summary_line(const Counts& c, int min_severity) {
  static constexpr std::string_view kOne[] = {"error", "warning", "information", "hint"};
  static constexpr std::string_view kMany[] = {"errors", "warnings", "information", "hints"};
  std::string out = plural(c.files, "file", "files") + " checked";
  for (int s = 1; s <= min_severity; ++s)
    out += ", " + plural(c.by_severity[static_cast<std::size_t>(s)], kOne[s - 1], kMany[s - 1]);
  if (c.unreadable > 0) out += ", " + plural(c.unreadable, "file", "files") + " not read";
  return out;
}

void write_summary(lsp::JsonWriter& w, const Counts& c, int min_severity) {
  w.key("summary").begin_object();
  w.key("files").value(static_cast<std::uint64_t>(c.files));
  w.key("unreadable").value(static_cast<std::uint64_t>(c.unreadable));
  for (int s = 1; s <= min_severity; ++s) {
    w.key(*severity_word(s))
        .value(static_cast<std::uint64_t>(c.by_severity[static_cast<std::size_t>(s)]));
  }
  w.end_object();
}

void write_project(lsp::JsonWriter& w, const Explanation& e, const lsp::BibliographyTrace& t) {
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
    w.begin_object().key("manifest").value(p.manifest.string());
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

int run(const Options& o) {
  // The files, in argument order; each directory's files sorted.
  bool ok = true;
  std::vector<fs::path> files;
  for (const std::string& arg : o.paths) {
    std::error_code ec;
    if (fs::is_directory(arg, ec)) {
      std::vector<fs::path> found;
      collect_markdown(arg, found, ok);
      std::sort(found.begin(), found.end());
      // "." names the files as paths relative to it: ch/one.md, not ./ch/one.md.
      if (arg == ".") {
        for (fs::path& f : found) f = f.lexically_relative(".");
      }
      files.insert(files.end(), found.begin(), found.end());
    } else {
      files.emplace_back(arg);  // a file that cannot be read is reported when it is read
    }
  }

  const bool print_findings = !o.quiet;
  const bool to_terminal = o.format != Format::Json;
  Counts counts;
  std::set<std::string> explained;
  lsp::JsonWriter json;
  json.begin_object().key("files").begin_array();

  for (const fs::path& file : files) {
    Result<std::string> read = read_text_file(file);
    if (!read) {
      report_failure(read.error().chain());
      ok = false;
      ++counts.unreadable;
      continue;
    }
    std::string text = std::move(read).value();
    ++counts.files;

    std::size_t replacements = 0;
    if (o.fix) {
      Fixed fixed = fix_punctuation(text);
      if (fixed.replacements > 0) {
        if (const std::optional<std::string> failed = replace_file_content(file, fixed.text)) {
          report_failure(*failed);
          ok = false;
        } else {
          replacements = fixed.replacements;
          text = std::move(fixed.text);
        }
      }
      if (replacements > 0 && print_findings && to_terminal) {
        std::cout << file.string() << ": " << plural(replacements, "replacement", "replacements")
                  << '\n';
      }
    }

    // The same steps as the server's analysis of an opened document with this file's URI: the
    // URI parsed and normalised, its local path, the bibliography of that path, the analysis.
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec).lexically_normal();
    const std::string file_uri = lsp::file_path_to_uri(absolute);
    const lsp::DocumentUri parsed =
        lsp::parse_document_uri(file_uri).value_or(lsp::DocumentUri{file_uri, absolute});
    const std::string& uri = parsed.uri;
    const fs::path document = parsed.file_path.value_or(absolute);
    auto lookup = lsp::lookup_bibliography_keys(document);
    const std::vector<lsp::Diagnostic> all =
        lsp::collect_diagnostics(text, lsp::key_set(std::move(lookup.entries)));

    const Explanation explanation = explain(document, lookup.trace);
    if (to_terminal && print_findings && explained.insert(explanation.text()).second)
      std::cerr << explanation.text();

    std::vector<lsp::Diagnostic> shown;
    for (const lsp::Diagnostic& d : all) {
      const int severity = severity_of(d);
      if (severity < 1 || severity > o.min_severity) continue;
      ++counts.by_severity[static_cast<std::size_t>(severity)];
      shown.push_back(d);
    }
    if (!print_findings) continue;

    if (o.format == Format::Json) {
      json.begin_object().key("uri").value(uri).key("diagnostics");
      lsp::write_json(json, shown);
      json.key("path").value(file.string()).key("project");
      write_project(json, explanation, lookup.trace);
      if (o.fix) json.key("replacements").value(static_cast<std::uint64_t>(replacements));
      json.end_object();
      continue;
    }
    // In the order the server publishes them: punctuation, line breaks, then references.
    std::vector<lsp::Position> starts;
    starts.reserve(shown.size());
    for (const lsp::Diagnostic& d : shown) starts.push_back(d.range.start);
    const std::vector<std::uint32_t> columns = character_columns(text, starts);
    const std::string path = file.string();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      std::cout << (o.format == Format::Github ? github_line(path, shown[i], columns[i])
                                               : text_line(path, shown[i], columns[i]))
                << '\n';
    }
  }

  json.end_array();
  if (o.format == Format::Json) {
    if (o.quiet) {
      lsp::JsonWriter summary;
      summary.begin_object();
      write_summary(summary, counts, o.min_severity);
      summary.end_object();
      std::cout << summary.str() << '\n';
    } else {
      write_summary(json, counts, o.min_severity);
      json.end_object();
      std::cout << json.str() << '\n';
    }
  } else {
    std::cout << summary_line(counts, o.min_severity) << '\n';
  }
  std::cout.flush();

  if (!ok) return kFailedStatus;
  std::size_t found = 0;
  for (const std::size_t n : counts.by_severity) found += n;
  return found > 0 ? kFoundStatus : 0;
}

}  // namespace
}  // namespace orvel::check

int main(int argc, char** argv) {
  using namespace orvel;
  std::string problem;
  const std::optional<check::Options> options = check::parse_options(argc, argv, problem);
  if (!options) return cli::usage_error(check::kProgram, problem, check::kUsage);
  if (options->help) return cli::print_help(check::kUsage);
  if (options->version) return cli::print_version(check::kProgram);
  return check::run(*options);
}
