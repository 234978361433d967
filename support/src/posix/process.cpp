// The process on POSIX systems: its standard streams for a protocol, and the memory allocator.
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <csignal>

#include "orvel/platform.hpp"

namespace orvel::platform {
namespace {

// Where `fd` is a pipe, widens it as far as an unprivileged process may (1 MiB by default), so
// that a large manuscript's text and its diagnostics each cross in one go rather than 64 KiB at
// a time, with both processes waking for every piece. Anything else is left as it is.
void widen_pipe(int fd) {
#ifdef F_SETPIPE_SZ
  (void)::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
#else
  (void)fd;
#endif
}

}  // namespace

void prepare_standard_streams() {
  // A closed output must not kill the process; writes then fail and are ignored.
  std::signal(SIGPIPE, SIG_IGN);
  widen_pipe(kStandardInput);
  widen_pipe(kStandardOutput);
}

void tune_allocator_for_server() {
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
}

void release_free_memory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace orvel::platform
