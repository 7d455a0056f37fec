// Resize and partition: the dialogs' arithmetic and the flows on emulated
// drives, checked by fsck.fat.
#include <gtest/gtest.h>


#include "zone/ZoneTestSupport_test.h"

namespace {

using namespace zonetest;

constexpr uint32_t kMiB = 2048;

TEST(ZoneDivisionTest, EditsSliderAndLimits) {
  CZoneDivision d;
  d.Init(64 * kMiB, 48 * kMiB, 64 * kMiB - kMinPublicSectors);
  EXPECT_EQ(d.FirstMiB(), 48u);
  EXPECT_EQ(d.SecondMiB(), 16u);
  EXPECT_EQ(d.TotalMiB(), 64u);
  EXPECT_EQ(d.ProgressPos(), 48 * kMiB * 128 / (54 * kMiB));
  EXPECT_EQ(d.SliderPos(), 16 * 128 / 54);

  d.MoveSlider(128);  // the top: the largest private zone
  EXPECT_EQ(d.second, 64 * kMiB - kMinPublicSectors);
  EXPECT_EQ(d.first, kMinPublicSectors);
  d.MoveSlider(0);
  EXPECT_EQ(d.second, 0u);
  EXPECT_EQ(d.first, 64 * kMiB);

  EXPECT_FALSE(d.SetSecondMiB(55));  // above the range: nothing changes
  EXPECT_EQ(d.second, 0u);
  EXPECT_TRUE(d.SetSecondMiB(54));
  EXPECT_EQ(d.first, 10 * kMiB);
  EXPECT_FALSE(d.SetFirstMiB(65));
  EXPECT_TRUE(d.SetFirstMiB(5));
  EXPECT_EQ(d.second, 59 * kMiB);
  EXPECT_FALSE(d.SetFirstMiB(0xFFFFFFFF));  // no overflow into a small value

  // Rounded to the nearest MiB.
  EXPECT_EQ(SectorsToMiB(1023), 0u);
  EXPECT_EQ(SectorsToMiB(1024), 1u);
  EXPECT_EQ(SectorsToMiB(3071), 1u);
}

class ZoneSizes : public ZoneTest {};

TEST_F(ZoneSizes, ResizeToTheMinimumAndTheLargestPrivateZone) {
  const Family families[] = {kFamilies[0], kFamilies[1], kFamilies[2], kFamilies[3], kFamilies[4]};
  for (const Family& f : families) {
    for (bool largest : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (largest ? " largest" : " minimum"));
      Create(f, 64ull << 20, 8ull << 20);
      ui_.messages.clear();
      host_.copies.clear();
      ASSERT_TRUE(CheckButtonPassword(Z(), ""));
      CZoneDivision div;
      ASSERT_TRUE(PrepareResize(Z(), &div));
      EXPECT_EQ(div.total, 64 * kMiB);
      EXPECT_EQ(div.second, 8 * kMiB);
      if (largest)
        div.MoveSlider(kShareSteps);
      else
        ASSERT_TRUE(div.SetFirstMiB(5));  // OK makes it 10 MiB
      bool ok = false;
      ASSERT_EQ(RunResize(Z(), div, &ok), DialogEnd::Ended);
      EXPECT_TRUE(ok);
      EXPECT_EQ(LastMessage(), T(zonetext::kResizeDone));
      EXPECT_EQ(host_.copies.size(), 1u);

      CZoneDivision now;
      ASSERT_TRUE(PrepareResize(Z(), &now));
      EXPECT_EQ(now.first, kMinPublicSectors);
      EXPECT_EQ(now.second, 64 * kMiB - kMinPublicSectors);
      std::string label;
      EXPECT_TRUE(FsckZone(0, false, &label));
      EXPECT_EQ(label, "MYDRIVE    ");
      ASSERT_EQ(Login(Z(), ""), LoginResult::LoggedIn);
      EXPECT_TRUE(FsckZone(0, true, &label));
      EXPECT_EQ(label, "MYDRIVE    ");
      ASSERT_TRUE(LogoutFromMenu(Z()));
    }
  }
}

TEST_F(ZoneSizes, ResizeToNoPrivateZoneFormatsOnlyThePublicOne) {
  Create(kFamilies[2], 32ull << 20, 8ull << 20);
  CZoneDivision div;
  ASSERT_TRUE(PrepareResize(Z(), &div));
  div.MoveSlider(0);
  ASSERT_EQ(RunResize(Z(), div), DialogEnd::Ended);
  EXPECT_EQ(LastMessage(), T(zonetext::kResizeDone));
  EXPECT_EQ(State().units[0].privateSize, 0u);
  EXPECT_TRUE(FsckZone(0, false));
  EXPECT_GT(State().units[0].mediaChanges, 0u);
}

TEST_F(ZoneSizes, ExitOnTheQuestionChangesNothing) {
  Create(kFamilies[2], 32ull << 20, 8ull << 20);
  CZoneDivision div;
  ASSERT_TRUE(PrepareResize(Z(), &div));
  div.MoveSlider(kShareSteps);
  ui_.answers.push_back(kIdCancel);
  EXPECT_EQ(RunResize(Z(), div), DialogEnd::Stay);
  EXPECT_EQ(State().units[0].privateSize, 8 * kMiB);
}

TEST_F(ZoneSizes, PartitionIntoTwoUnitsOneUnitAndBehindACdUnit) {
  const struct {
    const char* name;
    Family family;
    uint64_t cd, privateBytes;
    uint32_t unit0MiB;  // 0: unit 1 takes everything and becomes unit 0
  } cases[] = {
      {"B two units", kFamilies[2], 0, 0, 20},
      {"A-M two units", kFamilies[1], 0, 0, 30},
      {"B one unit", kFamilies[2], 0, 0, 0},
      {"B with CD", kFamilies[2], 4ull << 20, 0, 16},
      // Unit 1 lies where the private zone was, enciphered until the replug.
      {"B secure with a private zone", kFamilies[3], 0, 56ull << 20, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Create(c.family, 64ull << 20, c.privateBytes, 1, c.cd);
    PartitionLayout layout;
    ASSERT_TRUE(PreparePartition(Z(), &layout));
    const uint32_t available = layout.division.total;
    EXPECT_EQ(layout.cdSize, c.cd / 512);
    ASSERT_TRUE(layout.division.SetFirstMiB(c.unit0MiB));
    bool ok = false;
    ASSERT_EQ(RunPartition(Z(), layout, &ok), DialogEnd::Ended);
    EXPECT_TRUE(ok);
    EXPECT_EQ(LastMessage(), T(zonetext::kPartitionDone));

    std::string error;
    ASSERT_TRUE(Drive().Plug(&error)) << error;  // the user plugs it in again
    const emu::EmuState s = State();
    const uint32_t size0 = c.unit0MiB ? c.unit0MiB * kMiB : available;
    ASSERT_EQ(s.diskUnits, c.unit0MiB ? 2 : 1);
    EXPECT_EQ(s.units[0].publicSize, size0);
    std::string label;
    EXPECT_TRUE(FsckZone(0, false, &label));
    EXPECT_EQ(label, "LUN0       ");
    if (c.unit0MiB) {
      EXPECT_EQ(s.units[1].publicSize, available - size0);
      EXPECT_TRUE(FsckZone(1, false, &label));
      EXPECT_EQ(label, "LUN1       ");
    }
    EXPECT_EQ(s.cdSize, c.cd / 512);
  }
}

TEST_F(ZoneSizes, APartitionWhoseFormatFailedSaysSo) {
  Create(kFamilies[2], 64ull << 20, 0);
  PartitionLayout layout;
  ASSERT_TRUE(PreparePartition(Z(), &layout));
  ASSERT_TRUE(layout.division.SetFirstMiB(32));
  Fault(emu::FaultKind::Fail, 0xD8, 0, -1, 0x08);  // every hidden write
  bool ok = true;
  RunPartition(Z(), layout, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(LastMessage(), T(zonetext::kPartitionFailed));
}

}  // namespace
