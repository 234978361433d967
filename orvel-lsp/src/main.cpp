// The orvel-lsp executable: serves the Language Server Protocol on standard input and output.
// Exit status 0 after exit or end of input; 101 after an internal fault, reported on stderr.
// Arguments: --help and --version print and exit; --stdio (the editors' way of asking for
// this transport) is accepted; anything else is a usage error, status 2.
#include <string>
#include <string_view>

#include "orvel/command_line.hpp"
#include "orvel/platform.hpp"
#include "process.hpp"
#include "server.hpp"
#include "transport.hpp"

namespace {

constexpr std::string_view kProgram = "orvel-lsp";
constexpr std::string_view kUsage =
    "usage: orvel-lsp [--stdio]\n"
    "       orvel-lsp --help | --version\n"
    "\n"
    "A language server for Markdown manuscripts. It speaks the Language Server Protocol on\n"
    "standard input and output and is started by an editor.\n"
    "\n"
    "  --stdio    serve on standard input and output (the default, and the only transport)\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  bool help = false, version = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg != "--stdio") {
      return orvel::cli::usage_error(kProgram, "unknown argument '" + std::string(arg) + "'",
                                     kUsage);
    }
  }
  if (help) return orvel::cli::print_help(kUsage);
  if (version) return orvel::cli::print_version(kProgram);

  orvel::platform::tune_allocator_for_server();
  orvel::platform::prepare_standard_streams();
  return orvel::lsp::run_process([] {
    orvel::lsp::FdSource in(orvel::platform::kStandardInput);
    orvel::lsp::FdSink out(orvel::platform::kStandardOutput);
    return orvel::lsp::serve(in, out);
  });
}
