// The "-o" branch of the real start-up host on an emulated drive: a secure
// controller with its private zone open is logged out (key registers
// cleared, zone switched back), the success message shows and the drive's
// root is opened. Only the message box and Explorer are recorded instead of
// shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/StartupHost_win.h"
#include "app/TesselApp_win.h"
#include "device/USBDisk.h"
#include "emulator/EmuDrive.h"
#include "emulator/EmulatorChannel.h"
#include "ui/LoadText.h"

namespace {

class CRecordingHost : public CSystemStartupHost {
 public:
  struct Message {
    int kind;
    std::string text;
  };
  std::vector<Message> messages;
  std::vector<std::string> opened;

  void ShowMessage(int kind, const std::string& text) override { messages.push_back({kind, text}); }
  void OpenFolder(const std::string& path) override { opened.push_back(path); }
};

constexpr uint16_t kKeyRegisters = 0x8010;
constexpr int kKeyRegisterCount = 32;

class LogoutOnEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, cwd);
    savedCwd_ = cwd;
    dir_ = (std::filesystem::current_path() / "emulated-drives" /
            ("logout-" + std::to_string(std::random_device()())))
               .string();
    emu::CreateOptions o;
    o.family = emu::Family::B;
    o.secure = true;
    o.privateBytes = 8ull << 20;
    o.serial = "EMU-LOGOUT-00000000000001";
    // The unit's letter is the one the test runs on, as when the program is
    // started from the drive itself (so the zone of unit 0 is meant).
    o.letters = std::string(1, cwd[0]) + "YX";
    std::string error;
    ASSERT_TRUE(emu::CEmuDrive::Create(dir_, o, &error)) << error;
    channel_ = OpenEmulatorChannel(dir_);
    ASSERT_NE(channel_, nullptr);
    SetDeviceChannel(channel_.get());
    theDisk.currentLun = 0;
  }
  void TearDown() override {
    SetCurrentDirectoryA(savedCwd_.c_str());
    theDisk.CloseDevice();
    SetDeviceChannel(nullptr);
    channel_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  StartupEnd RunLogout() {
    CTesselApp app(theDisk, theDisk, host_);
    return app.RunStartup({"-o"});
  }

  std::string dir_, savedCwd_;
  std::unique_ptr<IDeviceChannel> channel_;
  CRecordingHost host_;
};

TEST_F(LogoutOnEmulator, AnOpenZoneIsLoggedOutAndItsKeysCleared) {
  ASSERT_TRUE(theDisk.FindDrive());
  for (int i = 0; i < kKeyRegisterCount; ++i)
    ASSERT_TRUE(theDisk.WriteMemoryByte(static_cast<uint16_t>(kKeyRegisters + i), 0x5A));
  ASSERT_TRUE(theDisk.SwitchZone());
  ASSERT_TRUE(theDisk.IsPrivateZoneOpen(0));
  theDisk.CloseDevice();

  EXPECT_EQ(RunLogout(), StartupEnd::LoggedOut);

  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].kind, kStartupMessageSuccess);
  EXPECT_EQ(host_.messages[0].text, LoadText(213));
  EXPECT_FALSE(host_.messages[0].text.empty());
  ASSERT_TRUE(theDisk.FindDrive());
  EXPECT_FALSE(theDisk.IsPrivateZoneOpen(0));
  uint8_t memory[512] = {};
  ASSERT_TRUE(theDisk.ReadMemory(0x8000, memory));
  for (int i = 0; i < kKeyRegisterCount; ++i)
    EXPECT_EQ(memory[0x10 + i], 0) << "key register " << i;
  theDisk.CloseDevice();
  ASSERT_EQ(host_.opened.size(), 1u);
  EXPECT_EQ(host_.opened[0], std::string(1, savedCwd_[0]) + ":\\");
}

TEST_F(LogoutOnEmulator, AClosedZoneOnlyOpensTheDrive) {
  EXPECT_EQ(RunLogout(), StartupEnd::LoggedOut);
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_EQ(host_.opened.size(), 1u);
  ASSERT_TRUE(theDisk.FindDrive());
  EXPECT_FALSE(theDisk.IsPrivateZoneOpen(0));
  theDisk.CloseDevice();
}

}  // namespace
