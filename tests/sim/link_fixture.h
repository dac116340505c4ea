#pragma once
// Tests that drive the real link against the simulated probe start and end with a closed link.
#include <gtest/gtest.h>

#include "link/link.h"

namespace tarnlink::sim {

class WithLink : public ::testing::Test {
 protected:
  void SetUp() override { LinkResetForTesting(); }
  void TearDown() override { LinkClose(); }
};

}  // namespace tarnlink::sim
