// The firmware of the emulated controller: answers one SCSI command block
// (standard block commands and the vendor set) for a unit of the drive,
// keeps the memory map, the configuration sector (raw or in flash slots),
// the zones of each unit and the cipher of the secure family-B controller.
//
// It works on a state and a flash image that the caller (CEmuDrive) loaded
// under the folder lock and saves afterwards when Dirty() says so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emulator/EmuFolder.h"
#include "emulator/EmuState.h"
#include "emulator/EmuTypes.h"

namespace emu {

// Where a command goes: a disk unit (0, 1) or the CD unit.
inline constexpr int kCdUnit = 2;

class CEmuController {
 public:
  CEmuController(EmuState& state, CEmuFolder& folder) : s_(state), f_(folder) {}

  // One command. `unit` is the unit whose volume (or ASPI address) the
  // request went to; `lunField` the request's logical-unit byte, which the
  // per-unit commands (media refresh, write protect, legacy zone sizes) use.
  // `tornSectors` set: power fails after that many sectors of a write have
  // landed (the answer is then a transport failure).
  ScsiAnswer Execute(int unit, uint8_t lunField, const uint8_t* cdb, bool dataIn, uint8_t* data,
                     uint32_t length, std::optional<uint32_t> tornSectors = std::nullopt);

  // Power-on: rebuilds the RAM of the controller (configuration block pair
  // from the flash, zone sizes and write protection from the configuration,
  // public zones, cleared key registers).
  void PowerOn();

  // Controller memory as the vendor commands see it.
  uint8_t ReadMemoryByte(uint16_t address) const;
  void WriteMemoryByte(uint16_t address, uint8_t value);

  // The configuration sector the firmware works from (newest flash copy on
  // a mirrored controller); `secure` selects the secure sector of family B.
  bool ReadEffectiveConfig(bool secure, uint8_t* out);
  // Zone sectors as the controller shows them (decrypted under the current
  // key registers on a secure controller). `privateZone` selects the zone.
  bool ReadZone(int unit, bool privateZone, uint32_t lba, uint32_t count, uint8_t* out);
  // Writes zone sectors as a host write would (enciphered on a secure
  // controller); false when the zone is write-protected or too short.
  bool WriteZone(int unit, bool privateZone, uint32_t lba, uint32_t count, const uint8_t* in);

  void GetKeys(uint8_t keyA[16], uint8_t keyB[16]) const;
  bool Dirty() const { return dirty_; }

 private:
  uint32_t K() const { return s_.geometry.SectorsPerBlock(); }
  uint32_t P() const { return s_.geometry.SectorsPerPage(); }
  uint32_t G() const { return s_.geometry.PagesPerBlock(); }
  uint64_t PhysicalSectors() const;
  uint64_t UserBase() const { return uint64_t(kSystemBlocks) * K(); }
  bool IsConfigBlock(uint32_t block) const {
    return block == kConfigBlockFirst || block == kConfigBlockSecond;
  }
  bool LegacyA() const { return s_.family == Family::A && s_.variant != Variant::M; }
  uint32_t ConfigOffset(bool secure) const;  // sector of the configuration within a page

  // Flash slots.
  int NewestSlot(uint32_t block, uint32_t offset);
  int ValidPrefix(uint32_t block, uint32_t offset);
  bool BlockBlank(uint32_t block);
  void EraseWholeBlock(uint32_t block);
  bool WriteOwnConfig(const uint8_t* sector);  // firmware-side persistence (families C, D)
  void LoadUnitsFromConfig();

  // Logical sectors (drive-wide addresses), through the cipher.
  bool InPrivateZone(uint32_t sector) const;
  bool ZoneWriteProtected(uint32_t sector) const;
  bool ReadLogical(uint32_t sector, uint32_t count, uint8_t* out);
  bool WriteLogical(uint32_t sector, uint32_t count, const uint8_t* in, uint32_t* landed,
                    std::optional<uint32_t> torn);

  ScsiAnswer DiskCommand(int unit, uint8_t lunField, const uint8_t* cdb, bool dataIn, uint8_t* data,
                         uint32_t length, std::optional<uint32_t> torn);
  ScsiAnswer CdCommand(const uint8_t* cdb, bool dataIn, uint8_t* data, uint32_t length);
  // One command as the handlers of the vendor set get it.
  struct Request {
    int unit;
    uint8_t lunField;
    const uint8_t* cdb;
    bool dataIn;
    uint8_t* data;
    uint32_t length;
    std::optional<uint32_t> torn;
  };
  using Handler = ScsiAnswer (CEmuController::*)(const Request&);
  // The vendor set: one row per command (CommandBlocks.h), null when the
  // block is not a vendor command.
  static Handler VendorHandler(const uint8_t* cdb);
  ScsiAnswer Identify(const Request& r);
  ScsiAnswer ReadConfigRaw(const Request& r);
  ScsiAnswer WriteConfigRaw(const Request& r);
  ScsiAnswer ReadMemory(const Request& r);
  ScsiAnswer WriteMemory(const Request& r);
  ScsiAnswer QueryPage(const Request& r);
  ScsiAnswer EraseBlock(const Request& r);
  ScsiAnswer Physical(const Request& r);
  ScsiAnswer SwitchZone(const Request& r);
  ScsiAnswer Hidden(const Request& r);
  ScsiAnswer TotalCapacity(const Request& r);
  ScsiAnswer ZoneSizes(const Request& r);
  ScsiAnswer RefreshMedium(const Request& r);
  ScsiAnswer WriteProtect(const Request& r);
  ScsiAnswer UnknownZoneCommand(const Request& r);
  bool SelectorOk(uint8_t selector, bool* secure) const;
  int LunUnit(uint8_t lunField) const { return lunField < s_.diskUnits ? lunField : -1; }

  EmuState& s_;
  CEmuFolder& f_;
  bool dirty_ = false;
};

// Builders of the sectors a new drive starts with (used by creation and tests).
// The configuration sector of `layout` with the identity and unit records.
struct ConfigContents {
  Layout layout = Layout::FamilyB;
  Family family = Family::B;
  uint8_t signature = 0x5A;
  uint16_t vid = 0, pid = 0;
  std::string serial;
  uint32_t starts[3] = {}, publicSizes[3] = {}, privateSizes[3] = {};
  uint8_t flags[3] = {};
  int records = 1;
};
std::vector<uint8_t> BuildConfigSector(const ConfigContents& c);

}  // namespace emu
