#include "lock/LockSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
  return r | g << 8 | b << 16;
}

// Ticks until the session reports the expiry, or 0 when it did not within `limit`.
uint64_t TicksUntilExpiry(CLockSession& s, uint64_t limit) {
  for (uint64_t n = 1; n <= limit; ++n)
    if (s.Tick()) return n;
  return 0;
}

TEST(LockPeriod, TicksOfEveryListEntryAtTenTicksASecond) {
  struct {
    uint8_t lockTime;
    uint32_t hours;
  } const rows[] = {{1, 1}, {2, 2}, {3, 4}, {4, 8}, {5, 12}, {6, 24}};
  for (const auto& r : rows) EXPECT_EQ(LockPeriodTicks(r.lockTime), r.hours * 3600 * 10);
  EXPECT_EQ(LockPeriodTicks(0), kNoCountdown);
  for (uint8_t forever : {7, 8, 200, 255}) EXPECT_EQ(LockPeriodTicks(forever), kLockForever);
  EXPECT_EQ(LockTimeEntry(9), 7);
  EXPECT_EQ(LockTimeEntry(3), 3);
}

TEST(LockCountdown, ExpiresOnceOnTheLastDeliveredTick) {
  CLockSession s;
  s.Start(1);
  EXPECT_TRUE(s.Locked());
  EXPECT_EQ(TicksUntilExpiry(s, 40000), 36000u);
  EXPECT_EQ(s.TicksLeft(), 0u);
  EXPECT_EQ(TicksUntilExpiry(s, 1000), 0u);  // no second expiry

  s.Start(6, 3);  // the test setting shortens a counting period
  EXPECT_EQ(TicksUntilExpiry(s, 10), 3u);
}

TEST(LockCountdown, ForeverAndDisableNeverExpireEvenWithAShortTestSetting) {
  for (uint8_t lockTime : {0, 7, 99}) {
    CLockSession s;
    s.Start(lockTime, 3);
    EXPECT_EQ(TicksUntilExpiry(s, 2000000), 0u) << int(lockTime);
  }
}

TEST(LockCountdown, APausedLockGoesOnWhereItStood) {
  CLockSession s;
  s.Start(1, 10);
  for (int i = 0; i < 4; ++i) s.Tick();
  s.Stop();
  EXPECT_FALSE(s.Locked());
  s.Resume();
  EXPECT_TRUE(s.Locked());
  EXPECT_EQ(TicksUntilExpiry(s, 100), 6u);
}

TEST(LockColours, TheSixColoursAndWhite) {
  const uint32_t expected[] = {Rgb(255, 0, 0),    Rgb(0, 255, 0),   Rgb(255, 255, 0),
                               Rgb(0, 0, 255),    Rgb(255, 0, 255), Rgb(0, 255, 255),
                               Rgb(255, 255, 255)};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(LockTextColour(i), expected[i]) << i;
  EXPECT_EQ(LockTextColour(7), expected[0]);
}

TEST(LockScroll, RunsLeftUntilWhollyGoneThenComesBackInTheNextColour) {
  CLockSession s;
  s.Reset(50, 31);
  EXPECT_EQ(s.TextX(), 50);
  EXPECT_EQ(s.TextY(), 15);
  // 100 pixels wide: from x 50 down to -100, where its right end is at the
  // left edge, 15 steps; the next paint starts over at the right.
  int steps = 0;
  while (s.ColourIndex() == 0 && steps < 1000) {
    s.Advance(100, 50);
    ++steps;
  }
  EXPECT_EQ(steps, 16);
  EXPECT_EQ(s.TextX(), 50);
  EXPECT_EQ(s.Colour(), Rgb(0, 255, 0));
  // After white comes red again.
  for (int pass = 1; pass < 7; ++pass)
    for (int i = 0; i < 16; ++i) s.Advance(100, 50);
  EXPECT_EQ(s.ColourIndex(), 0);
}

TEST(LockScroll, EmptyAndHugeTextsKeepTheArithmeticSound) {
  CLockSession empty;
  empty.Reset(30, 10);
  for (int i = 0; i < 4; ++i) empty.Advance(0, 30);  // 30, 20, 10, 0: then over
  EXPECT_EQ(empty.TextX(), 30);
  EXPECT_EQ(empty.ColourIndex(), 1);

  CLockSession huge;  // the sum of position and width must not overflow
  huge.Reset(1920, 1080);
  huge.Advance(std::numeric_limits<int32_t>::max(), 1920);
  EXPECT_EQ(huge.TextX(), 1910);
  EXPECT_EQ(huge.ColourIndex(), 0);
}

TEST(LockScroll, ASecondLockContinuesWhereTheFirstLeftOff) {
  CLockSession s;
  s.Reset(100, 100);
  s.Start(1);
  for (int i = 0; i < 13; ++i) s.Advance(10, 100);  // one pass, then one step
  s.Stop();
  s.Start(2);
  EXPECT_EQ(s.ColourIndex(), 1);
  EXPECT_EQ(s.TextX(), 90);
}

TEST(LockScroll, AScreenSizeChangeKeepsTheTextOnTheScreen) {
  CLockSession s;
  s.Reset(1920, 1080);
  s.ScreenChanged(1024, 768);
  EXPECT_EQ(s.TextX(), 1024);
  EXPECT_EQ(s.TextY(), 384);
  s.Advance(50, 1024);
  s.ScreenChanged(1920, 1080);
  EXPECT_EQ(s.TextX(), 1014);  // a position on the screen stays
  EXPECT_EQ(s.TextY(), 540);
}

TEST(LockExits, WhatEachWayOutDoes) {
  struct {
    LockExit how;
    int keysArgument, panelCommand;
    bool deleteLockSN, endProcess;
  } const rows[] = {
      {LockExit::DriveBack, 1, ID_DRIVE_ARRIVED, false, false},
      {LockExit::Expired, 0, ID_LOCK_EXPIRED, false, false},
      {LockExit::Password, 1, 0, true, true},
  };
  for (const auto& r : rows) {
    const LockExitPlan p = PlanLockExit(r.how);
    EXPECT_EQ(p.keysSecondArgument, r.keysArgument);
    EXPECT_EQ(p.panelCommand, r.panelCommand);
    EXPECT_EQ(p.deleteLockSN, r.deleteLockSN);
    EXPECT_EQ(p.endProcess, r.endProcess);
  }
}

}  // namespace
