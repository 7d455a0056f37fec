// Where the identity check finds `LockSN`, the serial of the drive a PC lock
// waits for: the value under the settings key "Software\Vorlane\Tessel" of
// the current user. A seam of its own so the portable identity check can be
// tested; the Windows implementation uses the registry.
#pragma once

#include <cstdint>
#include <string>

// What reading `LockSN` found. A value that is there but cannot be read, or
// does not hold a whole serial, is Unreadable: the PC lock then accepts no
// drive at all rather than any drive.
enum class LockSerialRead : uint8_t { Absent, Present, Unreadable };

class ILockSerialStore {
 public:
  virtual ~ILockSerialStore() = default;
  // Opens the settings key for reading and writing; false when it cannot.
  virtual bool Open() = 0;
  // Reads `LockSN` (its first `size` bytes) into `buffer`.
  virtual LockSerialRead Read(uint8_t* buffer, uint32_t size) = 0;
  virtual void Delete() = 0;
  virtual void Close() = 0;
};

// The process-wide store: the one a test installed, else the composition
// root's (device/CompositionRoot.h).
ILockSerialStore& LockSerialStore();
void SetLockSerialStore(ILockSerialStore* store);  // not owned; nullptr restores the default

// A store that never opens: no lock waits for a drive.
ILockSerialStore& NoLockSerialStore();

// An in-memory store (tests, tesselctl).
class CMemoryLockSerialStore : public ILockSerialStore {
 public:
  bool present = false;
  bool unreadable = false;  // present, but the read fails
  std::string value;
  int deletes = 0;

  bool Open() override { return true; }
  LockSerialRead Read(uint8_t* buffer, uint32_t size) override {
    if (!present) return LockSerialRead::Absent;
    if (unreadable) return LockSerialRead::Unreadable;
    for (uint32_t i = 0; i < size && i < value.size(); ++i) buffer[i] = uint8_t(value[i]);
    return LockSerialRead::Present;
  }
  void Delete() override {
    present = false;
    ++deletes;
  }
  void Close() override {}
};
