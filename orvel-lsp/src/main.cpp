// The orvel-lsp executable: serves the Language Server Protocol on standard input and output.
// Exit status 0 after exit or end of input; 101 after an internal fault, reported on stderr.
// Arguments: --help and --version print and exit; --stdio (the editors' way of asking for
// this transport) is accepted; anything else is a usage error, status 2.
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <csignal>
#include <string>
#include <string_view>

#include "orvel/command_line.hpp"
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

#ifdef __GLIBC__
  // Messages are parsed on the reader thread and dropped on the serving thread. With one malloc
  // arena per thread, their memory stays in the reader's arena, where neither the analysis can
  // reuse it nor the release at idle (see serve()) hands it back: after a flood of changes the
  // server stayed 4 to 7 MiB larger than with one arena, which measured as fast. The outline
  // worker, though, may parse while a change is analysed (an outline asked for just before it,
  // or still being made after the last), and the two allocate at such a rate that with one arena
  // between them the change took 1.3 to 1.5 times as long. So two arenas: the
  // worker takes the second (it allocates before the reader starts, see serve()), the reader
  // and the serving thread share the first.
  mallopt(M_ARENA_MAX, 2);
  // Every change of a large manuscript allocates and frees the same few large buffers. Kept in
  // the heap, they are reused; handed back to the system each time, every change pays for
  // faulting them in again (measured: a 5 MB manuscript's change takes 30 ms instead of 90, and
  // a 1 MB one's with outline requests 10 ms instead of 20). The server gives its memory back
  // when it falls idle instead.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  // A closed output must not kill the process; writes then fail and are ignored.
  std::signal(SIGPIPE, SIG_IGN);
  orvel::lsp::widen_pipe(STDIN_FILENO);
  orvel::lsp::widen_pipe(STDOUT_FILENO);
  return orvel::lsp::run_process([] {
    orvel::lsp::FdSource in(STDIN_FILENO);
    orvel::lsp::FdSink out(STDOUT_FILENO);
    return orvel::lsp::serve(in, out);
  });
}
