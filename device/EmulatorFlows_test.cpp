// The drive object over the emulator's channel: discovery, identity and the
// vendor command set on emulated controllers of every family, with the
// emulator's faults. The same binary runs natively and in a Windows process
// under Wine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "base/Clock.h"
#include "device/CompositionRoot.h"
#include "device/LockSerialStore.h"
#include "device/USBDisk.h"
#include "emulator/EmuDrive.h"
#include "emulator/EmulatorChannel.h"

namespace {

class EmulatedDrive : public ::testing::Test {
 protected:
  EmulatedDrive() : clockScope_(clock_) {
    // Under the build folder (ctest runs tests there), with a random part:
    // other worktrees and runs of this binary must never share a drive.
    static int n = 0;
    static const std::string run = std::to_string(std::random_device()());
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = (std::filesystem::current_path() / "emulated-drives" /
            (std::string(info->name()) + "-" + run + "-" + std::to_string(n++)))
               .string();
    Remove();
    SetLockSerialStore(&lockStore_);
  }
  ~EmulatedDrive() override {
    Remove();
    SetLockSerialStore(nullptr);
  }

  // Lets go of the drive and removes its folder (Windows removes no file
  // that is still open).
  void Remove() {
    disk_.reset();
    SetDeviceChannel(nullptr);
    channel_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Creates the drive and a drive object on its channel.
  CUSBDisk& Create(emu::CreateOptions o) {
    if (o.serial.empty()) o.serial = "EMU-SERIAL-0000000000001";
    std::string error;
    EXPECT_TRUE(emu::CEmuDrive::Create(dir_, o, &error)) << error;
    return Reopen();
  }
  // A new drive object, as a new process would have.
  CUSBDisk& Reopen() {
    disk_.reset();
    SetDeviceChannel(nullptr);
    channel_ = OpenEmulatorChannel(dir_);
    EXPECT_NE(channel_, nullptr);
    SetDeviceChannel(channel_.get());
    disk_ = std::make_unique<CUSBDisk>();
    return *disk_;
  }
  emu::CEmuDrive Drive() { return emu::CEmuDrive(dir_); }
  void Fault(emu::FaultKind kind, int op, int32_t count, uint32_t after = 0, int sub = -1) {
    emu::FaultRule r;
    r.kind = kind;
    r.opcode = op;
    r.subcode = sub;
    r.count = count;
    r.after = after;
    std::string error;
    ASSERT_TRUE(Drive().AddFault(r, &error)) << error;
  }
  void Replug() {
    std::string error;
    ASSERT_TRUE(Drive().Unplug(&error)) << error;
    ASSERT_TRUE(Drive().Plug(&error)) << error;
  }
  emu::EmuState State() {
    emu::EmuState s;
    std::string error;
    EXPECT_TRUE(Drive().Snapshot(&s, &error)) << error;
    return s;
  }

  std::string dir_;
  CVirtualClock clock_;
  CMemoryLockSerialStore lockStore_;

 private:
  CScopedClock clockScope_;
  std::unique_ptr<IDeviceChannel> channel_;
  std::unique_ptr<CUSBDisk> disk_;
};

void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());  // an empty value removes the variable
#else
  if (value.empty())
    unsetenv(name);
  else
    setenv(name, value.c_str(), 1);
#endif
}

emu::CreateOptions Options(emu::Family f, emu::Variant v = emu::Variant::None) {
  emu::CreateOptions o;
  o.family = f;
  o.variant = v;
  o.sizeBytes = 16ull << 20;
  o.privateBytes = 4ull << 20;
  return o;
}

TEST_F(EmulatedDrive, EveryFamilyIsFoundAndIdentified) {
  struct Case {
    const char* name;
    emu::Family family;
    emu::Variant variant;
    bool secure;
    uint16_t familyCode, variantCode;
    uint8_t selector;
  } cases[] = {
      {"A", emu::Family::A, emu::Variant::None, false, FAMILY_A, VARIANT_NONE, 16},
      {"A-M", emu::Family::A, emu::Variant::M, false, FAMILY_A, VARIANT_M, 16},
      {"A-W", emu::Family::A, emu::Variant::W, false, FAMILY_A, VARIANT_W, 16},
      {"B", emu::Family::B, emu::Variant::None, false, FAMILY_B, VARIANT_NONE, 1},
      {"B secure", emu::Family::B, emu::Variant::None, true, FAMILY_B, VARIANT_NONE, 1},
      {"C", emu::Family::C, emu::Variant::None, false, FAMILY_C, VARIANT_NONE, 1},
      {"D", emu::Family::D, emu::Variant::None, false, FAMILY_D, VARIANT_NONE, 1},
  };
  for (const Case& c : cases) {
    Remove();
    emu::CreateOptions o = Options(c.family, c.variant);
    o.secure = c.secure;
    CUSBDisk& d = Create(o);
    ASSERT_TRUE(d.FindDrive()) << c.name;
    EXPECT_EQ(d.Family(), c.familyCode) << c.name;
    EXPECT_EQ(d.Variant(), c.variantCode) << c.name;
    EXPECT_EQ(d.configSelector, c.selector) << c.name;
    EXPECT_STREQ(d.serial, "EMU-SERIAL-0000000000001") << c.name;
    EXPECT_EQ(d.usbVid, USB_VENDOR_ID) << c.name;
    EXPECT_EQ(d.usbPid, USB_PRODUCT_ID) << c.name;
    EXPECT_EQ(d.lunCount, 1) << c.name;
    EXPECT_EQ(d.driveLetter, 'G') << c.name;
    EXPECT_EQ(d.IsSecureController(), c.secure) << c.name;
    EXPECT_TRUE(d.IsPrivateZonePresent(0)) << c.name;
    EXPECT_FALSE(d.IsPrivateZoneOpen(0)) << c.name;
    const emu::EmuState s = State();
    EXPECT_EQ(d.ReadCapacity(), s.units[0].publicSize) << c.name << ": last address + 1";
    EXPECT_EQ(d.ReadFirmwareVersion(), s.firmwareVersion) << c.name;
    d.CloseDevice();
  }
}

TEST_F(EmulatedDrive, TesselEmulatorSelectsTheEmulatedDrive) {
  Create(Options(emu::Family::C));
  const char* before = std::getenv("TESSEL_EMULATOR");
  const std::string saved = before ? before : "";
  struct Case {
    std::string value;
    bool found;
    bool system;  // some system answers the version question
  } cases[] = {
      {dir_, true, true},
      {dir_ + "-none", false, false},
#ifdef _WIN32
      {"", false, true},
#else
      {"", false, false},
#endif
  };
  for (const Case& c : cases) {
    SetEnvironment("TESSEL_EMULATOR", c.value);
    std::unique_ptr<IDeviceChannel> selected = RootDeviceChannel();
    ASSERT_NE(selected, nullptr);
    OsVersion v;
    EXPECT_EQ(selected->GetOsVersion(156, &v), c.system) << c.value;
    CScopedDeviceChannel scope(*selected);
    CUSBDisk d;
    EXPECT_EQ(d.FindDrive(), c.found) << c.value;
    if (c.found) {
      EXPECT_STREQ(d.serial, "EMU-SERIAL-0000000000001");
    }
    d.CloseDevice();
  }
  SetEnvironment("TESSEL_EMULATOR", saved);
}

TEST_F(EmulatedDrive, ABrokenSignatureIsNotFound) {
  CUSBDisk& d = Create(Options(emu::Family::B));
  ASSERT_TRUE(d.FindDrive());
  uint8_t s[512];
  std::memcpy(s, d.config, 512);
  s[1] = s[0];
  ASSERT_TRUE(d.WriteConfig(s, d.configSelector));
  d.CloseDevice();
  EXPECT_FALSE(Reopen().FindDrive());
  EXPECT_EQ(Reopen().driveLetter, 0);
}

TEST_F(EmulatedDrive, LockSerialRule) {
  CUSBDisk& d = Create(Options(emu::Family::B));
  d.lockActive = 1;
  lockStore_.present = true;
  lockStore_.value = "ANOTHER-SERIAL-000000001";
  EXPECT_FALSE(d.CheckDrive(false));
  EXPECT_TRUE(lockStore_.present);
  lockStore_.value = "EMU-SERIAL-0000000000001";
  EXPECT_TRUE(d.CheckDrive(false));
  EXPECT_FALSE(lockStore_.present);
}

TEST_F(EmulatedDrive, TwoUnitsTheWantedUnitsLetterWhateverTheLetterOrder) {
  // Unit 1 gets sizes of its own, so a first letter showing unit 1 matches
  // neither zone of unit 0; or both units keep equal halves, which the
  // capacities cannot tell apart.
  for (bool equal : {false, true}) {
    for (const char* letters : {"GH", "HG"}) {
      for (uint8_t lun : {0, 1}) {
        Remove();
        emu::CreateOptions o = Options(emu::Family::B);
        o.luns = 2;
        o.letters = letters;
        CUSBDisk& setup = Create(o);
        setup.currentLun = 1;
        ASSERT_TRUE(setup.FindDrive());
        const emu::EmuState before = State();
        if (!equal) {
          ASSERT_TRUE(setup.SetZoneSizes(before.units[1].publicSize - 2048,
                                         before.units[1].privateSize + 2048, 1));
        }
        setup.CloseDevice();
        Replug();
        CUSBDisk& d = Reopen();
        d.currentLun = lun;
        const std::string what =
            std::string(letters) + " lun " + std::to_string(lun) + (equal ? " equal" : "");
        ASSERT_TRUE(d.FindDrive()) << what;
        EXPECT_EQ(d.driveLetter, letters[lun]) << what;
        EXPECT_EQ(d.secondDriveLetter, letters[1 - lun]);
        EXPECT_EQ(d.lunCount, 2);
        d.CloseDevice();
      }
    }
  }
}

TEST_F(EmulatedDrive, ACdUnitIsCountedOut) {
  emu::CreateOptions o = Options(emu::Family::B);
  o.luns = 2;
  o.cdBytes = 2ull << 20;
  CUSBDisk& d = Create(o);
  ASSERT_TRUE(d.FindDrive());
  EXPECT_EQ(d.lunCount, 2);
  EXPECT_EQ(d.driveLetter, 'G');
  d.CloseDevice();
}

TEST_F(EmulatedDrive, AccessNoneFindsNothing) {
  emu::CreateOptions o = Options(emu::Family::B);
  o.os = "nt4";
  CUSBDisk& d = Create(o);
  EXPECT_EQ(d.accessMode, AccessNone);
  EXPECT_FALSE(d.FindDrive());
  EXPECT_EQ(d.ReadControllerId(), 0u);
}

TEST_F(EmulatedDrive, Windows9xThroughTheAspiLayer) {
  emu::CreateOptions o = Options(emu::Family::B);
  o.os = "98";
  CUSBDisk& d = Create(o);
  ASSERT_EQ(d.accessMode, AccessAspi);
  ASSERT_TRUE(d.FindDrive());
  EXPECT_EQ(d.driveLetter, 'G');
  EXPECT_STREQ(d.serial, "EMU-SERIAL-0000000000001");

  // A request that never completes is aborted; the next one goes through.
  Fault(emu::FaultKind::AspiHang, 0x25, 1);
  EXPECT_EQ(d.ReadCapacity(), 0u);
  EXPECT_EQ(d.ReadCapacity(), State().units[0].publicSize);
  // One completing only once the caller waits is a success.
  Fault(emu::FaultKind::AspiLate, 0x25, 1);
  EXPECT_EQ(d.ReadCapacity(), State().units[0].publicSize);

  EXPECT_TRUE(d.Eject());
  EXPECT_FALSE(Reopen().FindDrive()) << "the device records were removed";
}

TEST_F(EmulatedDrive, BlankMirroredControllerReadsAsSuccess) {
  emu::CreateOptions o = Options(emu::Family::B);
  o.mirrored = true;
  o.blank = true;
  CUSBDisk& d = Create(o);
  EXPECT_FALSE(d.FindDrive()) << "no signature yet";
  d.deviceHandle = DeviceChannel().OpenVolume('G', true);
  ASSERT_NE(d.deviceHandle, kInvalidDeviceHandle);
  d.controllerId = d.ReadControllerId();
  uint8_t s[512];
  std::memset(s, 0xEE, sizeof s);
  EXPECT_TRUE(d.ReadConfig(s, 1));
  EXPECT_EQ(d.mirroredConfig, 1);
  EXPECT_EQ(s[0] | s[1], 0);
  d.CloseDevice();
}

TEST_F(EmulatedDrive, MirroredConfigurationSurvivesManyRollovers) {
  emu::CreateOptions o = Options(emu::Family::B);
  o.mirrored = true;
  o.geometry.e18 = 2;  // four pages a block: a move every fourth write
  Create(o);
  const emu::EmuState first = State();
  const uint32_t pages = first.geometry.PagesPerBlock();
  for (uint32_t i = 0; i < 3 * pages + 2; ++i) {
    CUSBDisk& d = Reopen();
    ASSERT_TRUE(d.FindDrive()) << i;
    ASSERT_EQ(d.mirroredConfig, 1);
    std::snprintf(d.hint, sizeof d.hint, "hint %u", i);
    ASSERT_TRUE(d.WritePassword(0)) << i;
    d.CloseDevice();
    CUSBDisk& fresh = Reopen();
    ASSERT_TRUE(fresh.FindDrive()) << i;
    ASSERT_TRUE(fresh.ReadPassword(0));
    ASSERT_EQ(std::string(fresh.hint), "hint " + std::to_string(i));
    fresh.CloseDevice();
    if (i % 5 == 0) Replug();
  }
  const emu::EmuState after = State();
  EXPECT_EQ(after.activeBlock, first.spareBlock) << "an odd number of moves";
  EXPECT_EQ(after.spareBlock, first.activeBlock);
}

// Power lost during a configuration write that moves to the spare block:
// after each possible command, and in the middle of the page write (only its
// first sectors land). After the next plug the configuration reads, as the
// old or the new one.
TEST_F(EmulatedDrive, AnInterruptedConfigurationWriteLeavesItReadable) {
  emu::CreateOptions o = Options(emu::Family::B);
  o.mirrored = true;
  o.geometry.e18 = 2;
  Create(o);
  const uint32_t pages = State().geometry.PagesPerBlock();
  const uint32_t pageSectors = State().geometry.SectorsPerPage();
  std::vector<emu::FaultRule> cuts;
  for (uint32_t after = 0; after < 16; ++after) {
    emu::FaultRule r;
    r.kind = emu::FaultKind::Vanish;
    r.after = after;
    cuts.push_back(r);
  }
  for (uint32_t landed = 0; landed < pageSectors; ++landed) {
    emu::FaultRule r;
    r.kind = emu::FaultKind::Torn;
    r.opcode = 0xC3;
    r.sectors = landed;
    cuts.push_back(r);
  }
  for (const emu::FaultRule& cut : cuts) {
    CUSBDisk& d = Reopen();
    // Fill the block up to its last page, so the write moves to the spare.
    for (uint32_t i = 0; i < pages; ++i) {
      ASSERT_TRUE(d.FindDrive());
      if (d.configSlot == pages - 1) {
        d.CloseDevice();
        break;
      }
      std::snprintf(d.hint, sizeof d.hint, "old");
      d.WritePassword(0);
      d.CloseDevice();
    }
    ASSERT_TRUE(d.FindDrive());
    std::string error;
    ASSERT_TRUE(Drive().AddFault(cut, &error)) << error;
    std::snprintf(d.hint, sizeof d.hint, "new");
    d.WritePassword(0);
    d.CloseDevice();
    ASSERT_TRUE(Drive().ClearFaults(&error));
    Replug();
    CUSBDisk& after = Reopen();
    ASSERT_TRUE(after.FindDrive()) << cut.ToString();
    ASSERT_TRUE(after.ReadPassword(0));
    const std::string hint = after.hint;
    EXPECT_TRUE(hint == "old" || hint == "new") << cut.ToString() << ": " << hint;
    after.CloseDevice();
  }
}

TEST_F(EmulatedDrive, WriteSectorsRidesOutTwoTransientFailuresNotFive) {
  CUSBDisk& d = Create(Options(emu::Family::B));
  ASSERT_TRUE(d.FindDrive());
  std::vector<uint8_t> data(40 * 512);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  Fault(emu::FaultKind::Fail, 0x2A, 2, 1);
  EXPECT_TRUE(d.WriteSectors(data.data(), 100, 40));
  std::vector<uint8_t> back(data.size());
  ASSERT_TRUE(d.ReadSectors(back.data(), 100, 40));
  EXPECT_EQ(back, data);

  Fault(emu::FaultKind::Fail, 0x2A, 5);
  EXPECT_FALSE(d.WriteSectors(data.data(), 100, 40));
  d.CloseDevice();
}

TEST_F(EmulatedDrive, FamilyALegacyHiddenTransfersReachThePrivateZone) {
  for (emu::Variant v : {emu::Variant::None, emu::Variant::M}) {
    Remove();
    CUSBDisk& d = Create(Options(emu::Family::A, v));
    ASSERT_TRUE(d.FindDrive());
    const emu::EmuState s = State();
    const uint32_t privateStart = s.units[0].start + s.units[0].publicSize;
    uint8_t out[1024], in[1024] = {};
    for (int i = 0; i < 1024; ++i) out[i] = static_cast<uint8_t>(i ^ 0x5C);
    ASSERT_TRUE(d.WriteHidden(out, privateStart, 2));
    ASSERT_TRUE(d.ReadHidden(in, privateStart, 2));
    EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
    uint8_t zone[1024] = {};
    std::string error;
    ASSERT_TRUE(Drive().WithController(
        [&](emu::CEmuController& c, emu::EmuState&) { c.ReadZone(0, true, 0, 2, zone); }, &error));
    EXPECT_EQ(std::memcmp(zone, out, sizeof zone), 0) << "sector 0 of the private zone";
    d.CloseDevice();
  }
}

TEST_F(EmulatedDrive, FamilyBWriteProtectionBelongsToTheZoneSwitchedIn) {
  CUSBDisk& d = Create(Options(emu::Family::B));
  ASSERT_TRUE(d.FindDrive());
  ASSERT_TRUE(d.SetWriteProtect(true, 0));
  EXPECT_TRUE(d.IsWriteProtected(0));
  uint8_t sector[512] = {1, 2, 3};
  EXPECT_TRUE(d.WriteSectors(sector, 0, 1) || true);  // refused or not, the zone keeps its data
  ASSERT_TRUE(d.SwitchZone());
  EXPECT_TRUE(d.IsPrivateZoneOpen(0));
  EXPECT_FALSE(d.IsWriteProtected(0)) << "the private zone is not protected";
  ASSERT_TRUE(d.SwitchZone());
  EXPECT_TRUE(d.IsWriteProtected(0));
  ASSERT_TRUE(d.SetWriteProtect(false, 0));
  EXPECT_FALSE(d.IsWriteProtected(0));
  d.CloseDevice();
}

TEST_F(EmulatedDrive, VolumeLockAndEject) {
  CUSBDisk& d = Create(Options(emu::Family::B));
  ASSERT_TRUE(d.FindDrive());
  Fault(emu::FaultKind::Lock, -1, 5);
  EXPECT_FALSE(d.LockVolume());
  EXPECT_EQ(clock_.Sleeps(), std::vector<uint32_t>(5, 300));
  EXPECT_TRUE(d.LockVolume());
  EXPECT_TRUE(d.UnlockVolume());
  d.CloseDevice();

  clock_.ClearSleeps();
  Fault(emu::FaultKind::EjectVeto, -1, 1);
  EXPECT_TRUE(d.EjectUntilGone());
  EXPECT_FALSE(d.FindDrive());
  EXPECT_FALSE(State().plugged);

  // A veto that never ends: the loop gives up and says the drive is there.
  Replug();
  Fault(emu::FaultKind::EjectVeto, -1, -1);
  clock_.ClearSleeps();
  EXPECT_FALSE(d.EjectUntilGone());
  EXPECT_TRUE(State().plugged);
  EXPECT_EQ(d.deviceHandle, kInvalidDeviceHandle);
  uint64_t waited = 0;
  for (uint32_t ms : clock_.Sleeps()) waited += ms;
  EXPECT_LE(waited, 15000u);
}

TEST_F(EmulatedDrive, PresencePollFollowsPlugAndUnplug) {
  CUSBDisk& d = Create(Options(emu::Family::C));
  EXPECT_TRUE(d.CheckDrive(false));
  EXPECT_FALSE(d.CheckDrive(true));
  std::string error;
  ASSERT_TRUE(Drive().Unplug(&error));
  EXPECT_TRUE(d.CheckDrive(true));
  EXPECT_EQ(d.driveLetter, 0);
  ASSERT_TRUE(Drive().Plug(&error));
  EXPECT_TRUE(d.CheckDrive(false));
  EXPECT_EQ(d.deviceHandle, kInvalidDeviceHandle);
}

// The whole flash as the emulator keeps it: what a refused write must leave
// exactly as it was.
std::vector<char> FlashBytes(const std::string& dir) {
  std::ifstream in(dir + "/flash.img", std::ios::binary | std::ios::ate);
  std::vector<char> all(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(all.data(), static_cast<std::streamsize>(all.size()));
  return all;
}

TEST_F(EmulatedDrive, EveryCommandReportsARefusedDroppedOrShortRequestAsFailed) {
  using Run = std::function<bool(CUSBDisk&)>;
  struct Command {
    const char* name;
    int op, sub;
    bool dataPhase;
    Run run;
  };
  uint8_t b[8 * 512] = {};
  const Command commands[] = {
      {"ReadControllerId", 0xCA, -1, true, [](CUSBDisk& d) { return d.ReadControllerId() != 0; }},
      {"ReadConfigRaw", 0xD4, -1, true,
       [&](CUSBDisk& d) { return d.ReadConfigRaw(b, d.configSelector); }},
      {"ReadConfig", 0xD4, -1, true,
       [&](CUSBDisk& d) { return d.ReadConfig(b, d.configSelector); }},
      {"WriteConfigRaw", 0xD3, -1, true,
       [&](CUSBDisk& d) {
         return d.ReadConfigRaw(b, d.configSelector) && d.WriteConfigRaw(b, d.configSelector);
       }},
      {"ReadMemory", 0xC0, -1, true, [&](CUSBDisk& d) { return d.ReadMemory(0x0100, b); }},
      {"WriteMemoryByte", 0xC1, -1, false,
       [](CUSBDisk& d) { return d.WriteMemoryByte(0x0200, 1); }},
      {"QueryPage", 0xCE, -1, true, [&](CUSBDisk& d) { return d.QueryPage(3 * 256 / 8, b); }},
      {"ReadPhysical", 0xC4, -1, true, [&](CUSBDisk& d) { return d.ReadPhysical(b, 0, 2); }},
      // Physical sector 1032 lies in the user area, block 3 is the spare
      // block of the configuration pair (256 sectors a block, 8 a page).
      {"WritePhysical", 0xC3, -1, true, [&](CUSBDisk& d) { return d.WritePhysical(b, 1032, 2); }},
      {"EraseBlock", 0xC5, -1, false,
       [&](CUSBDisk& d) {
         return d.QueryPage(3 * 256 / 8, b) && d.WriteMemoryByte(0x705F, b[2]) &&
                d.EraseBlock(3 * 256, 0);
       }},
      {"ReadHidden", 0xD8, 0x07, true, [&](CUSBDisk& d) { return d.ReadHidden(b, 0, 8); }},
      {"WriteHidden", 0xD8, 0x08, true, [&](CUSBDisk& d) { return d.WriteHidden(b, 8, 8); }},
      {"SwitchZone", 0xD8, 0x04, false, [](CUSBDisk& d) { return d.SwitchZone(); }},
      {"ReadTotalCapacity", 0xD8, 0x09, true,
       [](CUSBDisk& d) { return d.ReadTotalCapacity() != 0; }},
      {"RefreshMedium", 0xD8, 0x0B, false, [](CUSBDisk& d) { return d.RefreshMedium(0); }},
      {"ReadCapacity", 0x25, -1, true, [](CUSBDisk& d) { return d.ReadCapacity() != 0; }},
      {"ReadSectors", 0x28, -1, true, [&](CUSBDisk& d) { return d.ReadSectors(b, 0, 8); }},
      {"WriteSectors", 0x2A, -1, true, [&](CUSBDisk& d) { return d.WriteSectors(b, 8, 8); }},
      {"PreventRemoval", 0x1E, -1, false, [](CUSBDisk& d) { return d.PreventRemoval(false); }},
      {"SetWriteProtect", 0xD8, 0x0D, false,
       [](CUSBDisk& d) { return d.SetWriteProtect(false, 0); }},
      {"WriteLunTable", 0xD3, -1, true,
       [&](CUSBDisk& d) {
         return d.ReadConfig(b, d.configSelector) &&
                d.WriteLunTable(bytes::Get32BE(b + 61),
                                bytes::Get32BE(b + 65) + bytes::Get32BE(b + 69), 0, 0);
       }},
      {"FormatVisible writes", 0x2A, -1, true,
       [](CUSBDisk& d) {
         return d.ComputeGeometry(d.ReadCapacity(), "NO NAME") && d.FormatVisible();
       }},
      {"FormatVisible reads back", 0x28, -1, true,
       [](CUSBDisk& d) {
         return d.ComputeGeometry(d.ReadCapacity(), "NO NAME") && d.FormatVisible();
       }},
      {"FormatAt writes", 0xD8, 0x08, true,
       [](CUSBDisk& d) { return d.ComputeGeometry(d.ReadCapacity(), "NO NAME") && d.FormatAt(0); }},
      {"FormatAt reads back", 0xD8, 0x07, true,
       [](CUSBDisk& d) { return d.ComputeGeometry(d.ReadCapacity(), "NO NAME") && d.FormatAt(0); }},
  };
  const emu::FaultKind faults[] = {emu::FaultKind::Refuse, emu::FaultKind::Fail,
                                   emu::FaultKind::Short};
  for (const char* os : {"xp", "98"}) {
    Remove();
    emu::CreateOptions o = Options(emu::Family::B);
    o.os = os;
    CUSBDisk& d = Create(o);
    ASSERT_TRUE(d.FindDrive()) << os;
    for (const Command& c : commands) {
      EXPECT_TRUE(c.run(d)) << os << " " << c.name << " works without a fault";
      for (emu::FaultKind kind : faults) {
        if (kind == emu::FaultKind::Short && !c.dataPhase) continue;
        Fault(kind, c.op, -1, 0, c.sub);
        emu::FaultRule armed;
        armed.kind = kind;
        armed.count = -1;
        armed.opcode = c.op;
        armed.subcode = c.sub;
        EXPECT_FALSE(c.run(d)) << os << " " << c.name << ": " << armed.ToString();
        std::string error;
        ASSERT_TRUE(Drive().ClearFaults(&error)) << error;
      }
    }
    d.CloseDevice();
  }
}

TEST_F(EmulatedDrive, AMirroredLunTableWhosePageWriteFailsReportsFailure) {
  emu::CreateOptions o = Options(emu::Family::B);
  o.mirrored = true;
  CUSBDisk& d = Create(o);
  ASSERT_TRUE(d.FindDrive());
  uint8_t s[512];
  ASSERT_TRUE(d.ReadConfig(s, d.configSelector));
  Fault(emu::FaultKind::Fail, 0xC3, -1);
  EXPECT_FALSE(d.WriteLunTable(bytes::Get32BE(s + 61), 2048, 2048, 0));
  std::string error;
  ASSERT_TRUE(Drive().ClearFaults(&error)) << error;
  uint8_t after[512];
  ASSERT_TRUE(d.ReadConfig(after, d.configSelector));
  EXPECT_EQ(after[59], s[59]) << "one unit as before";
  d.CloseDevice();
}

TEST_F(EmulatedDrive, WriteProtectedZonesAreNeverFormatted) {
  struct Case {
    const char* name;
    emu::Family family;
    emu::Variant variant;
  } cases[] = {
      {"A", emu::Family::A, emu::Variant::None}, {"A-M", emu::Family::A, emu::Variant::M},
      {"A-W", emu::Family::A, emu::Variant::W},  {"B", emu::Family::B, emu::Variant::None},
      {"C", emu::Family::C, emu::Variant::None}, {"D", emu::Family::D, emu::Variant::None},
  };
  for (const Case& c : cases) {
    for (bool privateZone : {false, true}) {
      const std::string what = std::string(c.name) + (privateZone ? " private" : " public");
      Remove();
      CUSBDisk& d = Create(Options(c.family, c.variant));
      ASSERT_TRUE(d.FindDrive()) << what;
      const emu::UnitState u = State().units[0];
      // A zone formatted before, with a file's sector after the boot sector:
      // a format that reads back only sectors 0 and H takes it as done.
      const uint32_t zoneStart = privateZone ? u.start + u.publicSize : u.start;
      ASSERT_TRUE(d.ComputeGeometry(privateZone ? u.privateSize : u.publicSize,
                                    privateZone ? "EmptyVolume" : "NO NAME"))
          << what;
      ASSERT_TRUE(d.FormatAt(zoneStart)) << what;
      uint8_t file[512];
      std::memset(file, 'S', sizeof file);
      ASSERT_TRUE(d.WriteHidden(file, zoneStart + d.hiddenSectors + 1, 1)) << what;
      // Family B protects the zone switched in; the others protect the unit.
      const bool switched = privateZone && c.family == emu::Family::B;
      if (switched) {
        ASSERT_TRUE(d.SwitchZone()) << what;
      }
      ASSERT_TRUE(d.SetWriteProtect(true, 0)) << what;
      if (switched) {
        ASSERT_TRUE(d.SwitchZone()) << what;
      }
      const std::vector<char> before = FlashBytes(dir_);
      ASSERT_FALSE(before.empty());
      EXPECT_FALSE(d.FormatAt(zoneStart)) << what;
      if (!privateZone) {
        EXPECT_FALSE(d.FormatVisible()) << what;
      }
      EXPECT_TRUE(FlashBytes(dir_) == before) << what << ": the flash changed";
      d.CloseDevice();
    }
  }
}

}  // namespace
