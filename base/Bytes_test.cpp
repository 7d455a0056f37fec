#include "base/Bytes.h"

#include <gtest/gtest.h>

#include "base/Clock.h"

TEST(Bytes, RoundTripBothOrders) {
  uint8_t b[8] = {};
  bytes::Put32BE(b, 0x12345678);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[3], 0x78);
  EXPECT_EQ(bytes::Get32BE(b), 0x12345678u);
  bytes::Put32LE(b, 0x12345678);
  EXPECT_EQ(b[0], 0x78);
  EXPECT_EQ(bytes::Get32LE(b), 0x12345678u);
  bytes::Put16BE(b, 0xABCD);
  EXPECT_EQ(bytes::Get16BE(b), 0xABCD);
  EXPECT_EQ(bytes::Get16LE(b), 0xCDAB);
  bytes::Put64LE(b, 0x0102030405060708ull);
  EXPECT_EQ(bytes::Get64LE(b), 0x0102030405060708ull);
}

TEST(Clock, VirtualClockRecordsWaitsWithoutSleeping) {
  CVirtualClock clock;
  CScopedClock scope(clock);
  Clock().SleepMs(300);
  Clock().SleepMs(2000);
  EXPECT_EQ(Clock().NowMs(), 2300u);
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{300, 2000}));
}
