// The folder an emulated drive lives in, shared by every process that uses
// the drive (the program, its restarted copy, tests, tesselctl):
//
//   drive.state    controller state (emulator/EmuState.h), replaced atomically
//   faults.state   armed fault rules (emulator/EmuFaults.h), replaced atomically
//   flash.img      the flash, sparse, 512-byte physical sectors
//   lunN/, cd/     per-zone file folders for Wine drive letters (emulator/WineMap.h)
//   lock/          exists while one process works on the drive
//
// Every operation runs under the folder lock (CFolderLock): a directory made
// with one atomic create call, which works alike on Linux and under Wine; a
// lock left behind by a crashed process is broken after kStaleLockSeconds.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "emulator/EmuFaults.h"
#include "emulator/EmuState.h"

namespace emu {

inline constexpr int kStaleLockSeconds = 10;

class CEmuFolder {
 public:
  explicit CEmuFolder(std::string dir);

  const std::string& Dir() const { return dir_; }
  std::string PathOf(const std::string& name) const;
  // The folder holds a drive (its state file exists).
  bool HoldsDrive() const;

  bool LoadState(EmuState* state, std::string* error) const;
  bool SaveState(const EmuState& state, std::string* error) const;
  bool LoadFaults(CFaultSet* faults, std::string* error) const;
  bool SaveFaults(const CFaultSet& faults, std::string* error) const;

  // Flash image, by physical sector.
  bool CreateImage(uint64_t sectors, std::string* error);
  bool ReadSectors(uint64_t sector, uint32_t count, uint8_t* out);
  bool WriteSectors(uint64_t sector, uint32_t count, const uint8_t* in);
  uint64_t ImageSectors();

  // Writes `text` to `name` through a temporary file and a rename, so a
  // reader sees the old or the new file, never a part.
  bool WriteFileAtomic(const std::string& name, const std::string& text, std::string* error) const;

  // Marks the held lock as fresh, so a long operation (a zone export) is not
  // taken for a dead process's leftover.
  void TouchLock() const;

 private:
  bool OpenImage();

  std::string dir_;
  std::unique_ptr<std::fstream> image_;
};

// Holds the folder lock for its lifetime. Locked() is false when the lock
// could not be taken within the wait (another process is stuck in it).
class CFolderLock {
 public:
  explicit CFolderLock(const CEmuFolder& folder);
  ~CFolderLock();
  CFolderLock(const CFolderLock&) = delete;
  CFolderLock& operator=(const CFolderLock&) = delete;
  bool Locked() const { return locked_; }

 private:
  std::string path_;
  bool locked_ = false;
};

}  // namespace emu
