// Shared pieces of the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp_client.hpp"

namespace orvel::test {

// The built server, started for one test; ORVEL_TEST_LSP names another build (test_command).
class Server : public LspProcess {
 public:
  explicit Server(const std::string& cwd = {})
      : LspProcess(test_command(ORVEL_LSP_BINARY, "ORVEL_TEST_LSP"), cwd) {}
};

// The names of a documentSymbol result, in order.
inline std::vector<std::string> names(const Json& symbols) {
  std::vector<std::string> out;
  for (const Json& s : symbols) out.push_back(s["name"]);
  return out;
}

}  // namespace orvel::test

// Lets failures print the JSON instead of its bytes.
namespace nlohmann {
inline void PrintTo(const json& j, std::ostream* os) {
  *os << j.dump();
}
}  // namespace nlohmann
