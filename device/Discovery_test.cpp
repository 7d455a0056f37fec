// Access mode, drive discovery in both modes, the identity check.
#include <algorithm>

#include "device/DiskTestSupport_test.h"

namespace {

struct VersionCase {
  uint32_t platform, major, minor;
  DiskAccessMode mode;
  uint8_t vista, win2000, winME;
};

class AccessModeTest : public DiskTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(AccessModeTest, VersionGivesModeAndFlags) {
  const VersionCase& c = GetParam();
  fake.version = {c.major, c.minor, 0, c.platform};
  CUSBDisk& d = Disk();
  EXPECT_EQ(d.accessMode, c.mode);
  EXPECT_EQ(d.isVista, c.vista);
  EXPECT_EQ(d.isWin2000, c.win2000);
  EXPECT_EQ(d.isWinME, c.winME);
}

INSTANTIATE_TEST_SUITE_P(Versions, AccessModeTest,
                         ::testing::Values(VersionCase{2, 5, 0, AccessPassThrough, 0, 1, 0},
                                           VersionCase{2, 5, 1, AccessPassThrough, 0, 0, 0},
                                           VersionCase{2, 6, 0, AccessPassThrough, 1, 0, 0},
                                           VersionCase{2, 10, 0, AccessPassThrough, 0, 0, 0},
                                           VersionCase{2, 4, 0, AccessNone, 0, 0, 0},
                                           VersionCase{1, 4, 0, AccessAspi, 0, 0, 0},
                                           VersionCase{1, 4, 10, AccessAspi, 0, 0, 0},
                                           VersionCase{1, 4, 90, AccessAspi, 0, 0, 1},
                                           VersionCase{1, 4, 20, AccessNone, 0, 0, 0},
                                           VersionCase{3, 5, 0, AccessNone, 0, 1, 0}));

TEST_F(DiskTest, VersionFallsBackToTheBasicRecordThenToNone) {
  fake.extendedVersionOk = false;
  EXPECT_EQ(Disk().accessMode, AccessPassThrough);
  EXPECT_EQ(fake.versionSizesAsked, (std::vector<uint32_t>{156, 148}));

  fake.versionOk = false;
  CUSBDisk none;
  EXPECT_EQ(none.accessMode, AccessNone);
  EXPECT_FALSE(none.FindDrive());
  EXPECT_TRUE(fake.opened.empty());
}

TEST_F(DiskTest, FindsAFamilyBDriveAndReadsItsIdentity) {
  AddFamilyB(1);
  fake.driveTypes['D'] = kDriveCdRom;
  fake.driveTypes['E'] = kDriveFixed;  // opens, but answers no known family
  CUSBDisk& d = Disk();
  ASSERT_TRUE(d.FindDrive());
  EXPECT_EQ(d.driveLetter, 'F');
  EXPECT_EQ(std::count(fake.opened.begin(), fake.opened.end(), 'D'), 0) << "CD-ROM opened";
  EXPECT_EQ(d.configSelector, 1);
  EXPECT_STREQ(d.serial, "SERIAL-0001");
  EXPECT_EQ(d.lunCount, 1);
  EXPECT_EQ(d.usbVid, USB_VENDOR_ID);
  EXPECT_EQ(d.usbPid, 0x1234);
  EXPECT_EQ(std::memcmp(d.config, fake.rawConfig[1].data(), 512), 0);
  EXPECT_NE(d.deviceHandle, kInvalidDeviceHandle);
  EXPECT_EQ(fake.openHandles, 1);  // the unknown letter was closed again
  d.CloseDevice();
  EXPECT_EQ(fake.openHandles, 0);
  EXPECT_EQ(d.deviceHandle, kInvalidDeviceHandle);
}

TEST_F(DiskTest, IdentityRefusals) {
  struct Case {
    const char* what;
    void (*spoil)(CFakeChannel&);
  } cases[] = {
      {"broken signature", [](CFakeChannel& f) { f.rawConfig[1][1] = 0x00; }},
      {"other vendor", [](CFakeChannel& f) { bytes::Put16LE(f.rawConfig[1].data() + 2, 0x1111); }},
      {"unknown family", [](CFakeChannel& f) { f.controllerId = 0x12340000; }},
  };
  for (const Case& c : cases) {
    fake = CFakeChannel();
    AddFamilyB(1);
    c.spoil(fake);
    CUSBDisk d;
    EXPECT_FALSE(d.FindDrive()) << c.what;
    EXPECT_EQ(d.driveLetter, 0) << c.what;
    EXPECT_EQ(fake.openHandles, 0) << c.what;
  }
}

TEST_F(DiskTest, FamilyASelectorAndVariantMSerial) {
  AddFamilyA(VARIANT_M, "MSERIAL");
  CUSBDisk& d = Disk();
  ASSERT_TRUE(d.FindDrive());
  EXPECT_EQ(d.configSelector, 16);
  EXPECT_STREQ(d.serial, "MSERIAL");
  EXPECT_EQ(SentWith(0xD4)[0].cdb[5], 16);
}

// The identify answer as the controllers send it: the family and variant
// codes decide the configuration selector and where the serial is; a code
// that is no family of ours is not our drive.
TEST_F(DiskTest, IdentifyAnswersOfEveryFamily) {
  struct Case {
    uint32_t id;
    int selector;  // -1: not ours
    size_t serialAt;
  } cases[] = {
      {0x5A100000, 16, 18}, {0x5A105702, 16, 18}, {0x5A104D01, 16, 34}, {0x5B200000, 1, 18},
      {0x5C300000, 1, 18},  {0x5D400000, 1, 18},  {0x5E500000, -1, 18}, {0x00000000, -1, 18},
  };
  for (const Case& c : cases) {
    fake.units.clear();
    fake.rawConfig.clear();
    fake.controllerId = c.id;
    FakeUnit u;
    u.letter = 'F';
    u.publicSize = 1000;
    fake.units.push_back(u);
    for (int selector : {1, 16})
      fake.rawConfig[selector] = CFakeChannel::MakeConfig(0x3F1D, "NOT-HERE", 60);
    if (c.selector > 0)
      fake.rawConfig[c.selector] = CFakeChannel::MakeConfig(0x3F1D, "ID-SERIAL", c.serialAt);
    fake.sent.clear();
    CUSBDisk d;
    EXPECT_EQ(d.FindDrive(), c.selector > 0) << std::hex << c.id;
    ASSERT_FALSE(fake.sent.empty());
    const std::array<uint8_t, 10> identify{0xCA};
    EXPECT_EQ(fake.sent[0].cdb, identify);
    EXPECT_EQ(fake.sent[0].length, 512u);
    if (c.selector < 0) continue;
    EXPECT_EQ(d.controllerId, c.id);
    EXPECT_EQ(d.configSelector, c.selector) << std::hex << c.id;
    EXPECT_STREQ(d.serial, "ID-SERIAL") << std::hex << c.id;
    d.CloseDevice();
  }
}

TEST_F(DiskTest, LockSerialRuleWhileALockIsActive) {
  AddFamilyB(1, false, "SERIAL-0001");
  CUSBDisk& d = Disk();
  d.lockActive = 1;

  lockStore.present = true;
  lockStore.value = "SERIAL-9999";
  EXPECT_FALSE(d.FindDrive()) << "another drive ends the lock";
  EXPECT_TRUE(lockStore.present);

  lockStore.value = std::string("SERIAL-0001") + std::string(14, '\0');
  lockStore.unreadable = true;
  EXPECT_FALSE(d.FindDrive()) << "a value that cannot be read lets no drive through";
  EXPECT_TRUE(lockStore.present);
  lockStore.unreadable = false;
  EXPECT_TRUE(d.FindDrive());
  EXPECT_FALSE(lockStore.present) << "the value is deleted once its drive is back";
  d.CloseDevice();

  EXPECT_TRUE(d.FindDrive()) << "no value: any drive of ours counts";
  d.CloseDevice();

  lockStore.present = true;
  lockStore.value = "SERIAL-9999";
  d.lockActive = 0;
  EXPECT_TRUE(d.FindDrive()) << "no lock active: the value is not looked at";
  EXPECT_TRUE(lockStore.present);
}

// Two disk units on F and G. Unit 0's zones are 1000 and 500 sectors; the
// first letter's capacity decides whether it is unit 0.
TEST_F(DiskTest, TwoUnitOrder) {
  struct Case {
    uint32_t firstLetterSectors;
    uint8_t currentLun;
    char expected;
  } cases[] = {
      {1000, 0, 'F'}, {500, 0, 'F'}, {777, 0, 'G'}, {1000, 1, 'G'}, {777, 1, 'F'},
  };
  for (const Case& c : cases) {
    fake = CFakeChannel();
    AddFamilyB(2);
    fake.units[0].publicSize = c.firstLetterSectors;
    fake.units[0].privateSize = 0;
    CUSBDisk d;
    d.currentLun = c.currentLun;
    ASSERT_TRUE(d.FindDrive());
    EXPECT_EQ(d.driveLetter, c.expected) << c.firstLetterSectors << " lun " << int{c.currentLun};
    EXPECT_EQ(d.secondDriveLetter, c.expected == 'F' ? 'G' : 'F');
    EXPECT_EQ(fake.openHandles, 1);
    EXPECT_EQ(d.lunCount, 2);
    d.CloseDevice();
  }
}

TEST_F(DiskTest, CdUnitIsNotCountedAndAMissingSecondLetterIsNotFound) {
  AddFamilyB(3, true);  // two disk units and a CD unit
  CUSBDisk& d = Disk();
  ASSERT_TRUE(d.FindDrive());
  EXPECT_EQ(d.lunCount, 2);
  d.CloseDevice();

  fake.units.pop_back();  // only the letter of unit 0 is present
  EXPECT_FALSE(d.FindDrive());
  EXPECT_EQ(d.driveLetter, 0);
  EXPECT_EQ(fake.openHandles, 0);
}

TEST_F(DiskTest, CheckDriveReportsChangesOnly) {
  AddFamilyB(1);
  CUSBDisk& d = Disk();
  EXPECT_FALSE(d.CheckDrive(true)) << "present and was present";
  EXPECT_EQ(fake.openHandles, 0);
  EXPECT_EQ(d.deviceHandle, kInvalidDeviceHandle);
  EXPECT_TRUE(d.CheckDrive(false)) << "present, was absent";
  EXPECT_EQ(d.driveLetter, 'F');

  fake.units.clear();
  EXPECT_TRUE(d.CheckDrive(true)) << "gone";
  EXPECT_EQ(d.driveLetter, 0);
  EXPECT_FALSE(d.CheckDrive(false));
}

// Windows 9x: the ASPI path and the disk-device records.
class AspiDiscoveryTest : public DiskTest {
 protected:
  AspiDiscoveryTest() { fake.version = {4, 10, 0, kPlatformWin9x}; }

  FakeDevice Record(char letter, char target, char lun) {
    FakeDevice dev;
    dev.values = {{"Manufacturer", "Maker"},
                  {"CurrentDriveLetterAssignment", std::string(1, letter)},
                  {"SCSITargetID", std::string(1, target)},
                  {"SCSILUN", std::string(1, lun)}};
    return dev;
  }
};

TEST_F(AspiDiscoveryTest, FindsTheDriveThroughItsDeviceRecord) {
  AddFamilyB(1);
  FakeDevice noKey = Record('E', '0', '0');
  noKey.keyOpens = false;
  FakeDevice badDesc = Record('E', '0', '0');
  badDesc.descError = kErrorInvalidData;
  fake.devices = {noKey, badDesc, Record('F', '1', '0')};
  CUSBDisk& d = Disk();
  ASSERT_EQ(d.accessMode, AccessAspi);
  ASSERT_TRUE(d.FindDrive());
  EXPECT_EQ(d.driveLetter, 'F');
  EXPECT_EQ(d.aspiTarget, 1);
  EXPECT_EQ(d.aspiLun, 0);
  EXPECT_TRUE(fake.opened.empty()) << "no volume is opened on Windows 9x";
}

TEST_F(AspiDiscoveryTest, NothingIsFoundWhenTheLayerDoesNotReportCompletion) {
  AddFamilyB(1);
  fake.devices = {Record('F', '1', '0')};
  fake.aspiSupport = 0x0401;
  CUSBDisk& d = Disk();
  d.driveLetter = 'K';
  EXPECT_FALSE(d.FindDrive());
  EXPECT_EQ(fake.aspiSends, 0);
  EXPECT_EQ(d.driveLetter, 'K') << "the letter is kept when the layer reports no support";
}

TEST_F(AspiDiscoveryTest, AnUnexpectedPropertyErrorEndsTheSearch) {
  AddFamilyB(1);
  FakeDevice broken = Record('E', '0', '0');
  broken.descError = 5;
  // A property that asks for a bigger buffer every time it is asked.
  FakeDevice growing = Record('E', '0', '0');
  growing.growing = true;
  for (const FakeDevice& bad : {broken, growing}) {
    // A disk ahead of it that does not answer leaves its letter behind first.
    fake.devices = {Record('H', '0', '5'), bad, Record('F', '1', '0')};
    fake.fail = [](const SentCommand& c) { return c.lun == 5; };
    EXPECT_FALSE(Disk().FindDrive()) << (bad.growing ? "growing" : "error 5");
    EXPECT_EQ(Disk().driveLetter, 0);
  }
  // The same property in the eject's search for the drive's hardware ids.
  fake.fail = nullptr;
  fake.devices = {Record('F', '1', '0'), growing};
  EXPECT_FALSE(Disk().Eject());
}

TEST_F(AspiDiscoveryTest, TwoUnitsTheRecordSeenFirstIsUnitZero) {
  for (uint8_t lun : {0, 1}) {
    fake = CFakeChannel();
    fake.version = {4, 10, 0, kPlatformWin9x};
    AddFamilyB(2);
    fake.devices = {Record('F', '1', '0'), Record('G', '1', '1')};
    CUSBDisk d;
    d.currentLun = lun;
    ASSERT_TRUE(d.FindDrive());
    EXPECT_EQ(d.driveLetter, lun == 0 ? 'F' : 'G');
    EXPECT_EQ(d.aspiLun, lun);
  }
}

}  // namespace
