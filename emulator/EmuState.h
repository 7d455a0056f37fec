// The state of one emulated drive as it is kept in its folder's state file
// (drive.state): the controller's identity and flash geometry, which never
// change after creation, and the controller's volatile working state (zone
// switched in, live zone sizes and write protection, RAM of the memory map),
// which a plug resets. The sectors themselves live in the flash image.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "emulator/EmuTypes.h"

namespace emu {

// Flash geometry exponents as the controller reports them at 0x7000.
struct FlashGeometry {
  uint8_t e12 = 1, e13 = 1, e14 = 1, e15 = 0, e18 = 5;

  uint32_t SectorsPerPage() const { return 1u << (e12 + e13 + e14 + e15); }
  uint32_t PagesPerBlock() const { return 1u << e18; }
  uint32_t SectorsPerBlock() const { return SectorsPerPage() * PagesPerBlock(); }
  uint32_t Units() const { return 1u << e12; }
  // What a flash part can have: up to 256 sectors a page, 4096 pages a block.
  bool Plausible() const { return e12 + e13 + e14 + e15 <= 8 && e18 <= 12; }
};

// Physical blocks the firmware reserves before the user area: block 0 holds
// the boot record (physical sector 0) and the raw configuration sectors,
// block 1 the version sector, blocks 2 and 3 the configuration block pair.
inline constexpr uint32_t kSystemBlocks = 4;
inline constexpr uint32_t kVersionBlock = 1;
inline constexpr uint32_t kConfigBlockFirst = 2;
inline constexpr uint32_t kConfigBlockSecond = 3;
inline constexpr uint32_t kRawConfigSector = 1;  // physical sector of the raw sector
inline constexpr uint32_t kRawSecureSector = 2;  // physical sector of the raw secure sector

// One disk logical unit as the controller currently serves it.
struct UnitState {
  char letter = 0;  // drive letter the unit appears under (0: none)
  uint32_t start = 0, publicSize = 0, privateSize = 0;  // live values, sectors
  bool privateIn = false;                               // the private zone is the visible medium
  bool wpPublic = false, wpPrivate = false;             // live write protection per zone
  uint32_t mediaChanges = 0;                            // count of media-change reports
};

struct EmuState {
  // Identity, fixed at creation.
  Family family = Family::B;
  Variant variant = Variant::None;
  bool secure = false;
  bool mirrored = false;
  uint16_t firmwareVersion = 0x0120;
  uint8_t programCode = 0x6B;  // QueryPage byte 2: unlocks writes into the configuration blocks
  FlashGeometry geometry;
  uint32_t userSectors = 0;  // logical sectors of the user area
  uint8_t aspiAdapterCount = 2, aspiAdapter = 1, aspiTarget = 0;
  uint32_t deviceNumber = 3;
  // The system version the emulated PC reports (GetVersionEx): Windows XP by default.
  uint16_t language = 0;  // system language identifier of the emulated PC; 0: the host's own
  uint32_t osMajor = 5, osMinor = 1, osBuild = 2600,
           osPlatform = 2;  // storage device number of unit 0; unit l has deviceNumber + l

  // Units: disk units first (1 or 2), then the optional CD unit.
  int diskUnits = 1;
  UnitState units[2];
  char cdLetter = 0;
  uint32_t cdStart = 0, cdSize = 0;  // sectors of 512 bytes

  // Power and volatile controller state.
  bool plugged = false;
  uint32_t plugCount = 0;
  uint64_t userWrites = 0;  // sectors written to the user area, ever (the file view's change mark)
  uint16_t activeBlock = kConfigBlockFirst, spareBlock = kConfigBlockSecond;
  bool preventRemoval = false;
  uint64_t volumeLock[3] = {};      // owner token of the volume lock of each unit (0: unlocked)
  std::map<uint16_t, uint8_t> ram;  // writable controller memory not modelled by a field

  std::string Serialize() const;
  // Parses the state file text; false (with `error`) on anything malformed.
  bool Parse(const std::string& text, std::string* error);
};

}  // namespace emu
