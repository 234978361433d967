// The orvel-lsp executable: serves the Language Server Protocol on standard input and output.
// Exit status 0 after exit or end of input; 101 after an internal fault, reported on stderr.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "server.hpp"

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "orvel-lsp: internal error: %s\n", what);
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace

int main() {
  // A closed output must not kill the process; writes then fail and are ignored.
  std::signal(SIGPIPE, SIG_IGN);
  std::set_terminate([] {
    try {
      if (const auto e = std::current_exception()) std::rethrow_exception(e);
    } catch (const std::exception& e) {
      fault(e.what());
    } catch (...) {
    }
    fault("terminated");
  });
  try {
    return orvel::lsp::serve(STDIN_FILENO, STDOUT_FILENO);
  } catch (const std::exception& e) {
    fault(e.what());
  }
}
