// Test fixture of the zone flows: an emulated drive in a fresh folder, a
// drive object on its channel, the recording flow UI, the virtual clock and a
// zone host that records what the flows ask of the PC. Texts come back as
// "#N", so a test sees which text a flow chose.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "base/Clock.h"
#include "device/LockSerialStore.h"
#include "device/USBDisk.h"
#include "emulator/EmuDrive.h"
#include "emulator/EmulatorChannel.h"
#include "ui/RecordingFlowUi.h"
#include "zone/PrivateZone.h"
#include "zone/ZoneSizes.h"

namespace zonetest {

inline std::string T(int number) {
  return "#" + std::to_string(number);
}

class CFakeZoneHost : public IZoneHost {
 public:
  struct Link {
    std::string path, target, arguments;
  };
  std::vector<Link> links;
  std::vector<char> copies;
  std::string cwd = "C:\\home";
  std::string label = "MYDRIVE";
  int leftDrive = 0;

  std::string Text(int number) override { return T(number); }
  std::string ProgramPath() override { return "C:\\home\\Tessel.exe"; }
  bool SaveShellLink(const std::string& path, const std::string& target,
                     const std::string& arguments) override {
    links.push_back({path, target, arguments});
    return true;
  }
  bool PathExists(const std::string&) override { return true; }
  std::string CurrentDirectory() override { return cwd; }
  void LeaveDrive() override { ++leftDrive; }
  std::string VolumeLabel(char) override { return label; }
  bool CopyProgramToDrive(char letter) override {
    copies.push_back(letter);
    return true;
  }
};

struct Family {
  const char* name;
  emu::Family family;
  emu::Variant variant;
  bool secure;
};
// The six kinds of controller the flows meet.
inline const Family kFamilies[] = {
    {"A", emu::Family::A, emu::Variant::None, false},
    {"A-M", emu::Family::A, emu::Variant::M, false},
    {"B", emu::Family::B, emu::Variant::None, false},
    {"B-secure", emu::Family::B, emu::Variant::None, true},
    {"C", emu::Family::C, emu::Variant::None, false},
    {"D", emu::Family::D, emu::Variant::None, false},
};

class ZoneTest : public ::testing::Test {
 public:
  ZoneTest() : clockScope_(clock_) {
    static int n = 0;
    static const std::string run = std::to_string(std::random_device()());
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // In memory where the system has such a folder: each emulated command
    // replaces a state file, and the flows send thousands.
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    const std::filesystem::path base =
        std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::current_path();
    dir_ = (base / "tessel-zone-tests" /
            (std::string(info->name()) + "-" + run + "-" + std::to_string(n++)))
               .string();
    SetLockSerialStore(&lockStore_);
  }
  ~ZoneTest() override {
    Release();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::remove_all(dir_ + "-template", ec);
    SetLockSerialStore(nullptr);
  }

  void Release() {
    disk_.reset();
    SetDeviceChannel(nullptr);
    channel_.reset();
  }

  // A fresh drive (the folder of an earlier one in this test is replaced).
  CUSBDisk& Create(const Family& f, uint64_t sizeBytes = 16ull << 20,
                   uint64_t privateBytes = 4ull << 20, int luns = 1, uint64_t cdBytes = 0) {
    Release();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    emu::CreateOptions o;
    o.family = f.family;
    o.variant = f.variant;
    o.secure = f.secure;
    o.sizeBytes = sizeBytes;
    o.privateBytes = privateBytes;
    o.luns = luns;
    o.cdBytes = cdBytes;
    o.serial = "TSK-ZONE-TEST-00000000001";
    std::string error;
    EXPECT_TRUE(emu::CEmuDrive::Create(dir_, o, &error)) << error;
    return Reopen();
  }
  // A new drive object, as a new process would have it.
  CUSBDisk& Reopen(uint8_t lun = 0) {
    Release();
    channel_ = OpenEmulatorChannel(dir_);
    EXPECT_NE(channel_, nullptr);
    SetDeviceChannel(channel_.get());
    disk_ = std::make_unique<CUSBDisk>();
    disk_->currentLun = lun;
    ctx_ = std::make_unique<ZoneContext>(ZoneContext{*disk_, ui_, host_});
    return *disk_;
  }
  // Keeps the drive as it is now, to start again from it (cheaper than
  // creating and preparing it again).
  void SaveTemplate() {
    Release();
    std::error_code ec;
    std::filesystem::remove_all(dir_ + "-template", ec);
    std::filesystem::copy(dir_, dir_ + "-template", std::filesystem::copy_options::recursive);
  }
  CUSBDisk& RestoreTemplate(uint8_t lun = 0) {
    Release();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::copy(dir_ + "-template", dir_, std::filesystem::copy_options::recursive);
    return Reopen(lun);
  }
  ZoneContext& Z() { return *ctx_; }
  CUSBDisk& D() { return *disk_; }
  emu::CEmuDrive Drive() { return emu::CEmuDrive(dir_); }

  void Replug() {
    std::string error;
    ASSERT_TRUE(Drive().Unplug(&error)) << error;
    ASSERT_TRUE(Drive().Plug(&error)) << error;
  }
  void Fault(emu::FaultKind kind, int op = -1, uint32_t after = 0, int32_t count = 1,
             int sub = -1) {
    emu::FaultRule r;
    r.kind = kind;
    r.opcode = op;
    r.subcode = sub;
    r.after = after;
    r.count = count;
    std::string error;
    ASSERT_TRUE(Drive().AddFault(r, &error)) << error;
  }
  bool FaultsLeft() {
    std::vector<emu::FaultRule> rules;
    std::string error;
    EXPECT_TRUE(Drive().ListFaults(&rules, &error)) << error;
    return !rules.empty();
  }
  void ClearFaults() {
    std::string error;
    ASSERT_TRUE(Drive().ClearFaults(&error)) << error;
  }
  emu::EmuState State() {
    emu::EmuState s;
    std::string error;
    EXPECT_TRUE(Drive().Snapshot(&s, &error)) << error;
    return s;
  }

  // Sets the password of the current unit through the dialogs' flows, from
  // the empty password a fresh drive has.
  void SetPassword(const std::string& from, const std::string& to, const std::string& hint = "") {
    ASSERT_TRUE(CheckButtonPassword(Z(), from));
    ASSERT_TRUE(StoreNewPassword(Z(), to, to, hint));
  }
  // Whether the controller shows the private zone (the legacy family A has
  // no zone bit the program could read).
  bool ZoneOpen() { return State().units[D().currentLun].privateIn; }
  uint8_t WrongCount(uint8_t lun = 0) {
    uint8_t s[512] = {};
    EXPECT_TRUE(D().FindDrive());
    EXPECT_TRUE(D().ReadConfig(s, D().configSelector));
    D().CloseDevice();
    return s[105 + lun];
  }
  // The 32 key-register bytes of a secure controller.
  std::vector<uint8_t> KeyRegisters() {
    uint8_t m[512] = {};
    EXPECT_TRUE(D().FindDrive());
    EXPECT_TRUE(D().ReadMemory(0x8010, m));
    D().CloseDevice();
    return std::vector<uint8_t>(m, m + 32);
  }
  std::string LastMessage() const {
    return ui_.messages.empty() ? std::string() : ui_.messages.back().text;
  }
  // A zone exported as the controller shows it now; `fsck.fat -n` on its
  // partition, and the label of its boot sector.
  bool FsckZone(int unit, bool privateZone, std::string* label = nullptr) {
    const std::string image = dir_ + "-export.img";
    std::string error;
    if (!Drive().ExportZone(unit, privateZone, image, &error, true)) {
      ADD_FAILURE() << error;
      return false;
    }
    const int rc = std::system(("fsck.fat -n " + image + " >/dev/null 2>&1").c_str());
    if (label) {
      std::ifstream in(image, std::ios::binary);
      std::vector<char> boot(512);
      in.read(boot.data(), 512);
      const bool fat32 = std::string(boot.data() + 82, 5) == "FAT32";
      *label = std::string(boot.data() + (fat32 ? 71 : 43), 11);
    }
    std::filesystem::remove(image);
    return rc == 0;
  }
  std::vector<char> FlashImage() {
    std::ifstream in(dir_ + "/flash.img", std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir_;
  CVirtualClock clock_;
  CRecordingFlowUi ui_;
  CFakeZoneHost host_;
  CMemoryLockSerialStore lockStore_;

 private:
  CScopedClock clockScope_;
  std::unique_ptr<IDeviceChannel> channel_;
  std::unique_ptr<CUSBDisk> disk_;
  std::unique_ptr<ZoneContext> ctx_;
};

}  // namespace zonetest
