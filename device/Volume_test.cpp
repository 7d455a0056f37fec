// Volume lock and unlock, eject in both modes, the eject loop.
#include "device/DiskTestSupport_test.h"

namespace {

TEST_F(DiskTest, LockVolumeTriesFiveTimesThreeHundredMillisecondsApart) {
  AddFamilyB(1);
  CUSBDisk& d = Disk();
  EXPECT_FALSE(d.LockVolume()) << "no open volume";
  EXPECT_EQ(fake.lockCalls, 0);
  ASSERT_TRUE(d.FindDrive());

  fake.lockFailures = 4;
  EXPECT_TRUE(d.LockVolume());
  EXPECT_EQ(fake.lockCalls, 5);
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>(4, 300));

  clock.ClearSleeps();
  fake.lockCalls = 0;
  fake.lockFailures = 100;  // a file held open on the drive
  EXPECT_FALSE(d.LockVolume());
  EXPECT_EQ(fake.lockCalls, 5);
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>(5, 300));

  EXPECT_TRUE(d.UnlockVolume());
  EXPECT_EQ(fake.unlockCalls, 1);
  d.CloseDevice();
  EXPECT_FALSE(d.UnlockVolume());
}

TEST_F(DiskTest, AspiModeHasNoVolumeToLock) {
  fake.version = {4, 10, 0, kPlatformWin9x};
  CUSBDisk& d = Disk();
  EXPECT_TRUE(d.LockVolume());
  EXPECT_TRUE(d.UnlockVolume());
  EXPECT_EQ(fake.lockCalls + fake.unlockCalls, 0);
}

TEST_F(DiskTest, EjectAsksTheParentDeviceUpToThreeTimes) {
  struct Case {
    std::vector<uint32_t> vetoes;  // veto of each eject / remove request in turn
    std::vector<std::string> calls;
    size_t waits;
  } cases[] = {
      {{}, {"load", "parent", "eject", "release"}, 0},
      {{1, 0}, {"load", "parent", "eject", "remove", "release"}, 0},
      {{1, 1, 1, 1, 1, 1},
       {"load", "parent", "eject", "remove", "eject", "remove", "eject", "remove", "release"},
       3},
  };
  for (const Case& c : cases) {
    fake = CFakeChannel();
    fake.vetoes = c.vetoes;
    clock.ClearSleeps();
    AddFamilyB(1);
    CUSBDisk d;
    d.driveLetter = 'F';
    EXPECT_TRUE(d.Eject()) << "vetoed or not, the eject is reported done";
    EXPECT_EQ(fake.cmCalls, c.calls);
    EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>(c.waits, 500));
    EXPECT_EQ(fake.openHandles, 0);
  }
}

TEST_F(DiskTest, EjectFailuresBeforeTheConfigurationManager) {
  AddFamilyB(1);
  CUSBDisk& d = Disk();
  d.driveLetter = 'Q';  // no such volume
  EXPECT_FALSE(d.Eject());
  d.driveLetter = 'F';
  fake.deviceNumberOk = false;
  EXPECT_FALSE(d.Eject());
  fake.deviceNumberOk = true;
  fake.devInst = 0;
  EXPECT_FALSE(d.Eject());
  fake.devInst = 9;
  fake.cmAvailable = false;
  EXPECT_TRUE(d.Eject()) << "without the configuration manager there is nothing more to do";
  EXPECT_EQ(fake.cmCalls, (std::vector<std::string>{"load"}));
}

TEST_F(DiskTest, Windows9xEjectRemovesEveryDeviceWithTheDrivesIds) {
  fake.version = {4, 10, 0, kPlatformWin9x};
  AddFamilyB(1);
  char pattern[40];
  std::snprintf(pattern, sizeof pattern, "USB\\VID_%04X&PID_1234", USB_VENDOR_ID);
  FakeDevice disk;
  disk.values = {{"Manufacturer", "M"},
                 {"CurrentDriveLetterAssignment", "F"},
                 {"SCSITargetID", "0"},
                 {"SCSILUN", "0"}};
  disk.hardwareIds = {"USBSTOR\\Disk", std::string(pattern) + "&REV_0100"};
  FakeDevice hub;
  hub.hardwareIds = {"USB\\ROOT_HUB"};
  FakeDevice lower;
  lower.hardwareIds = {std::string(pattern), "USB\\Class_08"};
  FakeDevice caseDiffers;
  caseDiffers.hardwareIds = {"usb\\vid_" + std::string(pattern + 8)};
  fake.devices = {disk, hub, lower, caseDiffers};
  CUSBDisk& d = Disk();
  EXPECT_TRUE(d.Eject());
  EXPECT_TRUE(fake.devices[0].removed);
  EXPECT_FALSE(fake.devices[1].removed);
  EXPECT_TRUE(fake.devices[2].removed);
  EXPECT_FALSE(fake.devices[3].removed) << "the pattern is compared case-sensitively";
}

TEST_F(DiskTest, EjectUntilGoneLoopsWhileTheDriveIsFound) {
  AddFamilyB(1);
  CUSBDisk& d = Disk();
  int ejects = 0;
  fake.onEject = [&] {
    if (++ejects == 2) fake.units.clear();  // the second request takes the drive away
  };
  d.EjectUntilGone();
  EXPECT_EQ(ejects, 2);
  EXPECT_EQ(clock.Sleeps(), (std::vector<uint32_t>{1000, 1000}));
  EXPECT_EQ(fake.openHandles, 0);
}

}  // namespace
