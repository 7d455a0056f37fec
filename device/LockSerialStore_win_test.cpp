// LockSN through the registry: the identity check of a Windows process reads
// and deletes the real value under the settings key.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "device/DiskTestSupport_test.h"

namespace {

const char kKey[] = "Software\\Vorlane\\Tessel";

void StoreLockSN(const char* serial, DWORD length = 25) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // 25 bytes of text, no terminator, as the panel writes it.
  char value[128] = {};
  std::memcpy(value, serial, std::strlen(serial));
  RegSetValueExA(key, "LockSN", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), length);
  RegCloseKey(key);
}

bool LockSNPresent() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  const bool present =
      RegQueryValueExA(key, "LockSN", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return present;
}

// The current user's registry is redirected to a scratch key of this
// process, so the test never meets or leaves the settings of other tests.
class RegistryLockSN : public DiskTest {
 protected:
  RegistryLockSN() {
    SetLockSerialStore(nullptr);  // the registry, not the test's store
    std::snprintf(scratch_, sizeof scratch_, "Software\\TesselTests\\device-%lu",
                  GetCurrentProcessId());
    RegCreateKeyExA(HKEY_CURRENT_USER, scratch_, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_,
                    nullptr);
    overridden_ = RegOverridePredefKey(HKEY_CURRENT_USER, root_) == ERROR_SUCCESS;
  }
  ~RegistryLockSN() override {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(root_);
    RegDeleteTreeA(HKEY_CURRENT_USER, scratch_);
  }
  char scratch_[64] = {};
  HKEY root_ = nullptr;
  bool overridden_ = false;
};

TEST_F(RegistryLockSN, OnlyTheDriveWithTheStoredSerialIsFoundAndTheValueGoes) {
  ASSERT_TRUE(overridden_);
  AddFamilyB(1, false, "SERIAL-0001");
  CUSBDisk& d = Disk();
  d.lockActive = 1;
  StoreLockSN("SERIAL-0002");
  EXPECT_FALSE(d.FindDrive());
  EXPECT_TRUE(LockSNPresent());

  // Values the lock cannot read whole, even when they start with the
  // drive's serial, let no drive through (once read as absent, any drive
  // ended the lock).
  for (DWORD length : {DWORD{100}, DWORD{11}}) {
    StoreLockSN("SERIAL-0001", length);
    EXPECT_FALSE(d.FindDrive()) << length << " bytes";
    EXPECT_TRUE(LockSNPresent()) << length << " bytes";
  }

  StoreLockSN("SERIAL-0001");
  EXPECT_TRUE(d.FindDrive());
  EXPECT_FALSE(LockSNPresent());
  d.CloseDevice();
}

}  // namespace
