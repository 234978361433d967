// The process around the server: exit statuses and the report of internal faults.
#pragma once

#include <functional>

namespace orvel::lsp {

// Runs `body` as the whole process and returns its exit status. An exception that escapes it,
// or std::terminate from any thread, writes a report to stderr and ends the process with
// status 101 at once.
int run_process(const std::function<int()>& body);

}  // namespace orvel::lsp
