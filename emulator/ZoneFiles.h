// The files a disk unit's drive letter shows, kept in step with the FAT file
// system on the visible zone's sectors, as Windows keeps its volume cache in
// step with the medium.
//
// The letter (emulator/WineMap.h) shows the host folder lun<N>/view. It is
// filled from the zone when the drive is plugged in and whenever the zone
// changed under it (a zone switch, sector writes, other key registers) at a
// moment the volume is not locked. What a program writes there goes into
// the zone at the points where Windows flushes a volume: a volume lock,
// unplugging, an eject, and before the emulator itself reads the zone
// (export, tesselctl emu ls/cp). A zone with no readable file system (not
// formatted, or cipher garbage under cleared keys) shows no folder at all:
// the letter answers "path not found".
//
// Crash safety: lun<N>/sync.state records what the folder holds (a zone and
// the state of the medium it was read from, and a list of its files as
// read). A flush marks the record "flushing" before the first sector is
// written and "mounted" after the last, so a flush cut short is done again
// from the folder, which stays untouched until the zone holds all of it
// (a power loss keeps it as lun<N>/pending until the next plug).
// A fresh read goes to lun<N>/view.new and replaces the folder only when it
// is complete. Changes that can no longer reach their zone (its keys went,
// or the zone was written under a folder with unflushed changes) are moved
// aside to lun<N>/unsaved-<K>, never dropped.
#pragma once

#include <string>

#include "emulator/EmuController.h"
#include "emulator/EmuFaults.h"
#include "emulator/EmuFolder.h"
#include "emulator/EmuState.h"
#include "emulator/FatVolume.h"

namespace emu {

// The zone's sectors as a FatDisk, through the controller (cipher included).
FatDisk ZoneDisk(CEmuController& controller, const EmuState& s, int unit, bool privateZone);

// Reads a host folder as a tree (sources: the host paths).
bool ScanHostTree(const std::string& folder, FatNode* root, std::string* error);
// Writes a tree read from `volume` into the host folder `dest` (which must not exist).
bool ExtractTree(CFatVolume& volume, const FatNode& root, const std::string& dest,
                 std::string* error);
// Writes a host folder's tree as the whole content of `volume`.
bool StoreHostTree(CFatVolume& volume, const std::string& folder, std::string* error);

class CZoneFiles {
 public:
  // `faults`: the drive's armed faults; "vanish op=2A" and "torn op=2A"
  // cut the power during a flush's sector writes as during a program's.
  CZoneFiles(CEmuFolder& folder, EmuState& s, CFaultSet* faults = nullptr)
      : folder_(folder), s_(s), faults_(faults) {}

  // A flush point for `unit` (-1: every unit): the folder's changes go into
  // the zone it shows. False with `error` when they could not (they are then
  // kept aside, see above).
  bool Flush(int unit, std::string* error);
  // After any change of the drive: fills, refreshes or removes each unit's
  // folder as the drive now is.
  void Settle();
  // An unlock: the folder is read again when anything of the zone changed
  // since it was last in step (sector writes included).
  void Refresh(int unit);

 private:
  struct Record;
  bool Load(int unit, Record* r) const;
  void Save(int unit, const Record& r) const;
  std::string Fingerprint(int unit, bool privateZone) const;
  bool FlushUnit(int unit, Record* r, std::string* error);
  void Mount(int unit, Record* r);
  void Reread(int unit, Record* r, bool known);
  void KeepAside(int unit, Record* r);

  FatDisk FlushDisk(CEmuController& c, int unit, bool privateZone);
  // lun<N>/volume.info: the zone's size and free space for Wine's view of
  // the letter (emulator/WineVolumeFigures.c); removed without a volume.
  void SaveFigures(int unit, const CFatVolume* volume) const;

  CEmuFolder& folder_;
  EmuState& s_;
  CFaultSet* faults_;
};

}  // namespace emu
