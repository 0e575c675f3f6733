// Time allocation from the own clock.
#include <gtest/gtest.h>

#include "shell/go.h"

namespace {

// The allocation as it was before the ceiling was bounded by the clock:
// with the reserve of today, or with a fixed one-second reserve, as it was
// before short clocks got half of themselves.
TimeAllocation allocate_unbounded(double time, double increment, int moves, bool ponder, bool fixed_reserve) {
  int n = moves <= 0 || moves > 30 ? 30 : moves;
  if (increment < 0) increment = 0;
  double safe = 0.95 * time - 1.0;
  if (!fixed_reserve && safe < 0.5 * time) safe = 0.5 * time;
  if (safe < 0) safe = 0;
  double available = safe + increment * (n - 1);
  double share = available / n * (ponder ? 1.25 : 1.0);
  double budget = share < safe ? share : safe;
  double floor = budget > 0.5 * available ? budget : 0.5 * available;
  return {budget, safe < floor ? safe : floor};
}

TimeAllocation allocate_before_the_bound(double time, double increment, int moves, bool ponder) {
  return allocate_unbounded(time, increment, moves, ponder, false);
}

// What one move may take: 0.4 of the clock and one increment, and five
// budgets, but never less than the budget.
const double CLOCK_SHARE = 0.4;

double ceiling_bound(double time, double increment, double budget) {
  double bound = CLOCK_SHARE * time + (increment > 0 ? increment : 0);
  if (bound > 5 * budget) bound = 5 * budget;
  return bound > budget ? bound : budget;
}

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
      {60, 0, -1, false, 1.8667, 9.3333},        // five budgets
      {60, 0, -1, true, 2.3333, 11.6667},        // five of the larger budget
      {10, 1, -1, false, 1.25, 5},               // 0.4 of the clock and one increment
      {10, -1, 1, false, 8.5, 8.5},              // moves to go 1: the whole safe time
      {10, -0.001, -1, false, 8.5 / 30, 1.4167}, // an absent increment counts as none
      {60, 0, 40, false, 1.8667, 9.3333},        // above 30 uses 30
      {60, 0, 0, false, 1.8667, 9.3333},         // 0 uses 30
      {60, 0, 10, false, 5.6, 24},
      {60, 0, 2, true, 35, 35},
      {10, 0, 1, true, 8.5, 8.5}, // the ponder share is capped by the safe time
      {60, 0, 5, false, 11.2, 24},
      {60, 10, 30, false, 11.5333, 34},
  };
  expect_allocations(cases, sizeof(cases) / sizeof(cases[0]));
}

// Short clocks: the reserve takes at most half, so the safe time is never 0.
TEST(GoAllocateTime, ShortClockWorkedValues) {
  const AllocationCase cases[] = {
      {1, 0, -1, false, 0.016667, 0.083333},   {1, 0.01, -1, false, 0.026333, 0.131667},
      {0.5, 2, -1, false, 0.25, 0.25},         {2, 0, -1, false, 0.033333, 0.166667},
      {2.5, 0, -1, false, 0.045833, 0.229167}, {1, 0, 1, false, 0.5, 0.5}, // moves to go 1: the half clock
      {1, 0, -1, true, 0.020833, 0.104167},    {0, 1, -1, false, 0, 0},    // an empty clock still has nothing
  };
  expect_allocations(cases, sizeof(cases) / sizeof(cases[0]));
}

// Clocks where a large increment let one move that failed low take nearly
// the whole clock: the own clock and increment of a go line, the ceiling
// before, and the ceiling now.
TEST(GoAllocateTime, LargeIncrementNoLongerLetsOneMoveTakeTheClock) {
  const struct {
    double time, increment;
    double ceiling_before, ceiling;
  } cases[] = {
      {25.538, 1, 23.2611, 8.7102}, // five budgets
      {60, 1, 42.5, 14.1667},
      {10, 1, 8.5, 5}, // 0.4 of the clock and one increment
      {5, 1, 3.75, 3},
      {1, 0.01, 0.395, 0.131667},
  };
  for (const auto& c : cases) {
    TimeAllocation before = allocate_before_the_bound(c.time, c.increment, -1, false);
    TimeAllocation now = go_allocate_time(c.time, c.increment, -1, false);
    EXPECT_NEAR(before.ceiling, c.ceiling_before, 1e-4) << c.time;
    EXPECT_NEAR(now.ceiling, c.ceiling, 1e-4) << c.time;
    EXPECT_DOUBLE_EQ(now.budget, before.budget) << c.time;
    EXPECT_LE(now.ceiling, CLOCK_SHARE * c.time + c.increment + 1e-12) << c.time;
  }
}

TEST(GoAllocateTime, ClocksFromTheCrossoverOnAreAllocatedAsBefore) {
  // The two reserves meet at 1 / 0.45 s; the engine sees whole milliseconds.
  for (int ms = 2223; ms < 400000; ms += ms < 4000 ? 1 : 997) {
    for (double increment : {-1.0, 0.0, 0.01, 1.0, 30.0}) {
      for (int moves : {-1, 1, 3, 30, 41}) {
        for (bool ponder : {false, true}) {
          TimeAllocation now = go_allocate_time(ms / 1000.0, increment, moves, ponder);
          TimeAllocation before = allocate_unbounded(ms / 1000.0, increment, moves, ponder, true);
          double bound = ceiling_bound(ms / 1000.0, increment, before.budget);
          ASSERT_DOUBLE_EQ(now.budget, before.budget) << ms << " " << increment << " " << moves;
          ASSERT_DOUBLE_EQ(now.ceiling, before.ceiling < bound ? before.ceiling : bound)
              << ms << " " << increment << " " << moves;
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

// Every clock from a tenth of a second to ten minutes and every increment up
// to half a minute: the ceiling keeps to the bound, and where the ceiling of
// before was within it, or with one or two moves to go, nothing changed.
TEST(GoAllocateTime, SweepKeepsTheBoundAndChangesNothingWithinIt) {
  int changed = 0;
  for (double time = 0.1; time <= 600; time *= 1.07) {
    for (double increment = 0; increment <= 30; increment = increment < 0.01 ? 0.01 : increment * 1.5) {
      for (int moves : {-1, 1, 2, 5, 30}) {
        for (bool ponder : {false, true}) {
          TimeAllocation now = go_allocate_time(time, increment, moves, ponder);
          TimeAllocation before = allocate_before_the_bound(time, increment, moves, ponder);
          ASSERT_DOUBLE_EQ(now.budget, before.budget) << time << " " << increment << " " << moves;
          ASSERT_GE(now.ceiling, now.budget) << time << " " << increment << " " << moves;
          // Above the share and increment only where the budget itself is.
          if (now.ceiling > CLOCK_SHARE * time + increment + 1e-9) {
            ASSERT_DOUBLE_EQ(now.ceiling, now.budget) << time << " " << increment << " " << moves;
          }
          ASSERT_LE(now.ceiling, 5 * now.budget + 1e-9) << time << " " << increment << " " << moves;
          if (moves == 1 || moves == 2 || before.ceiling <= ceiling_bound(time, increment, before.budget)) {
            ASSERT_DOUBLE_EQ(now.ceiling, before.ceiling) << time << " " << increment << " " << moves;
          } else {
            changed++;
          }
        }
      }
    }
  }
  EXPECT_GT(changed, 0); // the sweep reaches the clocks the bound is for
}

} // namespace
