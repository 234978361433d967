// Exit statuses and fault reports.
#include "process.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace orvel::lsp {
namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "orvel-lsp: internal error: %s\n", what);
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace

int run_process(const std::function<int()>& body) {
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
    return body();
  } catch (const std::exception& e) {
    fault(e.what());
  } catch (...) {
    fault("unknown exception");
  }
}

}  // namespace orvel::lsp
