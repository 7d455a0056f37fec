// A zone formatted by the drive object through the emulator, exported as the
// controller shows it, is a file system an independent checker accepts, on
// every family (and under the key registers of the secure controller).
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/Clock.h"
#include "device/USBDisk.h"
#include "emulator/EmuTestHost.h"
#include "emulator/EmulatorChannel.h"

namespace emu {
namespace {

struct Case {
  const char* name;
  Family family;
  Variant variant;
  bool secure;
  int luns, lun;
};

class FormatExportTest : public ::testing::TestWithParam<Case> {};

TEST_P(FormatExportTest, FormattedPrivateZonePassesFsck) {
  if (std::system("command -v fsck.fat >/dev/null 2>&1") != 0) GTEST_SKIP() << "no fsck.fat";
  const Case& c = GetParam();
  CTempDir dir;
  CreateOptions o = Options(c.family, c.variant);
  o.secure = c.secure;
  o.luns = c.luns;
  o.sizeBytes = 32 << 20;
  o.privateBytes = 8 << 20;
  std::string error;
  ASSERT_TRUE(CEmuDrive::Create(dir.Str(), o, &error)) << error;
  CVirtualClock clock;
  CScopedClock clockScope(clock);
  auto channel = OpenEmulatorChannel(dir.Str());
  ASSERT_TRUE(channel);
  CScopedDeviceChannel channelScope(*channel);
  CEmuDrive drive(dir.Str());
  EmuState s;
  ASSERT_TRUE(drive.Snapshot(&s, &error));
  const UnitState& u = s.units[c.lun];
  {
    CUSBDisk disk;
    disk.currentLun = static_cast<uint8_t>(c.lun);
    ASSERT_TRUE(disk.FindDrive());
    if (c.secure)  // keys as a login leaves them
      for (uint16_t i = 0; i < 32; ++i) disk.WriteMemoryByte(0x8010 + i, uint8_t(7 * i + 1));
    ASSERT_TRUE(disk.ComputeGeometry(u.privateSize, "PRIVATE"));
    ASSERT_TRUE(disk.FormatAt(u.start + u.publicSize));
    disk.CloseDevice();
  }
  const std::string image = dir.Str() + "/private.img";
  ASSERT_TRUE(drive.ExportZone(c.lun, true, image, &error, true)) << error;
  EXPECT_EQ(std::system(("fsck.fat -n " + image + " >/dev/null 2>&1").c_str()), 0);
  if (c.secure) {
    // Under cleared key registers the same zone is no file system at all.
    ASSERT_TRUE(drive.Unplug(&error));
    ASSERT_TRUE(drive.Plug(&error));
    EXPECT_FALSE(drive.ExportZone(c.lun, true, image, &error, true));
  }
}

const Case kCases[] = {
    {"LegacyA", Family::A, Variant::None, false, 1, 0},
    {"VariantMSecondUnit", Family::A, Variant::M, false, 2, 1},
    {"B", Family::B, Variant::None, false, 1, 0},
    {"SecureB", Family::B, Variant::None, true, 1, 0},
    {"D", Family::D, Variant::None, false, 1, 0},
};
INSTANTIATE_TEST_SUITE_P(Families, FormatExportTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace emu
