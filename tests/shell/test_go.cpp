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

void expect_allocations(const AllocationCase* cases, int count) {
  for (int i = 0; i < count; i++) {
    const AllocationCase& c = cases[i];
    TimeAllocation allocation = go_allocate_time(c.time, c.increment, c.moves_to_go, c.ponder);
    EXPECT_NEAR(allocation.budget, c.budget, 1e-4) << c.time << " " << c.increment << " " << c.moves_to_go;
    EXPECT_NEAR(allocation.ceiling, c.ceiling, 1e-4) << c.time << " " << c.increment << " " << c.moves_to_go;
  }
}

// Clocks long enough that the one-second reserve is less than half of them.
TEST(GoAllocateTime, WorkedValues) {
  const AllocationCase cases[] = {
      {60, 0, -1, false, 1.8667, 28},
      {60, 0, -1, true, 2.3333, 28},
      {10, 1, -1, false, 1.25, 8.5},
      {10, -1, 1, false, 8.5, 8.5},            // moves to go 1: the whole safe time
      {10, -0.001, -1, false, 8.5 / 30, 4.25}, // an absent increment counts as none
      {60, 0, 40, false, 1.8667, 28},          // above 30 uses 30
      {60, 0, 0, false, 1.8667, 28},           // 0 uses 30
      {60, 0, 10, false, 5.6, 28},
      {60, 0, 2, true, 35, 35},
      {10, 0, 1, true, 8.5, 8.5}, // the ponder share is capped by the safe time
  };
  expect_allocations(cases, sizeof(cases) / sizeof(cases[0]));
}

// Short clocks: the reserve takes at most half, so the safe time is never 0.
TEST(GoAllocateTime, ShortClockWorkedValues) {
  const AllocationCase cases[] = {
      {1, 0, -1, false, 0.016667, 0.25},     {1, 0.01, -1, false, 0.026333, 0.395},
      {0.5, 2, -1, false, 0.25, 0.25},       {2, 0, -1, false, 0.033333, 0.5},
      {2.5, 0, -1, false, 0.045833, 0.6875}, {1, 0, 1, false, 0.5, 0.5}, // moves to go 1: the half clock
      {1, 0, -1, true, 0.020833, 0.25},      {0, 1, -1, false, 0, 0},    // an empty clock still has nothing
  };
  expect_allocations(cases, sizeof(cases) / sizeof(cases[0]));
}

// The allocation with a fixed one-second reserve, as it was before short clocks
// got half of themselves.
TimeAllocation allocate_with_fixed_reserve(double time, double increment, int moves, bool ponder) {
  int n = moves <= 0 || moves > 30 ? 30 : moves;
  if (increment < 0) increment = 0;
  double safe = 0.95 * time - 1.0 > 0 ? 0.95 * time - 1.0 : 0;
  double available = safe + increment * (n - 1);
  double share = available / n * (ponder ? 1.25 : 1.0);
  double budget = share < safe ? share : safe;
  double floor = budget > 0.5 * available ? budget : 0.5 * available;
  return {budget, safe < floor ? safe : floor};
}

TEST(GoAllocateTime, ClocksFromTheCrossoverOnAreAllocatedAsBefore) {
  // The two reserves meet at 1 / 0.45 s; the engine sees whole milliseconds.
  for (int ms = 2223; ms < 400000; ms += ms < 4000 ? 1 : 997) {
    for (double increment : {-1.0, 0.0, 0.01, 1.0, 30.0}) {
      for (int moves : {-1, 1, 3, 30, 41}) {
        for (bool ponder : {false, true}) {
          TimeAllocation now = go_allocate_time(ms / 1000.0, increment, moves, ponder);
          TimeAllocation before = allocate_with_fixed_reserve(ms / 1000.0, increment, moves, ponder);
          ASSERT_DOUBLE_EQ(now.budget, before.budget) << ms << " " << increment << " " << moves;
          ASSERT_DOUBLE_EQ(now.ceiling, before.ceiling) << ms << " " << increment << " " << moves;
        }
      }
    }
  }
}

TEST(GoAllocateTime, CeilingNeverBelowBudgetNorAboveSafeTime) {
  for (double time = 0; time < 200; time += 0.37) {
    for (double increment : {0.0, 0.1, 2.0, 30.0}) {
      for (int moves : {-1, 1, 5, 30, 99}) {
        TimeAllocation a = go_allocate_time(time, increment, moves, moves == 5);
        double reserve = 0.95 * time - 1.0;
        double safe = reserve > 0.5 * time ? reserve : 0.5 * time;
        EXPECT_LE(a.budget, a.ceiling + 1e-12);
        EXPECT_LE(a.ceiling, safe + 1e-12);
        // Any time on the clock gives the search some of it.
        if (time > 0) {
          EXPECT_GT(a.budget, 0.0) << time;
        } else {
          EXPECT_EQ(a.ceiling, 0.0);
        }
      }
    }
  }
}

} // namespace
