// Writing a zone's file system and the read-back check of every sector written.
#include "device/DiskTestSupport_test.h"

namespace {

class FormatTest : public DiskTest {
 protected:
  CUSBDisk& Ready(uint32_t zoneSectors) {
    AddFamilyB(1);
    fake.units[0].publicSize = zoneSectors;
    CUSBDisk& d = Disk();
    EXPECT_TRUE(d.FindDrive());
    EXPECT_TRUE(d.ComputeGeometry(zoneSectors, "LUN0       "));
    fake.sent.clear();
    return d;
  }
  ~FormatTest() override { Disk().CloseDevice(); }
};

TEST_F(FormatTest, VisibleZoneIsWrittenAndReadBackWholeWithPauses) {
  CUSBDisk& d = Ready(20480);
  ASSERT_TRUE(d.FormatVisible());
  const uint32_t n = d.ImageSectors();
  EXPECT_EQ(std::memcmp(fake.disk[0].data(), d.mbrImage, 512), 0);
  EXPECT_EQ(std::memcmp(fake.disk[d.hiddenSectors].data(), d.bootImage, 512), 0);
  EXPECT_EQ(SentWith(0x2A).size(), (n + 15) / 16) << "one chunked write of the whole image";
  EXPECT_EQ(SentWith(0x28).size(), (n + 127) / 128) << "one chunked read of the whole image";
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{500, 500}));
}

TEST_F(FormatTest, AMismatchOnReadBackFails) {
  CUSBDisk& d = Ready(20480);
  // The medium drops the boot sector.
  fake.fail = [&](const SentCommand& c) {
    if (c.cdb[0] == 0x28) fake.disk[d.hiddenSectors].fill(0);
    return false;
  };
  EXPECT_FALSE(d.FormatVisible());
  // The same at a drive address, where the read-back is a hidden read.
  fake.fail = [&](const SentCommand& c) {
    if (c.cdb[0] == 0xD8 && c.cdb[1] == 0x07) fake.disk[1000 + d.hiddenSectors].fill(0);
    return false;
  };
  EXPECT_FALSE(d.FormatAt(1000));
  fake.fail = nullptr;

  CFormatState unset;
  static_cast<CFormatState&>(d) = unset;  // no geometry computed
  fake.sent.clear();
  EXPECT_FALSE(d.FormatVisible());
  EXPECT_FALSE(d.FormatAt(1000));
  EXPECT_TRUE(fake.sent.empty());
}

TEST_F(FormatTest, AtADriveAddressGoesThroughTheHiddenCommands) {
  CUSBDisk& d = Ready(20480);
  ASSERT_TRUE(d.FormatAt(1000));
  EXPECT_EQ(std::memcmp(fake.disk[1000].data(), d.mbrImage, 512), 0);
  EXPECT_EQ(std::memcmp(fake.disk[1000 + d.hiddenSectors].data(), d.bootImage, 512), 0);
  EXPECT_TRUE(SentWith(0x2A).empty());
  EXPECT_EQ(SentWith(0xD8, 0x07).size(), (d.ImageSectors() + 127) / 128);
  EXPECT_TRUE(clock.Sleeps().empty());
}

}  // namespace
