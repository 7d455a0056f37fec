// CUSBDisk: the configuration sector, raw or mirrored in flash slots, and the
// operations that read, change and write it for each family.
#include <cstring>
#include <vector>

#include "base/Bytes.h"
#include "device/ControllerMemory.h"
#include "device/USBDisk.h"

namespace {

using config::ConfigSector;
using config::Layout;
using config::LunRecord;
using config::SecurityRecord;

// Geometry exponents read at 0x7000; beyond these the answer is not a real
// flash part and a page buffer of its size is refused.
constexpr uint32_t kMaxSectorsPerPage = 256;
constexpr uint32_t kMaxPagesPerBlock = 4096;

// The password and hint of unit l, where the layout keeps them, into the
// sector (`toSector`) or out of it.
void CopyPassword(const ConfigSector& c, uint8_t l, char* password, char* hint, bool toSector) {
  const config::LayoutTable& t = c.table();
  uint8_t* p = c.bytes() + t.password;
  uint8_t* h = c.bytes() + t.hint;
  size_t pn = t.passwordLength, hn = t.hintLength;
  if (config::HasRecords(c.layout())) {
    p = c.Security(l) + SecurityRecord::kPassword;
    h = c.Security(l) + SecurityRecord::kHint;
    pn = SecurityRecord::kPasswordLength;
    hn = SecurityRecord::kHintLength;
  }
  if (toSector) {
    std::memcpy(p, password, pn);
    std::memcpy(h, hint, hn);
  } else {
    std::memcpy(password, p, pn);
    std::memcpy(hint, h, hn);
  }
}

}  // namespace

bool CUSBDisk::ReadFlashGeometry(FlashGeometry* g) {
  uint8_t m[512] = {};
  if (!ReadMemory(mem::kGeometry, m)) return false;
  const uint32_t e12 = m[mem::kGeometryUnits], e13 = m[mem::kGeometryE13],
                 e14 = m[mem::kGeometryE14], e15 = m[mem::kGeometryE15],
                 e18 = m[mem::kGeometryPages];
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
  if (buffer[config::kSignature] != buffer[config::kMirrorMark1] ||
      buffer[config::kSignature] != buffer[config::kMirrorMark2]) {
    mirroredConfig = 0;
    return true;
  }
  mirroredConfig = 1;
  uint8_t m[512] = {};
  FlashGeometry g;
  if (!ReadMemory(mem::kBlockNumbers, m) || !ReadFlashGeometry(&g)) return false;
  const uint32_t o = ConfigOffset(selector);
  if (o >= g.P) return false;  // pages too small to hold this sector
  const uint32_t active = bytes::Get16BE(m);
  const uint32_t spare = bytes::Get16BE(m + 2);
  if (configSlot >= g.G) configSlot = 0;

  uint8_t scratch[512] = {};
  auto readable = [&](uint32_t block, uint32_t slot) {
    std::memset(scratch, 0, sizeof scratch);
    return ReadPhysical(scratch, g.K * block + g.P * slot + o, 1) && config::SignatureOk(scratch);
  };
  uint32_t block = active;
  if (!readable(active, configSlot)) {
    if (configSlot != 0 && readable(active, 0)) {
      // Another process moved the copies to a fresh block since this one
      // last read: its slot index belongs to the old block.
      configSlot = 0;
    } else if (spare != active && readable(spare, 0) &&
               std::memcmp(scratch, buffer, config::kIdentityLength) == 0) {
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
    if (std::memcmp(scratch, buffer, config::kIdentityLength) == 0) {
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
  if (!ReadMemory(mem::kBlockNumbers, m) || !ReadFlashGeometry(&g)) return false;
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
  WriteMemoryByte(mem::kProgramEnable, answer[mem::kQueryAnswerByte]);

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
      WriteMemoryByte(mem::kBlockNumbers + 0, static_cast<uint8_t>(w1 >> 8));
      WriteMemoryByte(mem::kBlockNumbers + 1, static_cast<uint8_t>(w1));
      WriteMemoryByte(mem::kBlockNumbers + 2, static_cast<uint8_t>(w0 >> 8));
      WriteMemoryByte(mem::kBlockNumbers + 3, static_cast<uint8_t>(w0));
      exchanged = ReadMemory(mem::kBlockNumbers, m) && bytes::Get16BE(m) == w1 &&
                  bytes::Get16BE(m + 2) == w0;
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
  bool secure = false;
  if (!ReadSecureMode(&secure)) return false;
  if (secure) {
    if (!ReadConfig(s, static_cast<uint8_t>(configSelector + 1))) return false;
    std::memcpy(hint, s + config::SecureRecordAt(l) + config::SecureRecord::kHint,
                config::SecurityRecord::kHintLength);
    return true;
  }
  if (!IsKnownFamily(Family())) return false;
  if (!ReadConfig(s, configSelector)) return false;
  CopyPassword(ConfigSector(s, Layout()), l, password, hint, false);
  return true;
}

bool CUSBDisk::WritePassword(uint8_t l) {
  bool secure = false;
  if (!ReadSecureMode(&secure)) return false;
  if (secure) return true;
  if (!IsKnownFamily(Family())) return false;
  uint8_t s[512] = {};
  if (!ReadConfig(s, configSelector)) return false;
  CopyPassword(ConfigSector(s, Layout()), l, password, hint, true);
  return WriteConfig(s, configSelector);
}

bool CUSBDisk::WriteSizeMirror(uint16_t address, uint32_t publicSectors, uint32_t privateSectors) {
  uint8_t b[8];
  bytes::Put32BE(b, publicSectors);
  bytes::Put32BE(b + 4, privateSectors);
  for (int i = 0; i < 8; ++i) WriteMemoryByte(static_cast<uint16_t>(address + i), b[i]);
  return true;
}

static uint16_t SizeMirror(uint16_t base, uint8_t l) {
  return static_cast<uint16_t>(base + mem::kUnitStride * l);
}

bool CUSBDisk::SetZoneSizes(uint32_t pub, uint32_t priv, uint8_t l) {
  uint8_t s[512] = {};
  const ConfigSector c(s, Layout());
  switch (Family()) {
    case FAMILY_A: {
      if (!ReadConfig(s, configSelector)) return false;
      const bool m = c.layout() == Layout::VariantM;
      if (m) {
        c.SetSizes(l, pub, priv);
      } else {
        c.SetVisibleSize(pub);
        c.SetSizes(0, pub, priv);
      }
      if (!WriteConfig(s, configSelector)) return false;
      if (m) return WriteSizeMirror(SizeMirror(mem::kSizesM, l), pub, priv);
      return Send(cmd::ZoneSizesInBlock(pub, priv), false, nullptr, 0, 2, l);
    }
    case FAMILY_B:
      if (!ReadConfig(s, configSelector)) return false;
      c.SetSizes(l, pub, priv);
      if (!WriteConfig(s, configSelector)) return false;
      return WriteSizeMirror(SizeMirror(mem::kSizesB, l), pub, priv);
    case FAMILY_C:
    case FAMILY_D: {
      uint8_t data[8];
      bytes::Put32BE(data, pub);
      bytes::Put32BE(data + 4, priv);
      return Send(cmd::ZoneSizes(), false, data, sizeof data, 2);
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
  const ConfigSector c(s, Layout());
  const config::LayoutTable& t = c.table();
  std::memset(s + t.tableStart, 0, t.tableEnd - t.tableStart);
  const uint32_t L0 = size0 ? size0 : size1;
  const uint32_t L1 = size0 ? size1 : 0;
  uint8_t count;
  if (L0) {
    count = static_cast<uint8_t>(1 + (L1 != 0) + (cdSize != 0));
  } else {
    if (!cdSize) return false;
    count = 1;
  }
  if (config::HasRecords(c.layout())) {
    auto put = [&](size_t i, uint8_t flags, uint32_t first, uint32_t size) {
      c.Flags(i) = flags;
      c.SetStart(i, first);
      bytes::Put32BE(c.Record(i) + LunRecord::kPublicSize, size);
    };
    put(0, 0, start, L0);
    c.SetStart(1, start + L0);
    if (L1) {
      put(1, 0, start + L0, L1);
      if (cdSize) put(2, LunRecord::kCdUnit, start + L0 + L1, cdSize);
    } else if (cdSize) {
      put(1, LunRecord::kCdUnit, start + L0, cdSize);
    }
  }
  c.RecordCount() = count;
  return WriteConfig(s, configSelector);
}

bool CUSBDisk::IsPrivateZonePresent(uint8_t l) {
  uint8_t s[512] = {};
  if (!ReadConfig(s, configSelector)) return false;
  const ConfigSector c(s, Layout());
  return c.PrivateSize(config::HasRecords(c.layout()) ? l : 0) != 0;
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
    *open = visible != ConfigSector(s, Layout()).VisibleSize();
    return true;
  }
  if (Variant() == VARIANT_M || Family() == FAMILY_B) {
    if (!ReadMemory(Variant() == VARIANT_M ? mem::kZoneStateM : mem::kZoneStateB, m)) return false;
    *open = (m[mem::kZoneStateByte + mem::kUnitStride * size_t{l}] & mem::kZoneBit) != 0;
    return true;
  }
  if (Family() == FAMILY_C || Family() == FAMILY_D) {
    if (!ReadMemory(mem::kZoneStateCD, m)) return false;
    *open = m[mem::kZoneStateCDByte] != 0;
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
  const ConfigSector c(s, Layout());
  switch (Family()) {
    case FAMILY_A:
      if (c.layout() == Layout::VariantM) return (c.Flags(l) & LunRecord::kProtectPublic) != 0;
      return c.WriteProtectByte() != 0;
    case FAMILY_B: {
      wpSwitchPresent = c.WriteProtectByte() != 0;
      bool open = false;
      if (!ReadZoneOpen(l, &open)) return false;
      return (c.Flags(l) & (open ? LunRecord::kProtectPrivate : LunRecord::kProtectPublic)) != 0;
    }
    case FAMILY_C:
    case FAMILY_D:
      return c.WriteProtectByte() != 0;
    default:
      return false;
  }
}

bool CUSBDisk::SetWriteProtect(bool on, uint8_t l) {
  uint8_t s[512] = {};
  const ConfigSector c(s, Layout());
  auto setBit = [on](uint8_t& flags, uint8_t bit) {
    flags = static_cast<uint8_t>(on ? flags | bit : flags & ~bit);
  };
  switch (Family()) {
    case FAMILY_A:
      if (!ReadConfig(s, configSelector)) return false;
      if (c.layout() == Layout::VariantM)
        setBit(c.Flags(l), LunRecord::kProtectPublic);
      else
        c.WriteProtectByte() = on ? 1 : 0;
      if (!WriteConfig(s, configSelector)) return false;
      break;
    case FAMILY_B: {
      if (!ReadConfig(s, configSelector)) return false;
      bool open = false;
      if (!ReadZoneOpen(l, &open)) return false;
      setBit(c.Flags(l), open ? LunRecord::kProtectPrivate : LunRecord::kProtectPublic);
      if (!WriteConfig(s, configSelector)) return false;
      break;
    }
    case FAMILY_C:
    case FAMILY_D:
      break;
    default:
      return false;
  }
  return Send(cmd::WriteProtect(on), false, nullptr, 0, 2, l);
}

// False when a block cannot be read: zeros in its place would decide the
// answer, and the password flows would then use the wrong sector.
bool CUSBDisk::ReadSecureMode(bool* secure) {
  *secure = false;
  if (Family() != FAMILY_B) return true;
  uint8_t mode[512] = {}, marker[512] = {};
  if (!ReadMemory(mem::kSecureMode, mode) || !ReadMemory(mem::kFirmwareBlock, marker)) return false;
  const bool m = marker[mem::kMarkerByte] == SECURE_MARKER_0 &&
                 marker[mem::kMarkerByte + 1] == SECURE_MARKER_1;
  *secure = (mode[0] & mem::kZoneBit) ? m : !m;
  return true;
}

bool CUSBDisk::IsSecureController() {
  bool secure = false;
  return ReadSecureMode(&secure) && secure;
}

uint16_t CUSBDisk::ReadFirmwareVersion() {
  uint8_t s[512] = {};
  ReadPhysical(s, 0, 1);
  const uint32_t w = bytes::Get16BE(s + mem::kVersionBlockField);
  FlashGeometry g;
  g.K = 0;
  ReadFlashGeometry(&g);
  uint8_t v[512] = {};
  ReadPhysical(v, g.K * w, 1);
  return bytes::Get16BE(v + mem::kVersionField);
}
