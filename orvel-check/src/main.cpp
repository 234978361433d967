// orvel-check: the language server's diagnostics for Markdown files on the command line.
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "orvel/command_line.hpp"
#include "reporter.hpp"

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

// Collects the files, checks each, and reports: 0 when nothing at or above the threshold was
// found, 1 when something was, 2 when a file or directory could not be read or a fix written.
int run(const Options& o) {
  bool ok = true;
  const std::vector<fs::path> files = collect_files(o.paths, ok);
  const std::unique_ptr<Reporter> reporter = make_reporter(o);
  Counts counts;
  for (const fs::path& file : files) {
    if (const std::optional<CheckedFile> checked = check_file(file, o, counts, ok))
      reporter->file(*checked);
  }
  reporter->finish(counts);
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
