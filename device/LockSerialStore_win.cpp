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

  bool Read(uint8_t* buffer, uint32_t size) override {
    if (!key_) return false;
    // The value is written as 25 bytes of text; a longer one (with its
    // terminator, say) is read whole and its first bytes compared.
    BYTE data[64] = {};
    DWORD length = sizeof data - 1;
    if (RegQueryValueExA(key_, "LockSN", nullptr, nullptr, data, &length) != ERROR_SUCCESS)
      return false;
    std::memcpy(buffer, data, size < sizeof data ? size : sizeof data);
    return true;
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
