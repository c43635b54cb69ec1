// A test program run with TESSARO_TEST_LOOP=checked runs its bytecode in the
// interpreter's checked loop (support/CheckedLoop.h): the back end goes in
// before every test, so that a test that connected and left a debugger of its
// own does not leave the tests after it in the prepared loop.
#include <gtest/gtest.h>

#include "support/CheckedLoop.h"

namespace {

class CheckedLoopListener final : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { CheckedLoop_Install(); }
};

const bool s_listening = [] {
  if (CheckedLoop_Requested()) ::testing::UnitTest::GetInstance()->listeners().Append(new CheckedLoopListener);
  return true;
}();

}  // namespace
