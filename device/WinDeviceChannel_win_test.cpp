// The Windows channel on Wine, which has no SCSI disks: the calls answer as
// the system does, and a scan over every letter finds nothing and leaves no
// volume open.
#include <windows.h>

#include <gtest/gtest.h>

#include "device/USBDisk.h"
#include "device/WinDeviceChannel_win.h"

namespace {

TEST(WindowsChannel, SystemCallsAnswerAsTheSystemDoes) {
  std::unique_ptr<IDeviceChannel> channel = OpenWindowsChannel();
  IDeviceChannel& c = *channel;
  OsVersion v;
  ASSERT_TRUE(c.GetOsVersion(156, &v));
  EXPECT_EQ(v.platformId, kPlatformNT);
  EXPECT_GE(v.major, 5u);
  EXPECT_TRUE(c.GetOsVersion(148, &v));
  EXPECT_FALSE(c.GetOsVersion(100, &v)) << "no such record";
  EXPECT_EQ(c.DriveType('C'), kDriveFixed);
  EXPECT_EQ(c.SystemDefaultLangId(), GetSystemDefaultLangID());

  const EventHandle e = c.EventCreate();
  ASSERT_NE(e, 0u);
  EXPECT_FALSE(c.EventWait(e, 0));
  SetEvent(reinterpret_cast<HANDLE>(static_cast<intptr_t>(static_cast<int32_t>(e))));
  EXPECT_TRUE(c.EventWait(e, 0));
  c.EventReset(e);
  EXPECT_FALSE(c.EventWait(e, 0));
  c.EventClose(e);

  EXPECT_FALSE(c.AspiLoad()) << "no ASPI layer in a 64-bit process";
  EXPECT_TRUE(c.CmLoad()) << "setupapi.dll has the configuration-manager entry points";
  c.CmRelease();
}

TEST(WindowsChannel, APassThroughOnAFileSystemVolumeFailsCleanly) {
  std::unique_ptr<IDeviceChannel> channel = OpenWindowsChannel();
  const DeviceHandle h = channel->OpenVolume('C', false);
  if (h == kInvalidDeviceHandle) GTEST_SKIP() << "no volume handle for C: here";
  uint8_t data[512] = {};
  ScsiRequest r;
  r.Reset();
  r.Cdb()[0] = 0xCA;
  r.SetData(true, data, sizeof data);
  r.SetTimeout(2);
  EXPECT_FALSE(channel->ScsiPassThrough(h, r));
  channel->CloseVolume(h);
}

TEST(WindowsChannel, TheDriveObjectFindsNoDriveOfOursOnThisSystem) {
  std::unique_ptr<IDeviceChannel> channel = OpenWindowsChannel();
  CScopedDeviceChannel scope(*channel);
  CUSBDisk d;
  EXPECT_EQ(d.accessMode, AccessPassThrough);
  EXPECT_FALSE(d.FindDrive());
  EXPECT_EQ(d.driveLetter, 0);
  EXPECT_EQ(d.deviceHandle, kInvalidDeviceHandle);
  EXPECT_FALSE(d.CheckDrive(false));
}

}  // namespace
