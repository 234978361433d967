// The orvel-lsp executable: serves the Language Server Protocol on standard input and output.
// Exit status 0 after exit or end of input; 101 after an internal fault, reported on stderr.
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <csignal>

#include "process.hpp"
#include "server.hpp"

int main() {
#ifdef __GLIBC__
  // Messages are parsed on the reader thread and dropped on the serving thread. With one
  // malloc arena per thread, the memory of a large message stays resident in the reader's
  // arena where the Markdown parse cannot reuse it; one arena keeps the peak down.
  mallopt(M_ARENA_MAX, 1);
  // Every change of a large manuscript allocates and frees the same few large buffers. Kept
  // in the heap, they are reused; handed back to the system each time, every change pays for
  // faulting them in again (a third of the time of a change of a 1 MB text).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
  // A closed output must not kill the process; writes then fail and are ignored.
  std::signal(SIGPIPE, SIG_IGN);
  return orvel::lsp::run_process([] {
    orvel::lsp::FdSource in(STDIN_FILENO);
    orvel::lsp::FdSink out(STDOUT_FILENO);
    return orvel::lsp::serve(in, out);
  });
}
