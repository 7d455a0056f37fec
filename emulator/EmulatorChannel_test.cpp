// The emulator behind the device channel: what the drive object sees of the
// system calls (pass-through records, volume locks, eject, the 9x device
// lists, the ASPI layer and its completion).
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/Clock.h"
#include "device/AspiBlocks.h"
#include "device/ControllerIds.h"
#include "emulator/EmuTestHost.h"
#include "emulator/EmulatorChannel.h"

namespace emu {
namespace {

class ChannelTest : public ::testing::Test {
 protected:
  void Make(CreateOptions o) {
    std::string error;
    ASSERT_TRUE(CEmuDrive::Create(dir_.Str(), o, &error)) << error;
    channel_ = OpenEmulatorChannel(dir_.Str());
    ASSERT_TRUE(channel_);
  }
  void Arm(const std::string& text) {
    FaultRule r;
    std::string error;
    ASSERT_TRUE(CFaultSet::ParseRule(text, &r, &error)) << error;
    ASSERT_TRUE(CEmuDrive(dir_.Str()).AddFault(r, &error));
  }
  // An ASPI execute block as the drive object fills it.
  static void FillExec(uint8_t* srb, uint8_t adapter, uint8_t lun, const Cdb& cdb, bool in,
                       uint32_t length, EventHandle event) {
    std::memset(srb, 0, aspi::kExecSize);
    srb[aspi::kCmd] = aspi::kCmdExecScsi;
    srb[aspi::kHaId] = adapter;
    srb[aspi::kFlags] =
        uint8_t((in ? aspi::kFlagDirIn : aspi::kFlagDirOut) | aspi::kFlagEventNotify);
    srb[aspi::kLun] = lun;
    bytes::Put32LE(srb + aspi::kBufLen, length);
    srb[aspi::kCdbLen] = 10;
    bytes::Put32LE(srb + aspi::kPostProc, event);
    std::memcpy(srb + aspi::kCdbBytes, cdb.data(), 10);
  }
  CTempDir dir_;
  std::unique_ptr<IDeviceChannel> channel_;
};

// The drive object derives its first interface language from this answer:
// the language set in the drive folder, else the host's own (natively the
// locale; a Windows process passes its system's channel, see the e2e test).
TEST_F(ChannelTest, SystemLanguageIsTheFoldersElseTheHosts) {
  Make(Options(Family::B));
#ifndef _WIN32
  std::string saved[3];
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(names[i]);
    saved[i] = v ? v : "";
    unsetenv(names[i]);
  }
  const struct {
    const char *lcAll, *lang;
    uint16_t id;
  } cases[] = {
      {"de_DE.UTF-8", "en_US.UTF-8", 0x0407}, {"", "ru_RU.UTF-8", 0x0419},
      {"", "zh_TW.UTF-8", 0x0404},            {"", "zh_CN.UTF-8", 0x0804},
      {"", "pt_BR.UTF-8", 0x0416},            {"", "ja_JP.UTF-8", 0x0411},
      {"", "C", 0x0409},                      {"", "", 0x0409},
  };
  for (const auto& c : cases) {
    setenv("LC_ALL", c.lcAll, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(channel_->SystemDefaultLangId(), c.id) << c.lcAll << " " << c.lang;
  }
  setenv("LC_ALL", "de_DE.UTF-8", 1);
#endif
  std::string error;
  ASSERT_TRUE(CEmuDrive(dir_.Str()).SetLanguage(0x040C, &error)) << error;
  EXPECT_EQ(channel_->SystemDefaultLangId(), 0x040C) << "the folder's language wins";
  ASSERT_TRUE(CEmuDrive(dir_.Str()).SetLanguage(0, &error)) << error;
#ifndef _WIN32
  EXPECT_EQ(channel_->SystemDefaultLangId(), 0x0407);
  for (int i = 0; i < 3; ++i) {
    if (saved[i].empty())
      unsetenv(names[i]);
    else
      setenv(names[i], saved[i].c_str(), 1);
  }
#endif
}

TEST_F(ChannelTest, FolderWithoutADriveGivesNoChannel) {
  EXPECT_EQ(OpenEmulatorChannel(dir_.Str()), nullptr);
}

#ifdef _WIN32
// Under Wine the program is handed the folder as the Linux side names it.
TEST_F(ChannelTest, UnixPathOfTheFolderReachesTheDriveUnderWine) {
  const char* prefix = std::getenv("WINEPREFIX");
  std::string win = dir_.Str();
  if (!prefix || win.size() < 3 || (win[0] != 'C' && win[0] != 'c') || win[1] != ':')
    GTEST_SKIP() << "not under Wine with a C: temp folder";
  Make(Options(Family::C));
  std::string unix = std::string(prefix) + "/drive_c/" + win.substr(3);
  for (char& ch : unix) ch = ch == '\\' ? '/' : ch;
  auto channel = OpenEmulatorChannel(unix);
  ASSERT_TRUE(channel) << unix;
  EXPECT_EQ(channel->DriveType('G'), kDriveRemovable);
}
#endif

TEST_F(ChannelTest, PassThroughCarriesRejectionsAsStatusAndSense) {
  Make(Options(Family::B));
  EXPECT_EQ(channel_->DriveType('G'), kDriveRemovable);
  DeviceHandle h = channel_->OpenVolume('G', true);
  ASSERT_NE(h, kInvalidDeviceHandle);
  uint8_t data[512];
  ScsiRequest r;
  r.Reset();
  r.Cdb()[0] = 0xCA;
  r.SetData(true, data, 512);
  ASSERT_TRUE(channel_->ScsiPassThrough(h, r));
  EXPECT_EQ(r.ScsiStatus(), 0);
  EXPECT_EQ(bytes::Get32BE(data), MakeControllerId(FAMILY_B, VARIANT_NONE));

  r.Reset();
  r.Cdb()[0] = 0xEE;  // no such command: carried out, rejected
  ASSERT_TRUE(channel_->ScsiPassThrough(h, r));
  EXPECT_EQ(r.ScsiStatus(), kStatusCheckCondition);
  EXPECT_EQ(r.bytes[scsi::kSense + 2], 0x05);
  EXPECT_EQ(r.bytes[scsi::kSense + 12], 0x20);

  r.Reset();
  bytes::Put16LE(r.bytes + scsi::kLength, 40);  // a record of the wrong size never goes out
  r.Cdb()[0] = 0xCA;
  r.SetData(true, data, 512);
  EXPECT_FALSE(channel_->ScsiPassThrough(h, r));

  StorageDeviceNumber n;
  ASSERT_TRUE(channel_->GetDeviceNumber(h, &n));
  EXPECT_NE(channel_->FindDevInstByNumber(n.deviceNumber), 0u);
  EXPECT_EQ(channel_->FindDevInstByNumber(n.deviceNumber + 7), 0u);
  channel_->CloseVolume(h);
  r.Reset();
  EXPECT_FALSE(channel_->ScsiPassThrough(h, r)) << "closed handle";
}

TEST_F(ChannelTest, VolumeLockIsPerHandleAndEndsWithIt) {
  Make(Options(Family::B));
  DeviceHandle a = channel_->OpenVolume('G', true), b = channel_->OpenVolume('G', true);
  auto other = OpenEmulatorChannel(dir_.Str());  // another process
  DeviceHandle c = other->OpenVolume('G', true);
  ASSERT_TRUE(channel_->LockVolume(a));
  EXPECT_FALSE(channel_->LockVolume(b));
  EXPECT_FALSE(other->LockVolume(c));
  channel_->CloseVolume(a);
  EXPECT_TRUE(other->LockVolume(c));
  EXPECT_TRUE(other->UnlockVolume(c));
  EXPECT_FALSE(other->UnlockVolume(c)) << "not locked any more";
}

TEST_F(ChannelTest, EjectRemovesTheDriveUnlessVetoed) {
  Make(Options(Family::B));
  DeviceHandle h = channel_->OpenVolume('G', false);
  StorageDeviceNumber n;
  ASSERT_TRUE(channel_->GetDeviceNumber(h, &n));
  channel_->CloseVolume(h);
  uint32_t devInst = channel_->FindDevInstByNumber(n.deviceNumber), parent = 0, veto = 99;
  ASSERT_EQ(channel_->CmGetParent(devInst, &parent), 0u);
  std::string name;
  DeviceHandle locked = channel_->OpenVolume('G', true);
  ASSERT_TRUE(channel_->LockVolume(locked));
  ASSERT_EQ(channel_->CmRequestDeviceEject(parent, &veto, &name), 0u);
  EXPECT_NE(veto, 0u) << "a locked volume holds the drive";
  channel_->CloseVolume(locked);
  Arm("eject-veto");
  ASSERT_EQ(channel_->CmRequestDeviceEject(parent, &veto, &name), 0u);
  EXPECT_NE(veto, 0u);
  EXPECT_FALSE(name.empty());
  ASSERT_EQ(channel_->CmQueryAndRemoveSubTree(parent, &veto, &name), 0u);
  EXPECT_EQ(veto, 0u);
  EXPECT_EQ(channel_->DriveType('G'), 1u) << "ejected";
  EXPECT_EQ(channel_->OpenVolume('G', true), kInvalidDeviceHandle);
}

TEST_F(ChannelTest, Windows9xDeviceListsAndRemoval) {
  CreateOptions o = Options(Family::B);
  o.luns = 2;
  o.os = "98";
  Make(o);
  OsVersion v;
  EXPECT_FALSE(channel_->GetOsVersion(156, &v)) << "no extended record on Windows 98";
  ASSERT_TRUE(channel_->GetOsVersion(148, &v));
  EXPECT_EQ(v.platformId, kPlatformWin9x);
  EXPECT_EQ(v.minor, 10u);

  ASSERT_TRUE(channel_->OpenDeviceList(DeviceListKind::DiskDrives));
  std::vector<std::string> letters;
  for (uint32_t i = 0; channel_->DeviceAt(i); ++i) {
    uint8_t small[4];
    uint32_t need = 0;
    ASSERT_EQ(channel_->GetDeviceProperty(i, kPropDeviceDesc, small, sizeof small, &need),
              kErrorInsufficientBuffer);
    std::vector<uint8_t> desc(need);
    ASSERT_EQ(channel_->GetDeviceProperty(i, kPropDeviceDesc, desc.data(), need, &need), 0u);
    ASSERT_TRUE(channel_->OpenDeviceKey(i));
    std::string value;
    EXPECT_TRUE(channel_->QueryDeviceKeyValue("Manufacturer", &value));
    ASSERT_TRUE(channel_->QueryDeviceKeyValue("CurrentDriveLetterAssignment", &value));
    letters.push_back(value);
    channel_->CloseDeviceKey();
  }
  channel_->CloseDeviceList();
  EXPECT_EQ(letters, (std::vector<std::string>{"C", "G", "H"}));

  ASSERT_TRUE(channel_->OpenDeviceList(DeviceListKind::AllDevices));
  int removed = 0;
  for (uint32_t i = 0; channel_->DeviceAt(i); ++i) {
    uint8_t ids[512] = {};
    uint32_t need = 0;
    ASSERT_EQ(channel_->GetDeviceProperty(i, kPropHardwareId, ids, sizeof ids, &need), 0u);
    if (std::strncmp(reinterpret_cast<char*>(ids), "USB\\VID_3F1D&PID_7E55", 21) == 0)
      removed += channel_->RemoveDevice(i);
  }
  channel_->CloseDeviceList();
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(channel_->DriveType('G'), 1u);
}

TEST_F(ChannelTest, AspiRequestsCompleteAtOnceLateOrNever) {
  Make(Options(Family::B));
  CVirtualClock clock;
  CScopedClock scoped(clock);
  uint32_t info = channel_->AspiGetSupportInfo();
  ASSERT_EQ(aspi::SupportStatus(info), 1);
  ASSERT_EQ(aspi::AdapterCount(info), 2);
  EventHandle ev = channel_->EventCreate();
  uint8_t srb[aspi::kExecSize], data[512];

  // The drive is on adapter 1; adapter 0 has no such device.
  FillExec(srb, 0, 0, Cdb{0xCA}, true, 512, ev);
  EXPECT_NE(channel_->AspiSendCommand(srb, data, nullptr), 0u);
  EXPECT_NE(srb[aspi::kStatus], aspi::kStatusComplete);

  FillExec(srb, 1, 0, Cdb{0xCA}, true, 512, ev);
  EXPECT_EQ(channel_->AspiSendCommand(srb, data, nullptr), aspi::kStatusComplete);
  EXPECT_EQ(bytes::Get32BE(data), MakeControllerId(FAMILY_B, VARIANT_NONE));
  EXPECT_TRUE(channel_->EventWait(ev, 3000)) << "signalled inside the send";

  Arm("aspi-late");
  channel_->EventReset(ev);
  std::memset(data, 0, sizeof data);
  FillExec(srb, 1, 0, Cdb{0xCA}, true, 512, ev);
  EXPECT_EQ(channel_->AspiSendCommand(srb, data, nullptr), aspi::kStatusPending);
  EXPECT_EQ(srb[aspi::kStatus], aspi::kStatusPending);
  EXPECT_TRUE(channel_->EventWait(ev, 3000));
  EXPECT_EQ(srb[aspi::kStatus], aspi::kStatusComplete);
  EXPECT_EQ(bytes::Get32BE(data), MakeControllerId(FAMILY_B, VARIANT_NONE));

  Arm("aspi-hang");
  channel_->EventReset(ev);
  FillExec(srb, 1, 0, Cdb{0xCA}, true, 512, ev);
  EXPECT_EQ(channel_->AspiSendCommand(srb, data, nullptr), aspi::kStatusPending);
  clock.ClearSleeps();
  EXPECT_FALSE(channel_->EventWait(ev, 3000));
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{3000});
  uint8_t abort[aspi::kAbortSize] = {aspi::kCmdAbort, 0, 1};
  EXPECT_NE(channel_->AspiSendCommand(abort, nullptr, srb), 0u);
  EXPECT_NE(srb[aspi::kStatus], aspi::kStatusPending) << "the aborted request is finished";
  FillExec(srb, 1, 0, Cdb{0xCA}, true, 512, ev);
  EXPECT_EQ(channel_->AspiSendCommand(srb, data, nullptr), aspi::kStatusComplete)
      << "the next request works";
  channel_->EventClose(ev);
}

}  // namespace
}  // namespace emu
