// LockSN in the registry: the value under the settings key of the current user.
#include <windows.h>

#include <cstring>

#include "device/LockSerialStore_win.h"

namespace {

class CRegistryLockSerialStore : public ILockSerialStore {
 public:
  bool Open() override {
    Close();
    return RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vorlane\\Tessel", 0, KEY_READ | KEY_WRITE,
                         &key_) == ERROR_SUCCESS;
  }

  LockSerialRead Read(uint8_t* buffer, uint32_t size) override {
    if (!key_) return LockSerialRead::Absent;
    // The value is written as 25 bytes of text; a longer one (with its
    // terminator, say) is read whole and its first bytes compared. One too
    // long for the buffer, too short to hold a serial, or of another type
    // is no serial the lock can wait for.
    BYTE data[64] = {};
    DWORD length = sizeof data - 1;
    DWORD type = 0;
    const LONG rc = RegQueryValueExA(key_, "LockSN", nullptr, &type, data, &length);
    if (rc == ERROR_FILE_NOT_FOUND) return LockSerialRead::Absent;
    if (rc != ERROR_SUCCESS || length < size || (type != REG_SZ && type != REG_BINARY))
      return LockSerialRead::Unreadable;
    std::memcpy(buffer, data, size < sizeof data ? size : sizeof data);
    return LockSerialRead::Present;
  }

  void Delete() override {
    if (key_) RegDeleteValueA(key_, "LockSN");
  }

  void Close() override {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

ILockSerialStore& RegistryLockSerialStore() {
  static CRegistryLockSerialStore store;
  return store;
}
