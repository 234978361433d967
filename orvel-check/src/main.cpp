// orvel-check: the language server's diagnostics for Markdown files on the command line.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "check.hpp"
#include "orvel/command_line.hpp"
#include "orvel/platform.hpp"
#include "orvel/project.hpp"
#include "reporter.hpp"

namespace orvel::check {
namespace {
namespace fs = std::filesystem;

// The name that starts each usage error and the version line, as in "orvel-check: unknown option
// '--bogus'".
constexpr std::string_view kProgram = "orvel-check";
// Printed whole by --help and after every usage error; the exit statuses it promises are the ones
// that run and main return.
constexpr std::string_view kUsage =
    "usage: orvel-check [options] PATH...\n"
    "       orvel-check [options]          (inside a project: the manuscript)\n"
    "\n"
    "Checks Markdown files with the analysis of orvel-lsp. A directory is searched recursively\n"
    "for *.md files, passing over hidden directories. Without a PATH, in a folder of a project\n"
    "(an orvel.toml there or above), checks the manifest's files, or every *.md file under the\n"
    "project's root when it lists none.\n"
    "\n"
    "  --format text|json|github|sarif\n"
    "                              how findings are printed (default text)\n"
    "  --min-severity error|warning|information|hint\n"
    "                              the least severity printed and counted (default hint)\n"
    "  --quiet                     print only the summary\n"
    "  --fix                       rewrite typographic punctuation as ASCII, in place\n"
    "  --stats                     count the words of prose, per file and in all\n"
    "  --help                      print this help and exit\n"
    "  --version                   print the version and exit\n"
    "\n"
    "Exit status: 0 when nothing at or above the least severity was found, 1 when something\n"
    "was, 2 after a usage error, a file or folder that could not be read, a fix that could not\n"
    "be written, or output that could not be written.\n";

// Nothing found is returned as a bare 0; these two are the other outcomes, and a failure outranks
// findings.
constexpr int kFoundStatus = 1;
constexpr int kFailedStatus = 2;

// The options, or the reason the command line cannot be followed.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& problem) {
  Options o;
  bool options_end = false;
  // Each argument is a path or an option, in any order, so "ch/a.md --quiet" and "--quiet ch/a.md"
  // parse alike; a repeated option keeps its last value.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // A lone "-" and everything after "--" count as paths, so "-- --quiet" checks a file of that
    // name.
    if (options_end || arg == "-" || !arg.starts_with("-")) {
      o.paths.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    std::optional<std::string_view> value;
    // "--format=json" is split at its first '=' into the name "--format" and the value "json"; the
    // value may itself hold further '=' signs.
    if (const std::size_t eq = arg.find('='); eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    const bool takes_value = arg == "--format" || arg == "--min-severity";
    if (takes_value && !value) {
      if (i + 1 == args.size()) {
        problem = "option " + std::string(arg) + " needs a value";
        return std::nullopt;
      }
      // The next argument is taken as the value even when it looks like an option: "--format
      // --quiet" fails as the unknown format '--quiet'.
      value = args[++i];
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
      } else if (*value == "sarif") {
        o.format = Format::Sarif;
      } else {
        problem = "unknown format '" + std::string(*value) + "' (text, json, github or sarif)";
        return std::nullopt;
      }
    } else if (arg == "--min-severity") {
      // The word must match a row of kSeverities exactly, so "Warning" is unknown.
      const std::optional<analysis::DiagnosticSeverity> severity = severity_named(*value);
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
    } else if (arg == "--stats") {
      o.stats = true;
    } else if (arg == "--help") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else {
      problem = "unknown option '" + std::string(arg) + "'";
      return std::nullopt;
    }
  }
  // --help and --version are only recorded here; main acts on them after the whole line has
  // parsed, so a bad option anywhere still gives a usage error.
  return o;
}

// Collects the files, checks each, and reports: 0 when nothing at or above the threshold was
// found, 1 when something was, 2 when a file or directory could not be read, a fix written or
// the report itself written.
int run(const Options& o, const std::optional<project::Project>& project, const fs::path& here) {
  const std::unique_ptr<Reporter> reporter = make_reporter(o);
  // The first failure to write standard output; the stream stays failed, writing nothing more.
  int output_error = 0;
  const auto check_output = [&] {
    // errno can be 0 when the stream fails without a system error; EIO then keeps output_error
    // nonzero, so the run still ends with status 2. With standard output on /dev/full, errno is
    // ENOSPC and the message reads "No space left on device".
    if (!std::cout && output_error == 0) output_error = errno != 0 ? errno : EIO;
  };
  Counts counts;
  // Only a project gives a word target, and it applies even when paths are named inside the
  // project.
  if (project) counts.word_target = project->manifest.project.word_target;
  std::vector<Failure> failures;
  // How many entries of failures have been counted and reported. check_file appends to the same
  // vector, so each call of report_failures passes on only the new ones: for example 2 from
  // collection, then index 2 alone after a file adds a third.
  std::size_t reported = 0;
  const auto report_failures = [&] {
    for (; reported < failures.size(); ++reported) {
      counts.count(failures[reported]);
      reporter->failure(failures[reported]);
      check_output();
    }
  };

  // Without a PATH the project's manuscript is used, with paths relative to here, so a run from
  // part/ prints "../ch2.md". main has already refused an empty list outside a project.
  const std::vector<fs::path> files = collect_files(
      o.paths.empty() && project ? manuscript_paths(*project, here) : o.paths, failures);
  // Failures of collection, such as a missing file or a folder that cannot be listed, are reported
  // before any file's findings.
  report_failures();
  // A bibliography that serves many chapters is read once; a fix written into it shows all the
  // same, since its file's identity changes.
  analysis::Caches caches;
  caches.bibliographies.explain_readings();
  for (const fs::path& file : files) {
    // A file that cannot be read gives no CheckedFile, only a new failure, which is reported
    // before the next file.
    const std::optional<CheckedFile> checked = check_file(file, o, counts, failures, caches);
    report_failures();
    if (checked) reporter->file(*checked);
    check_output();
  }
  // Flushing before the last check brings out a write error still held in the buffer, such as a
  // summary written to a full device, which would otherwise go unnoticed.
  reporter->finish(counts);
  std::cout.flush();
  check_output();

  // A broken output outranks findings and other failures; its message goes through report_failure
  // rather than the failed stream.
  if (output_error != 0) {
    report_failure(std::string("writing standard output: ") + std::strerror(output_error));
    return kFailedStatus;
  }
  if (!failures.empty()) return kFailedStatus;
  std::size_t found = 0;
  // by_severity counts only what reached the threshold: with --min-severity error, warnings alone
  // still give 0.
  for (const std::size_t n : counts.by_severity) found += n;
  return found > 0 ? kFoundStatus : 0;
}

}  // namespace
}  // namespace orvel::check

int main(int argc, char** argv) {
  using namespace orvel;
  // Prepared before anything is printed, usage errors included.
  platform::prepare_text_output();
  std::string problem;
  const std::optional<check::Options> options =
      check::parse_options(platform::arguments(argc, argv), problem);
  if (!options) return cli::usage_error(check::kProgram, problem, check::kUsage);
  // --help is looked at before --version, so with both only the help is printed.
  if (options->help) return cli::print_help(check::kUsage);
  if (options->version) return cli::print_version(check::kProgram);
  // Without a PATH, the project of the current directory, found as the server finds it.
  std::error_code ec;
  // If the current directory cannot be read, no project is looked for, and only named paths can be
  // checked.
  const std::filesystem::path here = std::filesystem::current_path(ec);
  std::optional<project::Project> project;
  if (!ec) project = project::Project::discover(here);
  // A project found here is passed to run even when paths are named, for its word target.
  if (options->paths.empty() && !project) {
    return cli::usage_error(check::kProgram,
                            "no PATH given, and no orvel.toml in this folder or above it: name "
                            "the files or folders to check",
                            check::kUsage);
  }
  return check::run(*options, project, here);
}
