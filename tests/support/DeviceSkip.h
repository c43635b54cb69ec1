// A test that needs a device this machine lacks (an SDL window, an OpenGL 3.3
// context, the audio system) skips with SKIP_WITHOUT_DEVICE() << "why";. Where
// TESSARO_REQUIRE_GPU=1 is set (CI sets it), the missing device fails the test
// instead, so a run in which the drawing tests find no device cannot pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool TestDevicesRequired() {
  const char* v = std::getenv("TESSARO_REQUIRE_GPU");
  return v && std::strcmp(v, "") != 0 && std::strcmp(v, "0") != 0;
}

inline ::testing::TestPartResult::Type TestMissingDeviceResult() {
  return TestDevicesRequired() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

// Like GTEST_SKIP(): returns from the test (or its SetUp) with the message
// streamed after it.
#define SKIP_WITHOUT_DEVICE()                                                                         \
  return GTEST_MESSAGE_AT_(__FILE__, __LINE__,                                                        \
                           TestDevicesRequired() ? "TESSARO_REQUIRE_GPU is set, but the device is missing" \
                                                 : "",                                                \
                           TestMissingDeviceResult())
