// Time allocation from the own clock.
#include <gtest/gtest.h>

#include "shell/go.h"

namespace {

struct AllocationCase {
  double time;
  double increment;
  int moves_to_go;
  bool ponder;
  double budget;
  double ceiling;
};

TEST(GoAllocateTime, WorkedValues) {
  const AllocationCase cases[] = {
      {60, 0, -1, false, 1.8667, 28},
      {60, 0, -1, true, 2.3333, 28},
      {10, 1, -1, false, 1.25, 8.5},
      {1, 0, -1, false, 0, 0},
      {0.5, 2, -1, false, 0, 0},
      {10, -1, 1, false, 8.5, 8.5},   // moves to go 1: the whole safe time
      {10, -0.001, -1, false, 8.5 / 30, 4.25}, // an absent increment counts as none
      {60, 0, 40, false, 1.8667, 28}, // above 30 uses 30
      {60, 0, 0, false, 1.8667, 28},  // 0 uses 30
      {60, 0, 10, false, 5.6, 28},
      {60, 0, 2, true, 35, 35},
      {10, 0, 1, true, 8.5, 8.5},     // the ponder share is capped by the safe time
  };
  for (const AllocationCase& c : cases) {
    TimeAllocation allocation = go_allocate_time(c.time, c.increment, c.moves_to_go, c.ponder);
    EXPECT_NEAR(allocation.budget, c.budget, 1e-4) << c.time << " " << c.increment << " " << c.moves_to_go;
    EXPECT_NEAR(allocation.ceiling, c.ceiling, 1e-4) << c.time << " " << c.increment << " " << c.moves_to_go;
  }
}

TEST(GoAllocateTime, CeilingNeverBelowBudgetNorAboveSafeTime) {
  for (double time = 0; time < 200; time += 0.37) {
    for (double increment : {0.0, 0.1, 2.0, 30.0}) {
      for (int moves : {-1, 1, 5, 30, 99}) {
        TimeAllocation a = go_allocate_time(time, increment, moves, moves == 5);
        double safe = 0.95 * time - 1.0 > 0 ? 0.95 * time - 1.0 : 0;
        EXPECT_GE(a.budget, 0.0);
        EXPECT_LE(a.budget, a.ceiling + 1e-12);
        EXPECT_LE(a.ceiling, safe + 1e-12);
      }
    }
  }
}

} // namespace
