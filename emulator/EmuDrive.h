// An emulated drive, reached through its folder (emulator/EmuFolder.h). Every
// member takes the folder lock, loads the state, acts and saves what changed,
// so any number of CEmuDrive objects in any number of processes share one
// drive safely. Results follow the project's convention: bool success, the
// reason in `error` where one is asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "emulator/EmuController.h"
#include "emulator/EmuFaults.h"
#include "emulator/EmuFolder.h"
#include "emulator/EmuState.h"
#include "emulator/FatVolume.h"

namespace emu {

struct CreateOptions {
  Family family = Family::B;
  Variant variant = Variant::None;
  bool secure = false;
  bool mirrored = false;
  bool blank = false;  // mirrored only: no configuration written yet (a blank controller)
  uint64_t sizeBytes = 64ull << 20;  // user area of the flash
  uint64_t privateBytes = 0;         // private zone of each disk unit
  int luns = 1;
  uint64_t unit0Bytes = 0;  // two units: size of unit 0 (0: half the disk area each)
  uint64_t cdBytes = 0;
  std::string serial;         // empty: a fresh random serial
  std::string letters;        // unit 0, unit 1, CD; empty: "GHF"
  uint16_t vid = 0, pid = 0;  // 0: the product's identifiers
  FlashGeometry geometry;
  bool plugged = true;
  bool format = false;    // an empty FAT file system on each public zone (as from the factory)
  std::string os = "xp";  // the emulated PC's system: 95, 98, me, nt4, 2000, xp, vista
};

// A device record of the Windows 9x device lists the emulator shows.
struct DeviceRecord {
  std::string deviceDesc;
  std::vector<std::string> hardwareIds;
  std::map<std::string, std::string> keyValues;  // values of the hardware key
  bool removable = false;                        // removing it takes the drive away
};

class CEmuDrive {
 public:
  explicit CEmuDrive(std::string dir) : folder_(std::move(dir)) {}

  static bool Create(const std::string& dir, const CreateOptions& options, std::string* error);

  const std::string& Dir() const { return folder_.Dir(); }
  bool HoldsDrive() const { return folder_.HoldsDrive(); }

  // Power lost: RAM (zone, keys, locks) cleared, the drive's letters gone.
  static void PowerOff(EmuState& s);

  // Whether the folder's files make a drive, with the damage named in
  // `error`: drive.state and faults.state readable, flash.img there and as
  // large as the drive's flash. Changes nothing.
  bool Check(std::string* error);

  bool Plug(std::string* error);    // power on: volatile state reset; refused on a short flash.img
  bool Unplug(std::string* error);  // power off: the drive's letters disappear
  bool Snapshot(EmuState* out, std::string* error);
  // Changes the emulated PC's system version (see CreateOptions::os).
  bool SetOs(const std::string& os, std::string* error);
  // Sets the emulated PC's system language (a language identifier, 0: the
  // host's own, see EmulatorChannel.h).
  bool SetLanguage(uint16_t langId, std::string* error);

  // Drive letters and volumes.
  uint32_t DriveType(char letter);  // GetDriveTypeA values: 1 none, 2 removable, 5 CD-ROM
  int UnitOfLetter(char letter);    // -1 when the letter is not a present unit
  bool OpenVolume(int unit);        // false when an "open" fault fires or the unit is gone
  bool LockVolume(int unit, uint64_t owner);
  bool UnlockVolume(int unit, uint64_t owner);
  void ReleaseVolume(int unit, uint64_t owner);  // handle closed: its lock ends
  uint32_t DeviceNumberOf(int unit);             // storage device number; ~0u when absent

  ScsiAnswer Execute(int unit, uint8_t lunField, const uint8_t* cdb, bool dataIn, uint8_t* data,
                     uint32_t length);

  // ASPI addressing (host adapter, target, logical unit) → unit, -1 for none.
  int UnitAtAspi(uint8_t adapter, uint8_t target, uint8_t lun);
  uint32_t AspiSupportInfo();
  // One-shot ASPI faults met by the next request.
  bool AspiFault(FaultKind kind, const uint8_t* cdb);

  // Windows 9x device lists and removal; eject through the configuration manager.
  std::vector<DeviceRecord> DeviceRecords(bool allClasses);
  bool RemoveDevice(const DeviceRecord& record);
  // Eject request: 0 when the drive went; otherwise the veto type.
  uint32_t RequestEject();

  bool AddFault(const FaultRule& rule, std::string* error);
  bool ClearFaults(std::string* error);  // also replaces a damaged faults.state
  bool ListFaults(std::vector<FaultRule>* out, std::string* error);

  // Runs `fn` on the controller under the lock (tests, tesselctl show/export).
  bool WithController(const std::function<void(CEmuController&, EmuState&)>& fn,
                      std::string* error);
  // Writes a zone's sectors, as the controller shows them, to `file`; with
  // `partitionOnly`, just the first partition the zone's partition table
  // names (what a file-system checker reads). With `headSectors`, only the
  // zone's first so many sectors are read; the rest of the file is a hole
  // (for large zones whose written part is known to lie at the start).
  bool ExportZone(int unit, bool privateZone, const std::string& file, std::string* error,
                  bool partitionOnly = false, uint32_t headSectors = 0);

  // The files of a unit's visible zone, read from its FAT file system after
  // the files at the letter were flushed into it (tesselctl emu ls/cp).
  bool ListFiles(int unit, FatNode* root, std::string* error);
  // Copies a host file or folder to `drivePath` ("" or "/" is the root;
  // a folder there gets the source inside it) or a drive file or folder to a
  // host path.
  bool CopyToDrive(int unit, const std::string& hostPath, const std::string& drivePath,
                   std::string* error);
  bool CopyFromDrive(int unit, const std::string& drivePath, const std::string& hostPath,
                     std::string* error);

 private:
  // Loads, runs `fn`, saves state (and faults) when `fn` says they changed.
  bool Transact(const std::function<bool(EmuState&, CFaultSet&, bool* stateChanged)>& fn,
                std::string* error);
  // Reads the state for a query. The state file is only ever replaced whole,
  // so a reader sees one complete version without taking the folder lock
  // (except on Windows, see there).
  bool Peek(EmuState* s, std::string* error) const;
  // Runs `fn` on the visible zone's file system of `unit`, after the files
  // at its letter were flushed into it.
  bool WithZoneFiles(int unit,
                     const std::function<bool(EmuState&, CFatVolume&, const FatNode&)>& fn,
                     std::string* error);

  CEmuFolder folder_;
};

// The folder of the files Wine shows for a unit's visible zone.
std::string UnitViewFolder(const std::string& dir, int unit);

}  // namespace emu
