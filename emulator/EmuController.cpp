#include "emulator/EmuController.h"

#include <algorithm>
#include <cstring>

#include "base/Bytes.h"
#include "emulator/EmuCrypto.h"

namespace emu {

namespace {

// Controller memory map.
constexpr uint16_t kMemZoneFamilyCD = 0x004D;  // byte 0x0D of the block at 0x0040
constexpr uint16_t kMemMarkerMode = 0x0064;    // bit 4: how the firmware marker reads
constexpr uint16_t kMemZoneB = 0x0108, kMemSizesB = 0x010E;
constexpr uint16_t kMemZoneM = 0x0158, kMemSizesM = 0x015E;
constexpr uint16_t kMemUnitStride = 14;
constexpr uint16_t kMemDriveSectors = 0x00AB;  // user sectors of the whole drive, big-endian u32
constexpr uint16_t kMemBlocks = 0x01C4;  // active, spare: big-endian u16 each
constexpr uint16_t kMemGeometry = 0x7000;
constexpr uint16_t kMemProgramEnable = 0x705F;
constexpr uint16_t kMemKeyB = 0x8010, kMemKeyA = 0x8020;
constexpr uint16_t kMemMarker = 0x9018;
constexpr uint8_t kZoneBit = 0x10;

constexpr uint8_t kCdFlags = 5;
constexpr uint32_t kMaxChunk = 128;

ScsiAnswer Good(uint32_t length = 0) {
  ScsiAnswer a;
  a.carriedOut = true;
  a.dataLength = length;
  return a;
}

ScsiAnswer Check(SenseCode sense) {
  ScsiAnswer a;
  a.carriedOut = true;
  a.status = kStatusCheckCondition;
  a.sense = sense;
  return a;
}

ScsiAnswer Lost() {
  return ScsiAnswer{};
}

bool NoData(bool dataIn, uint32_t length) {
  return !dataIn && length == 0;
}
bool In(bool dataIn, uint32_t length, uint32_t need) {
  return dataIn && length == need;
}
bool Out(bool dataIn, uint32_t length, uint32_t need) {
  return !dataIn && length == need;
}

bool SignatureValid(const uint8_t* s) {
  return s[1] == static_cast<uint8_t>(~s[0]);
}

}  // namespace

std::array<uint8_t, 18> ScsiAnswer::SenseBytes() const {
  std::array<uint8_t, 18> b{};
  if (status == kStatusGood) return b;
  b[0] = 0x70;
  b[2] = sense.key;
  b[7] = 10;
  b[12] = sense.asc;
  b[13] = sense.ascq;
  return b;
}

std::vector<uint8_t> BuildConfigSector(const ConfigContents& c) {
  std::vector<uint8_t> s(512, 0);
  s[0] = c.signature;
  s[1] = static_cast<uint8_t>(~c.signature);
  bytes::Put16LE(&s[2], c.vid);
  bytes::Put16LE(&s[4], c.pid);
  size_t serialAt = c.layout == Layout::VariantM ? 34 : 18;
  std::memcpy(&s[serialAt], c.serial.data(), std::min<size_t>(25, c.serial.size()));
  if (c.layout == Layout::Legacy) {
    if (c.family == Family::A) bytes::Put32BE(&s[60], c.publicSizes[0]);
    bytes::Put32BE(&s[65], c.starts[0]);
    bytes::Put32BE(&s[69], c.publicSizes[0]);
    bytes::Put32BE(&s[73], c.privateSizes[0]);
  } else {
    s[59] = static_cast<uint8_t>(c.records);
    size_t base = c.layout == Layout::VariantM ? 64 : 60;
    for (int r = 0; r < c.records && r < 3; ++r) {
      uint8_t* rec = &s[base + 13 * r];
      rec[0] = c.flags[r];
      bytes::Put32BE(rec + 1, c.starts[r]);
      bytes::Put32BE(rec + 5, c.publicSizes[r]);
      bytes::Put32BE(rec + 9, c.privateSizes[r]);
    }
  }
  return s;
}

uint64_t CEmuController::PhysicalSectors() const {
  return UserBase() + s_.userSectors;
}

uint32_t CEmuController::ConfigOffset(bool secure) const {
  if (s_.family == Family::B) return secure ? 2 : 1;
  return 0;
}

// --- Memory map -----------------------------------------------------------

uint8_t CEmuController::ReadMemoryByte(uint16_t a) const {
  auto unitByte = [&](uint16_t zoneBase, uint16_t sizeBase, uint8_t* out) {
    for (int l = 0; l < 2; ++l) {
      const UnitState& u = s_.units[l];
      bool present = l < s_.diskUnits;
      uint16_t z = static_cast<uint16_t>(zoneBase + kMemUnitStride * l);
      uint16_t sz = static_cast<uint16_t>(sizeBase + kMemUnitStride * l);
      if (a == z) {
        *out = present && u.privateIn ? kZoneBit : 0;
        return true;
      }
      if (a >= sz && a < sz + 8) {
        uint8_t be[8];
        bytes::Put32BE(be, present ? u.publicSize : 0);
        bytes::Put32BE(be + 4, present ? u.privateSize : 0);
        *out = be[a - sz];
        return true;
      }
    }
    return false;
  };
  uint8_t v = 0;
  if (s_.family == Family::B && unitByte(kMemZoneB, kMemSizesB, &v)) return v;
  if (s_.family == Family::A && s_.variant == Variant::M && unitByte(kMemZoneM, kMemSizesM, &v))
    return v;
  if ((s_.family == Family::C || s_.family == Family::D) && a == kMemZoneFamilyCD)
    return s_.units[0].privateIn ? 1 : 0;
  if (s_.family == Family::B && a == kMemMarkerMode) return s_.secure ? kZoneBit : 0;
  if (s_.family == Family::B && (a == kMemMarker || a == kMemMarker + 1))
    return a == kMemMarker ? 0x31 : 0xF0;
  if ((s_.family == Family::B || s_.variant == Variant::M) && a >= kMemDriveSectors &&
      a < kMemDriveSectors + 4) {
    uint8_t be[4];
    bytes::Put32BE(be, static_cast<uint32_t>(s_.userSectors));
    return be[a - kMemDriveSectors];
  }
  if (a >= kMemBlocks && a < kMemBlocks + 4) {
    uint8_t be[4];
    bytes::Put16BE(be, s_.activeBlock);
    bytes::Put16BE(be + 2, s_.spareBlock);
    return be[a - kMemBlocks];
  }
  const FlashGeometry& g = s_.geometry;
  switch (a) {
    case kMemGeometry + 0x12:
      return g.e12;
    case kMemGeometry + 0x13:
      return g.e13;
    case kMemGeometry + 0x14:
      return g.e14;
    case kMemGeometry + 0x15:
      return g.e15;
    case kMemGeometry + 0x18:
      return g.e18;
    default:
      break;
  }
  auto it = s_.ram.find(a);
  return it == s_.ram.end() ? 0 : it->second;
}

void CEmuController::WriteMemoryByte(uint16_t a, uint8_t value) {
  dirty_ = true;
  auto sizeWrite = [&](uint16_t sizeBase) {
    for (int l = 0; l < s_.diskUnits; ++l) {
      uint16_t sz = static_cast<uint16_t>(sizeBase + kMemUnitStride * l);
      if (a >= sz && a < sz + 8) {
        UnitState& u = s_.units[l];
        uint32_t& field = a < sz + 4 ? u.publicSize : u.privateSize;
        uint8_t be[4];
        bytes::Put32BE(be, field);
        be[(a - sz) % 4] = value;
        field = bytes::Get32BE(be);
        u.privateIn = false;  // a re-sized unit starts again in its public zone
        return true;
      }
    }
    return false;
  };
  if (s_.family == Family::B && sizeWrite(kMemSizesB)) return;
  if (s_.family == Family::A && s_.variant == Variant::M && sizeWrite(kMemSizesM)) return;
  if (a >= kMemBlocks && a < kMemBlocks + 4) {
    uint8_t be[4];
    bytes::Put16BE(be, s_.activeBlock);
    bytes::Put16BE(be + 2, s_.spareBlock);
    be[a - kMemBlocks] = value;
    s_.activeBlock = bytes::Get16BE(be);
    s_.spareBlock = bytes::Get16BE(be + 2);
    return;
  }
  // Status bytes, geometry and the firmware marker read from their fields
  // first, so a write there is taken and has no effect, as on the controller.
  if (value)
    s_.ram[a] = value;
  else
    s_.ram.erase(a);
}

void CEmuController::GetKeys(uint8_t keyA[16], uint8_t keyB[16]) const {
  for (int i = 0; i < 16; ++i) {
    keyA[i] = ReadMemoryByte(static_cast<uint16_t>(kMemKeyA + 15 - i));
    keyB[i] = ReadMemoryByte(static_cast<uint16_t>(kMemKeyB + 15 - i));
  }
}

// --- Flash slots ------------------------------------------------------------

int CEmuController::NewestSlot(uint32_t block, uint32_t offset) {
  uint8_t sector[512];
  int newest = -1;
  for (uint32_t i = 0; i < G(); ++i) {
    if (!f_.ReadSectors(uint64_t(K()) * block + P() * i + offset, 1, sector)) break;
    if (sector[0] == 0 && sector[1] == 0) break;
    if (SignatureValid(sector)) newest = static_cast<int>(i);
  }
  return newest;
}

int CEmuController::ValidPrefix(uint32_t block, uint32_t offset) {
  uint8_t sector[512];
  int n = 0;
  for (uint32_t i = 0; i < G(); ++i, ++n) {
    if (!f_.ReadSectors(uint64_t(K()) * block + P() * i + offset, 1, sector)) break;
    if ((sector[0] == 0 && sector[1] == 0) || !SignatureValid(sector)) break;
  }
  return n;
}

bool CEmuController::BlockBlank(uint32_t block) {
  std::vector<uint8_t> buf(size_t(K()) * 512);
  if (!f_.ReadSectors(uint64_t(K()) * block, K(), buf.data())) return false;
  return std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 0; });
}

void CEmuController::EraseWholeBlock(uint32_t block) {
  std::vector<uint8_t> zero(size_t(K()) * 512, 0);
  f_.WriteSectors(uint64_t(K()) * block, K(), zero.data());
}

bool CEmuController::ReadEffectiveConfig(bool secure, uint8_t* out) {
  std::memset(out, 0, 512);
  if (s_.mirrored) {
    uint32_t o = ConfigOffset(secure);
    int slot = NewestSlot(s_.activeBlock, o);
    if (slot < 0) return false;
    if (!f_.ReadSectors(uint64_t(K()) * s_.activeBlock + P() * uint32_t(slot) + o, 1, out))
      return false;
  } else if (!f_.ReadSectors(secure ? kRawSecureSector : kRawConfigSector, 1, out)) {
    return false;
  }
  return SignatureValid(out);
}

bool CEmuController::WriteOwnConfig(const uint8_t* sector) {
  if (s_.mirrored) return false;  // families C and D keep their sector raw
  return f_.WriteSectors(kRawConfigSector, 1, sector);
}

void CEmuController::LoadUnitsFromConfig() {
  uint8_t c[512];
  if (!ReadEffectiveConfig(false, c)) return;  // unreadable: the last live values stay
  Layout layout = LayoutOf(s_.family, s_.variant);
  if (layout == Layout::Legacy) {
    UnitState& u = s_.units[0];
    u.start = bytes::Get32BE(c + 65);
    u.publicSize = bytes::Get32BE(c + 69);
    u.privateSize = bytes::Get32BE(c + 73);
    u.wpPublic = u.wpPrivate = c[121] != 0;
    s_.diskUnits = 1;
    s_.cdSize = 0;
    return;
  }
  int records = std::min<int>(c[59], 3);
  size_t base = layout == Layout::VariantM ? 64 : 60;
  int disks = 0;
  uint32_t cdStart = 0, cdSize = 0;
  for (int r = 0; r < records; ++r) {
    const uint8_t* rec = c + base + 13 * r;
    if ((rec[0] & kCdFlags) == kCdFlags) {  // bits 0 and 2: the CD unit
      cdStart = bytes::Get32BE(rec + 1);
      cdSize = bytes::Get32BE(rec + 5);
      continue;
    }
    if (disks == 2) continue;
    UnitState& u = s_.units[disks++];
    u.start = bytes::Get32BE(rec + 1);
    u.publicSize = bytes::Get32BE(rec + 5);
    u.privateSize = bytes::Get32BE(rec + 9);
    u.wpPublic = (rec[0] & 0x80) != 0;
    u.wpPrivate = layout == Layout::FamilyB ? (rec[0] & 0x08) != 0 : u.wpPublic;
  }
  s_.diskUnits = std::max(disks, 1);
  if (!disks) s_.units[0] = UnitState{s_.units[0].letter, 0, 0, 0, false, false, false, 0};
  s_.cdStart = cdStart;
  s_.cdSize = cdSize;
  if (cdSize && !s_.cdLetter) {
    for (char l = 'Z'; l >= 'D'; --l)
      if (l != s_.units[0].letter && l != s_.units[1].letter) {
        s_.cdLetter = l;
        break;
      }
  }
}

void CEmuController::PowerOn() {
  dirty_ = true;
  s_.ram.clear();  // key registers, key configuration, program enable, scratch
  s_.preventRemoval = false;
  if (s_.mirrored) {
    // The block pair is rebuilt from the flash, not trusted from before the
    // power went: a full block beside a started one means a move to the
    // spare block was cut short after its first page, so the started one is
    // newer; the block not chosen is erased so that the next move finds it clean.
    const uint32_t x = kConfigBlockFirst, y = kConfigBlockSecond, o = ConfigOffset(false);
    int nx = ValidPrefix(x, o), ny = ValidPrefix(y, o);
    uint32_t hint = IsConfigBlock(s_.activeBlock) ? s_.activeBlock : x;
    int g = static_cast<int>(G());
    uint32_t active = hint;
    if (nx == 0 && ny > 0)
      active = y;
    else if (ny == 0 && nx > 0)
      active = x;
    else if (nx == g && ny > 0 && ny < g)
      active = y;
    else if (ny == g && nx > 0 && nx < g)
      active = x;
    uint32_t spare = active == x ? y : x;
    if (!BlockBlank(spare)) EraseWholeBlock(spare);
    s_.activeBlock = static_cast<uint16_t>(active);
    s_.spareBlock = static_cast<uint16_t>(spare);
  } else {
    s_.activeBlock = kConfigBlockFirst;
    s_.spareBlock = kConfigBlockSecond;
  }
  LoadUnitsFromConfig();
  for (auto& u : s_.units) u.privateIn = false;
}

// --- Logical sectors -----------------------------------------------------------

bool CEmuController::InPrivateZone(uint32_t sector) const {
  for (int l = 0; l < s_.diskUnits; ++l) {
    const UnitState& u = s_.units[l];
    uint64_t from = uint64_t(u.start) + u.publicSize;
    if (sector >= from && sector < from + u.privateSize) return true;
  }
  return false;
}

bool CEmuController::ZoneWriteProtected(uint32_t sector) const {
  for (int l = 0; l < s_.diskUnits; ++l) {
    const UnitState& u = s_.units[l];
    uint64_t pubEnd = uint64_t(u.start) + u.publicSize;
    if (sector >= u.start && sector < pubEnd) return u.wpPublic;
    if (sector >= pubEnd && sector < pubEnd + u.privateSize) return u.wpPrivate;
  }
  return false;
}

bool CEmuController::ReadLogical(uint32_t sector, uint32_t count, uint8_t* out) {
  if (!f_.ReadSectors(UserBase() + sector, count, out)) return false;
  if (s_.family == Family::B && s_.secure) {
    uint8_t keyA[16], keyB[16];
    GetKeys(keyA, keyB);
    for (uint32_t i = 0; i < count; ++i)
      if (InPrivateZone(sector + i)) DecryptSector(keyA, keyB, sector + i, out + 512 * i);
  }
  return true;
}

bool CEmuController::WriteLogical(uint32_t sector, uint32_t count, const uint8_t* in,
                                  uint32_t* landed, std::optional<uint32_t> torn) {
  uint32_t n = torn ? std::min(*torn, count) : count;
  std::vector<uint8_t> buf(in, in + size_t(n) * 512);
  if (s_.family == Family::B && s_.secure) {
    uint8_t keyA[16], keyB[16];
    GetKeys(keyA, keyB);
    for (uint32_t i = 0; i < n; ++i)
      if (InPrivateZone(sector + i)) EncryptSector(keyA, keyB, sector + i, buf.data() + 512 * i);
  }
  *landed = n;
  s_.userWrites += n;
  dirty_ = true;
  return n == 0 || f_.WriteSectors(UserBase() + sector, n, buf.data());
}

bool CEmuController::ReadZone(int unit, bool privateZone, uint32_t lba, uint32_t count,
                              uint8_t* out) {
  const UnitState& u = s_.units[unit];
  uint32_t size = privateZone ? u.privateSize : u.publicSize;
  if (uint64_t(lba) + count > size) return false;
  return ReadLogical(u.start + (privateZone ? u.publicSize : 0) + lba, count, out);
}

bool CEmuController::WriteZone(int unit, bool privateZone, uint32_t lba, uint32_t count,
                               const uint8_t* in) {
  const UnitState& u = s_.units[unit];
  const uint32_t size = privateZone ? u.privateSize : u.publicSize;
  if (uint64_t(lba) + count > size || (privateZone ? u.wpPrivate : u.wpPublic)) return false;
  uint32_t landed = 0;
  return WriteLogical(u.start + (privateZone ? u.publicSize : 0) + lba, count, in, &landed,
                      std::nullopt);
}

// --- Commands -----------------------------------------------------------------

ScsiAnswer CEmuController::Execute(int unit, uint8_t lunField, const uint8_t* cdb, bool dataIn,
                                   uint8_t* data, uint32_t length,
                                   std::optional<uint32_t> tornSectors) {
  bool handled = false;
  ScsiAnswer a = Vendor(unit, lunField, cdb, dataIn, data, length, tornSectors, &handled);
  if (handled) return a;
  if (unit == kCdUnit) return CdCommand(cdb, dataIn, data, length);
  return DiskCommand(unit, lunField, cdb, dataIn, data, length, tornSectors);
}

ScsiAnswer CEmuController::CdCommand(const uint8_t* cdb, bool dataIn, uint8_t* data,
                                     uint32_t length) {
  const uint32_t blocks = s_.cdSize / 4;  // 2048-byte blocks
  switch (cdb[0]) {
    case 0x00:
      return NoData(dataIn, length) ? Good() : Check(kSenseInvalidField);
    case 0x12: {
      if (!dataIn || length < 5) return Check(kSenseInvalidField);
      uint8_t inq[36] = {0x05, 0x80, 0x02, 0x02, 31};
      std::memcpy(inq + 8, "TESSEL  CD-ROM          1.00", 28);
      uint32_t n = std::min<uint32_t>(length, 36);
      std::memcpy(data, inq, n);
      return Good(n);
    }
    case 0x25:
      if (!In(dataIn, length, 8)) return Check(kSenseInvalidField);
      bytes::Put32BE(data, blocks ? blocks - 1 : 0);
      bytes::Put32BE(data + 4, 2048);
      return Good(8);
    case 0x28: {
      uint32_t lba = bytes::Get32BE(cdb + 2), n = bytes::Get16BE(cdb + 7);
      if (!In(dataIn, length, n * 2048)) return Check(kSenseInvalidField);
      if (uint64_t(lba) + n > blocks) return Check(kSenseLbaOutOfRange);
      if (!f_.ReadSectors(UserBase() + s_.cdStart + uint64_t(lba) * 4, n * 4, data)) return Lost();
      return Good(length);
    }
    case 0x2A:
      return Check(kSenseWriteProtected);
    default:
      return Check(kSenseInvalidOpcode);
  }
}

ScsiAnswer CEmuController::DiskCommand(int unit, uint8_t, const uint8_t* cdb, bool dataIn,
                                       uint8_t* data, uint32_t length,
                                       std::optional<uint32_t> torn) {
  UnitState& u = s_.units[unit];
  const uint32_t base = u.start + (u.privateIn ? u.publicSize : 0);
  const uint32_t size = u.privateIn ? u.privateSize : u.publicSize;
  const bool wp = u.privateIn ? u.wpPrivate : u.wpPublic;
  switch (cdb[0]) {
    case 0x00:  // TEST UNIT READY
      if (!NoData(dataIn, length)) return Check(kSenseInvalidField);
      return size ? Good() : Check(kSenseNoMedium);
    case 0x03: {  // REQUEST SENSE: nothing is ever left pending
      if (!dataIn) return Check(kSenseInvalidField);
      uint32_t n = std::min<uint32_t>(length, 18);
      std::memset(data, 0, n);
      if (n) data[0] = 0x70;
      if (n > 7) data[7] = 10;
      return Good(n);
    }
    case 0x12: {  // INQUIRY
      if (!dataIn || length < 5) return Check(kSenseInvalidField);
      uint8_t inq[36] = {0x00, 0x80, 0x02, 0x02, 31};
      std::memcpy(inq + 8, "TESSEL  Flash Disk      1.00", 28);
      uint32_t n = std::min<uint32_t>(length, 36);
      std::memcpy(data, inq, n);
      return Good(n);
    }
    case 0x1A: {  // MODE SENSE(6): header only, with the write-protect bit
      if (!dataIn || length < 4) return Check(kSenseInvalidField);
      std::memset(data, 0, 4);
      data[0] = 3;
      data[2] = wp ? 0x80 : 0;
      return Good(4);
    }
    case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
      if (!NoData(dataIn, length)) return Check(kSenseInvalidField);
      s_.preventRemoval = (cdb[4] & 1) != 0;
      dirty_ = true;
      return Good();
    case 0x25:  // READ CAPACITY(10): the last address, not the count
      if (!In(dataIn, length, 8)) return Check(kSenseInvalidField);
      if (!size) return Check(kSenseNoMedium);
      bytes::Put32BE(data, size - 1);
      bytes::Put32BE(data + 4, 512);
      return Good(8);
    case 0x28:
    case 0x2A: {
      const bool write = cdb[0] == 0x2A;
      uint32_t lba = bytes::Get32BE(cdb + 2), n = bytes::Get16BE(cdb + 7);
      if (write ? !Out(dataIn, length, n * 512) : !In(dataIn, length, n * 512))
        return Check(kSenseInvalidField);
      if (!size) return Check(kSenseNoMedium);
      // Family A (but variant M) serves its hidden zone through the plain
      // commands: in the public zone they reach on into the private zone.
      uint32_t bound = LegacyA() && !u.privateIn ? u.publicSize + u.privateSize : size;
      if (uint64_t(lba) + n > bound || uint64_t(base) + lba + n > s_.userSectors)
        return Check(kSenseLbaOutOfRange);
      if (!write) return ReadLogical(base + lba, n, data) ? Good(length) : Lost();
      if (wp) return Check(kSenseWriteProtected);
      uint32_t landed = 0;
      if (!WriteLogical(base + lba, n, data, &landed, torn)) return Check(kSenseWriteFault);
      return torn ? Lost() : Good(length);
    }
    default:
      return Check(kSenseInvalidOpcode);
  }
}

ScsiAnswer CEmuController::Vendor(int unit, uint8_t lunField, const uint8_t* cdb, bool dataIn,
                                  uint8_t* data, uint32_t length, std::optional<uint32_t> torn,
                                  bool* handled) {
  *handled = true;
  const bool isDisk = unit != kCdUnit;
  const uint8_t op = cdb[0];
  auto selectorOk = [&](uint8_t sel, bool* secure) {
    *secure = false;
    if (s_.family == Family::A) return sel == 16;
    if (sel == 1) return true;
    if (sel == 2 && s_.family == Family::B && s_.secure) return *secure = true;
    return false;
  };
  switch (op) {
    case 0xCA: {  // identify
      if (!In(dataIn, length, 512)) return Check(kSenseInvalidField);
      std::memset(data, 0, 512);
      bytes::Put32BE(data, ControllerIdOf(s_.family, s_.variant));
      bytes::Put16BE(data + 4, s_.firmwareVersion);
      std::memcpy(data + 8, "TESSEL", 6);
      return Good(512);
    }
    case 0xD4: {  // read the raw configuration sector
      bool secure;
      if (!In(dataIn, length, 512) || !selectorOk(cdb[5], &secure))
        return Check(kSenseInvalidField);
      if (!s_.mirrored) {
        if (!f_.ReadSectors(secure ? kRawSecureSector : kRawConfigSector, 1, data)) return Lost();
        return Good(512);
      }
      // A mirrored controller answers with the identity of its newest flash
      // copy, marked by the signature repeated at bytes 64 and 128.
      uint8_t copy[512];
      std::memset(data, 0, 512);
      const uint32_t o = ConfigOffset(secure);
      const int slot = NewestSlot(s_.activeBlock, o);
      if (slot >= 0 &&
          f_.ReadSectors(uint64_t(K()) * s_.activeBlock + P() * uint32_t(slot) + o, 1, copy)) {
        std::memcpy(data, copy, 6);
        data[64] = data[128] = copy[0];
      }
      return Good(512);
    }
    case 0xD3: {  // write the raw configuration sector
      bool secure;
      if (!Out(dataIn, length, 512) || !selectorOk(cdb[5], &secure) || s_.mirrored)
        return Check(kSenseInvalidField);
      if (!f_.WriteSectors(secure ? kRawSecureSector : kRawConfigSector, 1, data)) return Lost();
      return Good(512);
    }
    case 0xC0: {  // read controller memory
      if (!In(dataIn, length, 512)) return Check(kSenseInvalidField);
      uint16_t addr = bytes::Get16BE(cdb + 2);
      for (uint32_t i = 0; i < 512; ++i) data[i] = ReadMemoryByte(static_cast<uint16_t>(addr + i));
      return Good(512);
    }
    case 0xC1:  // write one byte of controller memory
      if (!NoData(dataIn, length)) return Check(kSenseInvalidField);
      WriteMemoryByte(bytes::Get16BE(cdb + 2), cdb[4]);
      return Good();
    case 0xCE: {  // query a flash page
      uint32_t page = bytes::Get32BE(cdb + 2);
      if (!In(dataIn, length, 512) || uint64_t(page) * P() >= PhysicalSectors())
        return Check(kSenseInvalidField);
      std::memset(data, 0, 512);
      data[1] = static_cast<uint8_t>(s_.geometry.Units());
      data[2] = s_.programCode;
      bytes::Put32BE(data + 4, page);
      bytes::Put16BE(data + 8, static_cast<uint16_t>(page / G()));
      return Good(512);
    }
    case 0xC5: {  // erase one unit's part of a configuration block
      if (!NoData(dataIn, length)) return Check(kSenseInvalidField);
      uint16_t low = bytes::Get16BE(cdb + 2);
      uint32_t unitNo = cdb[6], block = 0;
      bool found = false;
      for (uint32_t b : {kConfigBlockFirst, kConfigBlockSecond})
        if (((uint64_t(K()) * b) & 0xFFFF) == low && !found) {
          block = b;
          found = true;
        }
      if (!found || unitNo >= s_.geometry.Units()) return Check(kSenseInvalidField);
      if (ReadMemoryByte(kMemProgramEnable) != s_.programCode) return Check(kSenseWriteProtected);
      const uint32_t per = P() / s_.geometry.Units();
      std::vector<uint8_t> zero(size_t(per) * 512, 0);
      for (uint32_t i = 0; i < G(); ++i)
        f_.WriteSectors(uint64_t(K()) * block + P() * i + per * unitNo, per, zero.data());
      return Good();
    }
    case 0xC4:
    case 0xC3: {  // physical sectors
      const bool write = op == 0xC3;
      uint32_t lba = bytes::Get32BE(cdb + 2), n = cdb[8];
      if (write ? !Out(dataIn, length, n * 512) || cdb[6] != 0x07 : !In(dataIn, length, n * 512))
        return Check(kSenseInvalidField);
      if (uint64_t(lba) + n > PhysicalSectors()) return Check(kSenseLbaOutOfRange);
      if (!write) return f_.ReadSectors(lba, n, data) ? Good(length) : Lost();
      uint32_t land = torn ? std::min(*torn, n) : n;
      for (uint32_t i = 0; i < land; ++i) {
        uint64_t sector = uint64_t(lba) + i;
        uint32_t block = static_cast<uint32_t>(sector / K());
        if (block < kSystemBlocks && !IsConfigBlock(block)) return Check(kSenseWriteProtected);
        if (IsConfigBlock(block)) {
          if (ReadMemoryByte(kMemProgramEnable) != s_.programCode)
            return Check(kSenseWriteProtected);
          // Flash programs only erased cells: a page written twice without an
          // erase keeps the union of both contents.
          uint8_t old[512];
          if (!f_.ReadSectors(sector, 1, old)) return Lost();
          for (int b = 0; b < 512; ++b) old[b] |= data[512 * i + b];
          if (!f_.WriteSectors(sector, 1, old)) return Lost();
        } else if (!f_.WriteSectors(sector, 1, data + 512 * i)) {
          return Lost();
        }
      }
      return torn ? Lost() : Good(length);
    }
    case 0xD8:
      break;
    default:
      *handled = false;
      return ScsiAnswer{};
  }

  // D8 xx: zones, hidden sectors, write protection.
  const uint8_t sub = cdb[1];
  auto lunUnit = [&]() -> int { return lunField < s_.diskUnits ? lunField : -1; };
  switch (sub) {
    case 0x04: {  // switch zone of the open unit
      if (!NoData(dataIn, length) || !isDisk) return Check(kSenseInvalidField);
      UnitState& u = s_.units[unit];
      if (!u.privateSize && !u.privateIn) return Check(kSenseInvalidField);
      u.privateIn = !u.privateIn;
      ++u.mediaChanges;
      dirty_ = true;
      return Good();
    }
    case 0x07:
    case 0x08: {  // hidden sectors, drive-wide addresses
      if (LegacyA()) return Check(kSenseInvalidOpcode);
      const bool write = sub == 0x08;
      uint32_t lba = bytes::Get32BE(cdb + 2), n = cdb[8];
      if (write ? !Out(dataIn, length, n * 512) : !In(dataIn, length, n * 512))
        return Check(kSenseInvalidField);
      if (uint64_t(lba) + n > s_.userSectors) return Check(kSenseLbaOutOfRange);
      if (!write) return ReadLogical(lba, n, data) ? Good(length) : Lost();
      for (uint32_t i = 0; i < n; ++i)
        if (ZoneWriteProtected(lba + i)) return Check(kSenseWriteProtected);
      uint32_t landed = 0;
      if (!WriteLogical(lba, n, data, &landed, torn)) return Check(kSenseWriteFault);
      return torn ? Lost() : Good(length);
    }
    case 0x09: {  // total capacity of the open unit
      if (!In(dataIn, length, 8) || !isDisk) return Check(kSenseInvalidField);
      const UnitState& u = s_.units[unit];
      bytes::Put32BE(data, u.publicSize + u.privateSize);
      bytes::Put32BE(data + 4, 512);
      return Good(8);
    }
    case 0x0A: {  // zone sizes
      if (s_.family == Family::A && s_.variant != Variant::M) {
        int l = lunUnit();
        if (!NoData(dataIn, length) || l < 0) return Check(kSenseInvalidField);
        s_.units[l].publicSize = bytes::Get32BE(cdb + 2);
        s_.units[l].privateSize = bytes::Get32BE(cdb + 6);
        s_.units[l].privateIn = false;
        dirty_ = true;
        return Good();
      }
      if (s_.family == Family::C || s_.family == Family::D) {
        if (!Out(dataIn, length, 8)) return Check(kSenseInvalidField);
        UnitState& u = s_.units[0];
        u.publicSize = bytes::Get32BE(data);
        u.privateSize = bytes::Get32BE(data + 4);
        u.privateIn = false;
        dirty_ = true;
        uint8_t c[512];
        if (ReadEffectiveConfig(false, c)) {
          bytes::Put32BE(c + 69, u.publicSize);
          bytes::Put32BE(c + 73, u.privateSize);
          if (!WriteOwnConfig(c)) return Check(kSenseWriteFault);
        }
        return Good(8);
      }
      return Check(kSenseInvalidOpcode);  // families B and variant M size through memory
    }
    case 0x0B: {  // media refresh
      int l = lunUnit();
      if (!NoData(dataIn, length) || l < 0) return Check(kSenseInvalidField);
      ++s_.units[l].mediaChanges;
      dirty_ = true;
      return Good();
    }
    case 0x0D: {  // write protection of a unit (family B: of its visible zone)
      int l = lunUnit();
      if (!NoData(dataIn, length) || l < 0 || cdb[2] > 1) return Check(kSenseInvalidField);
      UnitState& u = s_.units[l];
      bool on = cdb[2] != 0;
      if (s_.family == Family::B)
        (u.privateIn ? u.wpPrivate : u.wpPublic) = on;
      else
        u.wpPublic = u.wpPrivate = on;
      dirty_ = true;
      if (s_.family == Family::C || s_.family == Family::D) {
        uint8_t c[512];
        if (ReadEffectiveConfig(false, c)) {
          c[121] = on;
          if (!WriteOwnConfig(c)) return Check(kSenseWriteFault);
        }
      }
      return Good();
    }
    default:
      return Check(kSenseInvalidOpcode);
  }
}

}  // namespace emu
