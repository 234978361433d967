#include "process.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using orvel::lsp::run_process;

TEST(Process, InternalFaultsEndWithStatus101AndAReport) {
  EXPECT_EQ(run_process([] { return 0; }), 0);
  EXPECT_EXIT(
      run_process([]() -> int { throw std::runtime_error("Failed building the Runtime: x"); }),
      testing::ExitedWithCode(101), "orvel-lsp: internal error: Failed building the Runtime: x");
  EXPECT_EXIT(run_process([]() -> int { throw 7; }), testing::ExitedWithCode(101),
              "unknown exception");
  EXPECT_EXIT(run_process([]() -> int { std::terminate(); }), testing::ExitedWithCode(101),
              "terminated");
  EXPECT_EXIT(run_process([] {
                std::thread([] { throw std::logic_error("on another thread"); }).join();
                return 0;
              }),
              testing::ExitedWithCode(101), "internal error: on another thread");
}
