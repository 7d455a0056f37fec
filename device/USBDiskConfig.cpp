// CUSBDisk: the configuration sector, raw or mirrored in flash slots, and the
// operations that read, change and write it for each family.
#include <cstring>
#include <vector>

#include "base/Bytes.h"
#include "device/USBDisk.h"

namespace {

constexpr uint16_t kMemBlockNumbers = 0x01C4;  // active (0-1) and spare (2-3) block
constexpr uint16_t kMemGeometry = 0x7000;
constexpr uint16_t kMemQueryByte = 0x705F;
constexpr uint16_t kMemZoneStateB = 0x0100;  // unit l at byte 8 + 14·l
constexpr uint16_t kMemZoneStateM = 0x0150;
constexpr uint16_t kMemZoneStateCD = 0x0040;
constexpr uint16_t kMemSizesB = 0x010E;
constexpr uint16_t kMemSizesM = 0x015E;
constexpr uint16_t kMemSecureMode = 0x0064;
constexpr uint16_t kMemFirmwareMarker = 0x9000;

// Geometry exponents read at 0x7000; beyond these the answer is not a real
// flash part and a page buffer of its size is refused.
constexpr uint32_t kMaxSectorsPerPage = 256;
constexpr uint32_t kMaxPagesPerBlock = 4096;

bool SignatureOk(const uint8_t* s) {
  return s[1] == static_cast<uint8_t>(~s[0]);
}

// Offsets of the LUN record of unit l in each layout.
size_t LunRecordM(uint8_t l) {
  return 64 + 13 * size_t{l};
}
size_t LunRecordB(uint8_t l) {
  return 60 + 13 * size_t{l};
}
size_t SecurityRecord(uint8_t l) {
  return 129 + 48 * size_t{l};
}
size_t SecureRecord(uint8_t l) {
  return 3 + 80 * size_t{l};
}

void PutSizes(uint8_t* record, uint32_t publicSectors, uint32_t privateSectors) {
  bytes::Put32BE(record + 5, publicSectors);
  bytes::Put32BE(record + 9, privateSectors);
}

}  // namespace

bool CUSBDisk::ReadFlashGeometry(FlashGeometry* g) {
  uint8_t m[512] = {};
  if (!ReadMemory(kMemGeometry, m)) return false;
  const uint32_t e12 = m[0x12], e13 = m[0x13], e14 = m[0x14], e15 = m[0x15], e18 = m[0x18];
  const uint32_t pageExp = e12 + e13 + e14 + e15;
  if (pageExp > 8 || e18 > 12) return false;
  g->P = 1u << pageExp;
  g->G = 1u << e18;
  g->K = g->P * g->G;
  g->U = 1u << e12;
  return g->P <= kMaxSectorsPerPage && g->G <= kMaxPagesPerBlock;
}

uint32_t CUSBDisk::ConfigOffset(uint8_t selector) const {
  if (Family() == FAMILY_B) return selector;
  return 0;
}

bool CUSBDisk::ReadConfig(uint8_t* buffer, uint8_t selector) {
  if (!ReadConfigRaw(buffer, selector)) return false;
  if (buffer[0] != buffer[64] || buffer[0] != buffer[128]) {
    mirroredConfig = 0;
    return true;
  }
  mirroredConfig = 1;
  uint8_t m[512] = {};
  FlashGeometry g;
  if (!ReadMemory(kMemBlockNumbers, m) || !ReadFlashGeometry(&g)) return false;
  const uint32_t o = ConfigOffset(selector);
  if (o >= g.P) return false;  // pages too small to hold this sector
  const uint32_t active = bytes::Get16BE(m);
  const uint32_t spare = bytes::Get16BE(m + 2);
  if (configSlot >= g.G) configSlot = 0;

  uint8_t scratch[512] = {};
  auto readable = [&](uint32_t block, uint32_t slot) {
    std::memset(scratch, 0, sizeof scratch);
    return ReadPhysical(scratch, g.K * block + g.P * slot + o, 1) && SignatureOk(scratch);
  };
  uint32_t block = active;
  if (!readable(active, configSlot)) {
    if (configSlot != 0 && readable(active, 0)) {
      // Another process moved the copies to a fresh block since this one
      // last read: its slot index belongs to the old block.
      configSlot = 0;
    } else if (spare != active && readable(spare, 0) && std::memcmp(scratch, buffer, 6) == 0) {
      // A configuration write cut short while the block numbers were being
      // exchanged leaves the active number torn but the spare one naming the
      // block that already holds the newest copy.
      block = spare;
      configSlot = 0;
    } else {
      return buffer[0] == 0 && buffer[1] == 0;  // a blank controller
    }
  }
  for (uint32_t i = configSlot; i < g.G; ++i) {
    // A copy that cannot be read may be newer than the one in the buffer:
    // handing back the older one would send the next write onto a page that
    // is already programmed.
    if (!ReadPhysical(scratch, g.K * block + g.P * i + o, 1)) return false;
    if (scratch[0] == 0 && scratch[1] == 0) break;  // end of the written pages
    if (std::memcmp(scratch, buffer, 6) == 0) {
      std::memcpy(buffer, scratch, 512);
      configSlot = i;
    }
  }
  return true;
}

bool CUSBDisk::WriteConfig(const uint8_t* buffer, uint8_t selector) {
  if (!mirroredConfig) return WriteConfigRaw(buffer, selector);
  uint8_t m[512] = {};
  FlashGeometry g;
  if (!ReadMemory(kMemBlockNumbers, m) || !ReadFlashGeometry(&g)) return false;
  const uint32_t w0 = bytes::Get16BE(m);
  const uint32_t w1 = bytes::Get16BE(m + 2);
  const uint32_t o = ConfigOffset(selector);
  if (o >= g.P) return false;  // pages too small to hold this sector
  if (configSlot >= g.G) configSlot = g.G - 1;
  std::vector<uint8_t> page(size_t{g.P} * 512, 0);
  // The page carries the other configuration sectors too (family B keeps the
  // secure sector beside the plain one): without its current content the
  // write would wipe them, so a failed read writes nothing.
  if (!ReadPhysical(page.data(), g.K * w0 + g.P * configSlot, g.P)) return false;
  std::memcpy(page.data() + size_t{o} * 512, buffer, 512);

  uint8_t answer[512] = {};
  QueryPage(g.K * w0 / g.P, answer);
  WriteMemoryByte(kMemQueryByte, answer[2]);

  if (configSlot == g.G - 1) {
    // Last page: the copy moves to the spare block, which becomes active.
    // Numbers left torn by an earlier failed exchange name one block twice:
    // moving then would overwrite and erase the block that holds the copies.
    if (w0 == w1) return false;
    if (!WritePhysical(page.data(), g.K * w1, g.P)) return false;
    // The old block is erased only once the controller's numbers are seen to
    // point away from it; a number write that did not land is sent again once.
    bool exchanged = false;
    for (int attempt = 0; attempt < 2 && !exchanged; ++attempt) {
      WriteMemoryByte(kMemBlockNumbers + 0, static_cast<uint8_t>(w1 >> 8));
      WriteMemoryByte(kMemBlockNumbers + 1, static_cast<uint8_t>(w1));
      WriteMemoryByte(kMemBlockNumbers + 2, static_cast<uint8_t>(w0 >> 8));
      WriteMemoryByte(kMemBlockNumbers + 3, static_cast<uint8_t>(w0));
      exchanged =
          ReadMemory(kMemBlockNumbers, m) && bytes::Get16BE(m) == w1 && bytes::Get16BE(m + 2) == w0;
    }
    if (!exchanged) return false;
    configSlot = 0;
    for (uint32_t u = 0; u < g.U; ++u) EraseBlock(g.K * w0, static_cast<uint8_t>(u));
    return true;
  }
  return WritePhysical(page.data(), g.K * w0 + g.P * (configSlot + 1), g.P);
}

bool CUSBDisk::ReadPassword(uint8_t l) {
  uint8_t s[512] = {};
  const uint16_t family = Family();
  bool secure = false;
  if (!ReadSecureMode(&secure)) return false;
  const bool layoutM =
      (family == FAMILY_A && Variant() == VARIANT_M) || (family == FAMILY_B && !secure);
  if (secure) {
    if (!ReadConfig(s, static_cast<uint8_t>(configSelector + 1))) return false;
    std::memcpy(hint, s + SecureRecord(l) + 32, 32);
    return true;
  }
  if (family != FAMILY_A && family != FAMILY_B && family != FAMILY_C && family != FAMILY_D)
    return false;
  if (!ReadConfig(s, configSelector)) return false;
  if (layoutM) {
    std::memcpy(password, s + SecurityRecord(l), 16);
    std::memcpy(hint, s + SecurityRecord(l) + 16, 32);
  } else {
    std::memcpy(password, s + 43, 8);
    std::memcpy(hint, s + 51, 8);
  }
  return true;
}

bool CUSBDisk::WritePassword(uint8_t l) {
  const uint16_t family = Family();
  bool secure = false;
  if (!ReadSecureMode(&secure)) return false;
  if (secure) return true;
  if (family != FAMILY_A && family != FAMILY_B && family != FAMILY_C && family != FAMILY_D)
    return false;
  uint8_t s[512] = {};
  if (!ReadConfig(s, configSelector)) return false;
  if ((family == FAMILY_A && Variant() == VARIANT_M) || family == FAMILY_B) {
    std::memcpy(s + SecurityRecord(l), password, 16);
    std::memcpy(s + SecurityRecord(l) + 16, hint, 32);
  } else {
    std::memcpy(s + 43, password, 8);
    std::memcpy(s + 51, hint, 8);
  }
  return WriteConfig(s, configSelector);
}

bool CUSBDisk::WriteSizeMirror(uint16_t address, uint32_t publicSectors, uint32_t privateSectors) {
  uint8_t b[8];
  bytes::Put32BE(b, publicSectors);
  bytes::Put32BE(b + 4, privateSectors);
  for (int i = 0; i < 8; ++i) WriteMemoryByte(static_cast<uint16_t>(address + i), b[i]);
  return true;
}

bool CUSBDisk::SetZoneSizes(uint32_t pub, uint32_t priv, uint8_t l) {
  uint8_t s[512] = {};
  switch (Family()) {
    case FAMILY_A: {
      if (!ReadConfig(s, configSelector)) return false;
      const bool m = Variant() == VARIANT_M;
      if (m) {
        PutSizes(s + LunRecordM(l), pub, priv);
      } else {
        bytes::Put32BE(s + 60, pub);
        PutSizes(s + LunRecordM(0), pub, priv);
      }
      if (!WriteConfig(s, configSelector)) return false;
      if (m) return WriteSizeMirror(static_cast<uint16_t>(kMemSizesM + 14 * l), pub, priv);
      uint8_t cdb[10] = {0xD8, 0x0A};
      bytes::Put32BE(cdb + 2, pub);
      bytes::Put32BE(cdb + 6, priv);
      return Send(cdb, false, nullptr, 0, 2, l);
    }
    case FAMILY_B:
      if (!ReadConfig(s, configSelector)) return false;
      PutSizes(s + LunRecordB(l), pub, priv);
      if (!WriteConfig(s, configSelector)) return false;
      return WriteSizeMirror(static_cast<uint16_t>(kMemSizesB + 14 * l), pub, priv);
    case FAMILY_C:
    case FAMILY_D: {
      uint8_t data[8];
      bytes::Put32BE(data, pub);
      bytes::Put32BE(data + 4, priv);
      const uint8_t cdb[10] = {0xD8, 0x0A};
      return Send(cdb, false, data, sizeof data, 2);
    }
    default:
      return false;
  }
}

bool CUSBDisk::WriteLunTable(uint32_t start, uint32_t size0, uint32_t size1, uint32_t cdSize) {
  uint8_t s[512] = {};
  // Without the sector read, the table would be written over zeros and the
  // signature, identifiers and serial that identify the drive would be lost.
  if (!ReadConfig(s, configSelector)) return false;
  const bool m = Family() == FAMILY_A && Variant() == VARIANT_M;
  const bool b = Family() == FAMILY_B;
  if (m) std::memset(s + 64, 0, 102 - 64);
  if (b) std::memset(s + 59, 0, 98 - 59);
  const uint32_t L0 = size0 ? size0 : size1;
  const uint32_t L1 = size0 ? size1 : 0;
  uint8_t count;
  if (L0) {
    count = static_cast<uint8_t>(1 + (L1 != 0) + (cdSize != 0));
  } else {
    if (!cdSize) return false;
    count = 1;
  }
  if (m || b) {
    auto record = [&](int i) { return s + (m ? 64 : 60) + 13 * i; };
    auto put = [&](int i, uint8_t flags, uint32_t first, uint32_t size) {
      record(i)[0] = flags;
      bytes::Put32BE(record(i) + 1, first);
      bytes::Put32BE(record(i) + 5, size);
    };
    put(0, 0, start, L0);
    bytes::Put32BE(record(1) + 1, start + L0);
    if (L1) {
      put(1, 0, start + L0, L1);
      if (cdSize) put(2, 5, start + L0 + L1, cdSize);
    } else if (cdSize) {
      put(1, 5, start + L0, cdSize);
    }
  }
  s[59] = count;
  return WriteConfig(s, configSelector);
}

bool CUSBDisk::IsPrivateZonePresent(uint8_t l) {
  uint8_t s[512] = {};
  if (!ReadConfig(s, configSelector)) return false;
  size_t at = 73;
  if (Family() == FAMILY_A && Variant() == VARIANT_M) at = 73 + 13 * size_t{l};
  if (Family() == FAMILY_B) at = 69 + 13 * size_t{l};
  return bytes::Get32BE(s + at) != 0;
}

// Whether the private zone of unit l is switched in; false when the state
// cannot be read, so that callers acting on one zone never guess which.
bool CUSBDisk::ReadZoneOpen(uint8_t l, bool* open) {
  *open = false;
  uint8_t m[512] = {};
  if (Variant() == VARIANT_W) {
    uint8_t s[512] = {};
    if (!ReadConfig(s, configSelector)) return false;
    const uint32_t visible = ReadCapacity();
    if (!visible) return false;
    *open = visible != bytes::Get32BE(s + 60);
    return true;
  }
  if (Variant() == VARIANT_M) {
    if (!ReadMemory(kMemZoneStateM, m)) return false;
    *open = (m[8 + 14 * size_t{l}] & 0x10) != 0;
    return true;
  }
  if (Family() == FAMILY_B) {
    if (!ReadMemory(kMemZoneStateB, m)) return false;
    *open = (m[8 + 14 * size_t{l}] & 0x10) != 0;
    return true;
  }
  if (Family() == FAMILY_C || Family() == FAMILY_D) {
    if (!ReadMemory(kMemZoneStateCD, m)) return false;
    *open = m[0x0D] != 0;
    return true;
  }
  return true;
}

bool CUSBDisk::IsPrivateZoneOpen(uint8_t l) {
  bool open = false;
  return ReadZoneOpen(l, &open) && open;
}

bool CUSBDisk::IsWriteProtected(uint8_t l) {
  wpSwitchPresent = 0;
  uint8_t s[512] = {};
  if (!ReadConfig(s, configSelector)) return false;
  switch (Family()) {
    case FAMILY_A:
      if (Variant() == VARIANT_M) return (s[LunRecordM(l)] & 0x80) != 0;
      return s[121] != 0;
    case FAMILY_B: {
      wpSwitchPresent = s[121] != 0;
      bool open = false;
      if (!ReadZoneOpen(l, &open)) return false;
      return (s[LunRecordB(l)] & (open ? 0x08 : 0x80)) != 0;
    }
    case FAMILY_C:
    case FAMILY_D:
      return s[121] != 0;
    default:
      return false;
  }
}

bool CUSBDisk::SetWriteProtect(bool on, uint8_t l) {
  uint8_t s[512] = {};
  auto setBit = [on](uint8_t& flags, uint8_t bit) {
    flags = static_cast<uint8_t>(on ? flags | bit : flags & ~bit);
  };
  switch (Family()) {
    case FAMILY_A:
      if (!ReadConfig(s, configSelector)) return false;
      if (Variant() == VARIANT_M)
        setBit(s[LunRecordM(l)], 0x80);
      else
        s[121] = on ? 1 : 0;
      if (!WriteConfig(s, configSelector)) return false;
      break;
    case FAMILY_B: {
      if (!ReadConfig(s, configSelector)) return false;
      bool open = false;
      if (!ReadZoneOpen(l, &open)) return false;
      setBit(s[LunRecordB(l)], open ? 0x08 : 0x80);
      if (!WriteConfig(s, configSelector)) return false;
      break;
    }
    case FAMILY_C:
    case FAMILY_D:
      break;
    default:
      return false;
  }
  uint8_t cdb[10] = {0xD8, 0x0D};
  cdb[2] = on ? 1 : 0;
  return Send(cdb, false, nullptr, 0, 2, l);
}

// False when a block cannot be read: zeros in its place would decide the
// answer, and the password flows would then use the wrong sector.
bool CUSBDisk::ReadSecureMode(bool* secure) {
  *secure = false;
  if (Family() != FAMILY_B) return true;
  uint8_t mode[512] = {}, marker[512] = {};
  if (!ReadMemory(kMemSecureMode, mode) || !ReadMemory(kMemFirmwareMarker, marker)) return false;
  const bool m = marker[0x18] == SECURE_MARKER_0 && marker[0x19] == SECURE_MARKER_1;
  *secure = (mode[0] & 0x10) ? m : !m;
  return true;
}

bool CUSBDisk::IsSecureController() {
  bool secure = false;
  return ReadSecureMode(&secure) && secure;
}

uint16_t CUSBDisk::ReadFirmwareVersion() {
  uint8_t s[512] = {};
  ReadPhysical(s, 0, 1);
  const uint32_t w = bytes::Get16BE(s + 194);
  FlashGeometry g;
  g.K = 0;
  ReadFlashGeometry(&g);
  uint8_t v[512] = {};
  ReadPhysical(v, g.K * w, 1);
  return bytes::Get16BE(v + 510);
}
