/*
 * Runs the fatal stop in a child process and checks its exit code.
 */
#include "support/run_error.h"

#include <gtest/gtest.h>

namespace {

TEST(RunErrorDeathTest, EndsTheProcessWithTheCode) {
  EXPECT_EXIT(RunError(217), testing::ExitedWithCode(217), "");
}

}  // namespace
