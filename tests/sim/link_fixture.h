#pragma once
// Tests that drive the real link against the simulated probe: each test has a link and a loader of
// its own, closed when the test ends.
#include <gtest/gtest.h>

#include "link/link.h"
#include "testkit/link_under_test.h"

namespace tarnlink::sim {

class WithLink : public ::testing::Test, protected testing::LinkUnderTest {};

}  // namespace tarnlink::sim
