#include "emulator/EmuController.h"

#include <algorithm>
#include <cstring>

#include "base/Bytes.h"
#include "device/CommandBlocks.h"
#include "device/ControllerIds.h"
#include "device/ControllerMemory.h"
#include "emulator/EmuCrypto.h"

namespace emu {

namespace {

using config::ConfigSector;
using config::LunRecord;

// Controller memory map (device/ControllerMemory.h), as single bytes.
constexpr uint16_t kMemZoneFamilyCD = mem::kZoneStateCD + mem::kZoneStateCDByte;
constexpr uint16_t kMemZoneB = mem::kZoneStateB + mem::kZoneStateByte;
constexpr uint16_t kMemZoneM = mem::kZoneStateM + mem::kZoneStateByte;
constexpr uint16_t kMemMarker = mem::kFirmwareBlock + mem::kMarkerByte;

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

// The standard inquiry answer of a removable unit of `deviceType`; `ids` is
// the vendor, product and revision, 28 characters.
ScsiAnswer Inquiry(uint8_t deviceType, const char* ids, bool dataIn, uint8_t* data,
                   uint32_t length) {
  if (!dataIn || length < 5) return Check(kSenseInvalidField);
  uint8_t inq[36] = {deviceType, 0x80, 0x02, 0x02, 31};
  std::memcpy(inq + 8, ids, 28);
  const uint32_t n = std::min<uint32_t>(length, 36);
  std::memcpy(data, inq, n);
  return Good(n);
}

bool SignatureValid(const uint8_t* s) {
  return config::SignatureOk(s);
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
  std::vector<uint8_t> s(config::kSectorSize, 0);
  const ConfigSector sector(s.data(), c.layout);
  s[config::kSignature] = c.signature;
  s[config::kSignatureCheck] = static_cast<uint8_t>(~c.signature);
  bytes::Put16LE(&s[config::kVendorId], c.vid);
  bytes::Put16LE(&s[config::kProductId], c.pid);
  std::memcpy(sector.Serial(), c.serial.data(), std::min(config::kSerialLength, c.serial.size()));
  if (c.layout == Layout::Legacy) {
    if (c.family == Family::A) sector.SetVisibleSize(c.publicSizes[0]);
    sector.SetStart(0, c.starts[0]);
    sector.SetSizes(0, c.publicSizes[0], c.privateSizes[0]);
  } else {
    sector.RecordCount() = static_cast<uint8_t>(c.records);
    for (int r = 0; r < c.records && r < 3; ++r) {
      sector.Flags(r) = c.flags[r];
      sector.SetStart(r, c.starts[r]);
      sector.SetSizes(r, c.publicSizes[r], c.privateSizes[r]);
    }
  }
  return s;
}

uint64_t CEmuController::PhysicalSectors() const {
  return UserBase() + s_.userSectors;
}

uint32_t CEmuController::ConfigOffset(bool secure) const {
  if (s_.family == Family::B) return secure ? CONFIG_SELECTOR_SECURE : CONFIG_SELECTOR_OTHERS;
  return 0;
}

// --- Memory map -----------------------------------------------------------

uint8_t CEmuController::ReadMemoryByte(uint16_t a) const {
  auto unitByte = [&](uint16_t zoneBase, uint16_t sizeBase, uint8_t* out) {
    for (int l = 0; l < 2; ++l) {
      const UnitState& u = s_.units[l];
      bool present = l < s_.diskUnits;
      uint16_t z = static_cast<uint16_t>(zoneBase + mem::kUnitStride * l);
      uint16_t sz = static_cast<uint16_t>(sizeBase + mem::kUnitStride * l);
      if (a == z) {
        *out = present && u.privateIn ? mem::kZoneBit : 0;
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
  if (s_.family == Family::B && unitByte(kMemZoneB, mem::kSizesB, &v)) return v;
  if (s_.family == Family::A && s_.variant == Variant::M && unitByte(kMemZoneM, mem::kSizesM, &v))
    return v;
  if ((s_.family == Family::C || s_.family == Family::D) && a == kMemZoneFamilyCD)
    return s_.units[0].privateIn ? 1 : 0;
  if (s_.family == Family::B && a == mem::kSecureMode) return s_.secure ? mem::kZoneBit : 0;
  if (s_.family == Family::B && (a == kMemMarker || a == kMemMarker + 1))
    return a == kMemMarker ? SECURE_MARKER_0 : SECURE_MARKER_1;
  if ((s_.family == Family::B || s_.variant == Variant::M) && a >= mem::kDriveSectors &&
      a < mem::kDriveSectors + 4) {
    uint8_t be[4];
    bytes::Put32BE(be, static_cast<uint32_t>(s_.userSectors));
    return be[a - mem::kDriveSectors];
  }
  if (a >= mem::kBlockNumbers && a < mem::kBlockNumbers + 4) {
    uint8_t be[4];
    bytes::Put16BE(be, s_.activeBlock);
    bytes::Put16BE(be + 2, s_.spareBlock);
    return be[a - mem::kBlockNumbers];
  }
  const FlashGeometry& g = s_.geometry;
  switch (a) {
    case mem::kGeometry + mem::kGeometryUnits:
      return g.e12;
    case mem::kGeometry + mem::kGeometryE13:
      return g.e13;
    case mem::kGeometry + mem::kGeometryE14:
      return g.e14;
    case mem::kGeometry + mem::kGeometryE15:
      return g.e15;
    case mem::kGeometry + mem::kGeometryPages:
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
      uint16_t sz = static_cast<uint16_t>(sizeBase + mem::kUnitStride * l);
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
  if (s_.family == Family::B && sizeWrite(mem::kSizesB)) return;
  if (s_.family == Family::A && s_.variant == Variant::M && sizeWrite(mem::kSizesM)) return;
  if (a >= mem::kBlockNumbers && a < mem::kBlockNumbers + 4) {
    uint8_t be[4];
    bytes::Put16BE(be, s_.activeBlock);
    bytes::Put16BE(be + 2, s_.spareBlock);
    be[a - mem::kBlockNumbers] = value;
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
    keyA[i] = ReadMemoryByte(static_cast<uint16_t>(mem::kKeyA + 15 - i));
    keyB[i] = ReadMemoryByte(static_cast<uint16_t>(mem::kKeyB + 15 - i));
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
  const Layout layout = LayoutOf(s_.family, s_.variant);
  const ConfigSector sector(c, layout);
  if (layout == Layout::Legacy) {
    UnitState& u = s_.units[0];
    u.start = sector.Start(0);
    u.publicSize = sector.PublicSize(0);
    u.privateSize = sector.PrivateSize(0);
    u.wpPublic = u.wpPrivate = sector.WriteProtectByte() != 0;
    s_.diskUnits = 1;
    s_.cdSize = 0;
    return;
  }
  int records = std::min<int>(sector.RecordCount(), 3);
  int disks = 0;
  uint32_t cdStart = 0, cdSize = 0;
  for (int r = 0; r < records; ++r) {
    const uint8_t flags = sector.Flags(r);
    if ((flags & LunRecord::kCdUnit) == LunRecord::kCdUnit) {
      cdStart = sector.Start(r);
      cdSize = sector.PublicSize(r);
      continue;
    }
    if (disks == 2) continue;
    UnitState& u = s_.units[disks++];
    u.start = sector.Start(r);
    u.publicSize = sector.PublicSize(r);
    u.privateSize = sector.PrivateSize(r);
    u.wpPublic = (flags & LunRecord::kProtectPublic) != 0;
    u.wpPrivate =
        layout == Layout::FamilyB ? (flags & LunRecord::kProtectPrivate) != 0 : u.wpPublic;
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
  if (Handler h = VendorHandler(cdb))
    return (this->*h)(Request{unit, lunField, cdb, dataIn, data, length, tornSectors});
  if (unit == kCdUnit) return CdCommand(cdb, dataIn, data, length);
  return DiskCommand(unit, lunField, cdb, dataIn, data, length, tornSectors);
}

ScsiAnswer CEmuController::CdCommand(const uint8_t* cdb, bool dataIn, uint8_t* data,
                                     uint32_t length) {
  const uint32_t blocks = s_.cdSize / 4;  // 2048-byte blocks
  switch (cdb[cmd::kOp]) {
    case cmd::kTestUnitReady:
      return NoData(dataIn, length) ? Good() : Check(kSenseInvalidField);
    case cmd::kInquiry:
      return Inquiry(0x05, "TESSEL  CD-ROM          1.00", dataIn, data, length);
    case cmd::kReadCapacity:
      if (!In(dataIn, length, 8)) return Check(kSenseInvalidField);
      bytes::Put32BE(data, blocks ? blocks - 1 : 0);
      bytes::Put32BE(data + 4, 2048);
      return Good(8);
    case cmd::kRead10: {
      uint32_t lba = cmd::Address32(cdb), n = cmd::Length16(cdb);
      if (!In(dataIn, length, n * 2048)) return Check(kSenseInvalidField);
      if (uint64_t(lba) + n > blocks) return Check(kSenseLbaOutOfRange);
      if (!f_.ReadSectors(UserBase() + s_.cdStart + uint64_t(lba) * 4, n * 4, data)) return Lost();
      return Good(length);
    }
    case cmd::kWrite10:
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
  switch (cdb[cmd::kOp]) {
    case cmd::kTestUnitReady:
      if (!NoData(dataIn, length)) return Check(kSenseInvalidField);
      return size ? Good() : Check(kSenseNoMedium);
    case cmd::kRequestSense: {  // nothing is ever left pending
      if (!dataIn) return Check(kSenseInvalidField);
      uint32_t n = std::min<uint32_t>(length, 18);
      std::memset(data, 0, n);
      if (n) data[0] = 0x70;
      if (n > 7) data[7] = 10;
      return Good(n);
    }
    case cmd::kInquiry:
      return Inquiry(0x00, "TESSEL  Flash Disk      1.00", dataIn, data, length);
    case cmd::kModeSense6: {  // header only, with the write-protect bit
      if (!dataIn || length < 4) return Check(kSenseInvalidField);
      std::memset(data, 0, 4);
      data[0] = 3;
      data[2] = wp ? 0x80 : 0;
      return Good(4);
    }
    case cmd::kPreventRemoval:
      if (!NoData(dataIn, length)) return Check(kSenseInvalidField);
      s_.preventRemoval = (cdb[cmd::kValue] & 1) != 0;
      dirty_ = true;
      return Good();
    case cmd::kReadCapacity:  // the last address, not the count
      if (!In(dataIn, length, 8)) return Check(kSenseInvalidField);
      if (!size) return Check(kSenseNoMedium);
      bytes::Put32BE(data, size - 1);
      bytes::Put32BE(data + 4, 512);
      return Good(8);
    case cmd::kRead10:
    case cmd::kWrite10: {
      const bool write = cdb[cmd::kOp] == cmd::kWrite10;
      uint32_t lba = cmd::Address32(cdb), n = cmd::Length16(cdb);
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

// --- The vendor set -----------------------------------------------------------

CEmuController::Handler CEmuController::VendorHandler(const uint8_t* cdb) {
  struct Row {
    uint8_t op;
    int sub;  // the zone group's command; -1 for any
    Handler handler;
  };
  static constexpr Row kRows[] = {
      {cmd::kIdentify, -1, &CEmuController::Identify},
      {cmd::kReadConfig, -1, &CEmuController::ReadConfigRaw},
      {cmd::kWriteConfig, -1, &CEmuController::WriteConfigRaw},
      {cmd::kReadMemory, -1, &CEmuController::ReadMemory},
      {cmd::kWriteMemoryByte, -1, &CEmuController::WriteMemory},
      {cmd::kQueryPage, -1, &CEmuController::QueryPage},
      {cmd::kEraseBlock, -1, &CEmuController::EraseBlock},
      {cmd::kReadPhysical, -1, &CEmuController::Physical},
      {cmd::kWritePhysical, -1, &CEmuController::Physical},
      {cmd::kZone, cmd::kSwitchZone, &CEmuController::SwitchZone},
      {cmd::kZone, cmd::kReadHidden, &CEmuController::Hidden},
      {cmd::kZone, cmd::kWriteHidden, &CEmuController::Hidden},
      {cmd::kZone, cmd::kTotalCapacity, &CEmuController::TotalCapacity},
      {cmd::kZone, cmd::kZoneSizes, &CEmuController::ZoneSizes},
      {cmd::kZone, cmd::kRefreshMedium, &CEmuController::RefreshMedium},
      {cmd::kZone, cmd::kWriteProtect, &CEmuController::WriteProtect},
      {cmd::kZone, -1, &CEmuController::UnknownZoneCommand},
  };
  for (const Row& row : kRows)
    if (row.op == cdb[cmd::kOp] && (row.sub < 0 || row.sub == cdb[cmd::kSub])) return row.handler;
  return nullptr;
}

bool CEmuController::SelectorOk(uint8_t selector, bool* secure) const {
  *secure = false;
  if (s_.family == Family::A) return selector == CONFIG_SELECTOR_FAMILY_A;
  if (selector == CONFIG_SELECTOR_OTHERS) return true;
  if (selector == CONFIG_SELECTOR_SECURE && s_.family == Family::B && s_.secure)
    return *secure = true;
  return false;
}

ScsiAnswer CEmuController::Identify(const Request& r) {
  if (!In(r.dataIn, r.length, 512)) return Check(kSenseInvalidField);
  std::memset(r.data, 0, 512);
  bytes::Put32BE(r.data, ControllerIdOf(s_.family, s_.variant));
  bytes::Put16BE(r.data + 4, s_.firmwareVersion);
  std::memcpy(r.data + 8, "TESSEL", 6);
  return Good(512);
}

ScsiAnswer CEmuController::ReadConfigRaw(const Request& r) {
  bool secure;
  if (!In(r.dataIn, r.length, 512) || !SelectorOk(r.cdb[cmd::kSelector], &secure))
    return Check(kSenseInvalidField);
  if (!s_.mirrored) {
    if (!f_.ReadSectors(secure ? kRawSecureSector : kRawConfigSector, 1, r.data)) return Lost();
    return Good(512);
  }
  // A mirrored controller answers with the identity of its newest flash
  // copy, marked by the signature repeated at the mirror marks.
  uint8_t copy[512];
  std::memset(r.data, 0, 512);
  const uint32_t o = ConfigOffset(secure);
  const int slot = NewestSlot(s_.activeBlock, o);
  if (slot >= 0 &&
      f_.ReadSectors(uint64_t(K()) * s_.activeBlock + P() * uint32_t(slot) + o, 1, copy)) {
    std::memcpy(r.data, copy, config::kIdentityLength);
    r.data[config::kMirrorMark1] = r.data[config::kMirrorMark2] = copy[config::kSignature];
  }
  return Good(512);
}

ScsiAnswer CEmuController::WriteConfigRaw(const Request& r) {
  bool secure;
  if (!Out(r.dataIn, r.length, 512) || !SelectorOk(r.cdb[cmd::kSelector], &secure) || s_.mirrored)
    return Check(kSenseInvalidField);
  if (!f_.WriteSectors(secure ? kRawSecureSector : kRawConfigSector, 1, r.data)) return Lost();
  return Good(512);
}

ScsiAnswer CEmuController::ReadMemory(const Request& r) {
  if (!In(r.dataIn, r.length, 512)) return Check(kSenseInvalidField);
  const uint16_t addr = cmd::Address16(r.cdb);
  for (uint32_t i = 0; i < 512; ++i) r.data[i] = ReadMemoryByte(static_cast<uint16_t>(addr + i));
  return Good(512);
}

ScsiAnswer CEmuController::WriteMemory(const Request& r) {
  if (!NoData(r.dataIn, r.length)) return Check(kSenseInvalidField);
  WriteMemoryByte(cmd::Address16(r.cdb), r.cdb[cmd::kValue]);
  return Good();
}

ScsiAnswer CEmuController::QueryPage(const Request& r) {
  const uint32_t page = cmd::Address32(r.cdb);
  if (!In(r.dataIn, r.length, 512) || uint64_t(page) * P() >= PhysicalSectors())
    return Check(kSenseInvalidField);
  std::memset(r.data, 0, 512);
  r.data[1] = static_cast<uint8_t>(s_.geometry.Units());
  r.data[mem::kQueryAnswerByte] = s_.programCode;
  bytes::Put32BE(r.data + 4, page);
  bytes::Put16BE(r.data + 8, static_cast<uint16_t>(page / G()));
  return Good(512);
}

// Erases one unit's part of a configuration block.
ScsiAnswer CEmuController::EraseBlock(const Request& r) {
  if (!NoData(r.dataIn, r.length)) return Check(kSenseInvalidField);
  const uint16_t low = cmd::Address16(r.cdb);
  const uint32_t unitNo = r.cdb[cmd::kUnit];
  uint32_t block = 0;
  bool found = false;
  for (uint32_t b : {kConfigBlockFirst, kConfigBlockSecond})
    if (((uint64_t(K()) * b) & 0xFFFF) == low && !found) {
      block = b;
      found = true;
    }
  if (!found || unitNo >= s_.geometry.Units()) return Check(kSenseInvalidField);
  if (ReadMemoryByte(mem::kProgramEnable) != s_.programCode) return Check(kSenseWriteProtected);
  const uint32_t per = P() / s_.geometry.Units();
  std::vector<uint8_t> zero(size_t(per) * 512, 0);
  for (uint32_t i = 0; i < G(); ++i)
    f_.WriteSectors(uint64_t(K()) * block + P() * i + per * unitNo, per, zero.data());
  return Good();
}

// Physical sectors, read or written.
ScsiAnswer CEmuController::Physical(const Request& r) {
  const bool write = r.cdb[cmd::kOp] == cmd::kWritePhysical;
  const uint32_t lba = cmd::Address32(r.cdb), n = r.cdb[cmd::kCount];
  if (write ? !Out(r.dataIn, r.length, n * 512) || r.cdb[cmd::kUnit] != cmd::kPhysicalWriteMark
            : !In(r.dataIn, r.length, n * 512))
    return Check(kSenseInvalidField);
  if (uint64_t(lba) + n > PhysicalSectors()) return Check(kSenseLbaOutOfRange);
  if (!write) return f_.ReadSectors(lba, n, r.data) ? Good(r.length) : Lost();
  const uint32_t land = r.torn ? std::min(*r.torn, n) : n;
  for (uint32_t i = 0; i < land; ++i) {
    const uint64_t sector = uint64_t(lba) + i;
    const uint32_t block = static_cast<uint32_t>(sector / K());
    if (block < kSystemBlocks && !IsConfigBlock(block)) return Check(kSenseWriteProtected);
    if (IsConfigBlock(block)) {
      if (ReadMemoryByte(mem::kProgramEnable) != s_.programCode) return Check(kSenseWriteProtected);
      // Flash programs only erased cells: a page written twice without an
      // erase keeps the union of both contents.
      uint8_t old[512];
      if (!f_.ReadSectors(sector, 1, old)) return Lost();
      for (int b = 0; b < 512; ++b) old[b] |= r.data[512 * i + b];
      if (!f_.WriteSectors(sector, 1, old)) return Lost();
    } else if (!f_.WriteSectors(sector, 1, r.data + 512 * i)) {
      return Lost();
    }
  }
  return r.torn ? Lost() : Good(r.length);
}

// Switches the zone of the unit the request went to.
ScsiAnswer CEmuController::SwitchZone(const Request& r) {
  if (!NoData(r.dataIn, r.length) || r.unit == kCdUnit) return Check(kSenseInvalidField);
  UnitState& u = s_.units[r.unit];
  if (!u.privateSize && !u.privateIn) return Check(kSenseInvalidField);
  u.privateIn = !u.privateIn;
  ++u.mediaChanges;
  dirty_ = true;
  return Good();
}

// Hidden sectors, drive-wide addresses.
ScsiAnswer CEmuController::Hidden(const Request& r) {
  if (LegacyA()) return Check(kSenseInvalidOpcode);
  const bool write = r.cdb[cmd::kSub] == cmd::kWriteHidden;
  const uint32_t lba = cmd::Address32(r.cdb), n = r.cdb[cmd::kCount];
  if (write ? !Out(r.dataIn, r.length, n * 512) : !In(r.dataIn, r.length, n * 512))
    return Check(kSenseInvalidField);
  if (uint64_t(lba) + n > s_.userSectors) return Check(kSenseLbaOutOfRange);
  if (!write) return ReadLogical(lba, n, r.data) ? Good(r.length) : Lost();
  for (uint32_t i = 0; i < n; ++i)
    if (ZoneWriteProtected(lba + i)) return Check(kSenseWriteProtected);
  uint32_t landed = 0;
  if (!WriteLogical(lba, n, r.data, &landed, r.torn)) return Check(kSenseWriteFault);
  return r.torn ? Lost() : Good(r.length);
}

// Total capacity of the unit the request went to.
ScsiAnswer CEmuController::TotalCapacity(const Request& r) {
  if (!In(r.dataIn, r.length, 8) || r.unit == kCdUnit) return Check(kSenseInvalidField);
  const UnitState& u = s_.units[r.unit];
  bytes::Put32BE(r.data, u.publicSize + u.privateSize);
  bytes::Put32BE(r.data + 4, 512);
  return Good(8);
}

ScsiAnswer CEmuController::ZoneSizes(const Request& r) {
  if (s_.family == Family::A && s_.variant != Variant::M) {
    const int l = LunUnit(r.lunField);
    if (!NoData(r.dataIn, r.length) || l < 0) return Check(kSenseInvalidField);
    s_.units[l].publicSize = cmd::Address32(r.cdb);
    s_.units[l].privateSize = cmd::PrivateSize(r.cdb);
    s_.units[l].privateIn = false;
    dirty_ = true;
    return Good();
  }
  if (s_.family == Family::C || s_.family == Family::D) {
    if (!Out(r.dataIn, r.length, 8)) return Check(kSenseInvalidField);
    UnitState& u = s_.units[0];
    u.publicSize = bytes::Get32BE(r.data);
    u.privateSize = bytes::Get32BE(r.data + 4);
    u.privateIn = false;
    dirty_ = true;
    uint8_t c[512];
    if (ReadEffectiveConfig(false, c)) {
      ConfigSector(c, Layout::Legacy).SetSizes(0, u.publicSize, u.privateSize);
      if (!WriteOwnConfig(c)) return Check(kSenseWriteFault);
    }
    return Good(8);
  }
  return Check(kSenseInvalidOpcode);  // families B and variant M size through memory
}

ScsiAnswer CEmuController::RefreshMedium(const Request& r) {
  const int l = LunUnit(r.lunField);
  if (!NoData(r.dataIn, r.length) || l < 0) return Check(kSenseInvalidField);
  ++s_.units[l].mediaChanges;
  dirty_ = true;
  return Good();
}

// Write protection of a unit (family B: of its visible zone).
ScsiAnswer CEmuController::WriteProtect(const Request& r) {
  const int l = LunUnit(r.lunField);
  if (!NoData(r.dataIn, r.length) || l < 0 || r.cdb[cmd::kFlag] > 1)
    return Check(kSenseInvalidField);
  UnitState& u = s_.units[l];
  const bool on = r.cdb[cmd::kFlag] != 0;
  if (s_.family == Family::B)
    (u.privateIn ? u.wpPrivate : u.wpPublic) = on;
  else
    u.wpPublic = u.wpPrivate = on;
  dirty_ = true;
  if (s_.family == Family::C || s_.family == Family::D) {
    uint8_t c[512];
    if (ReadEffectiveConfig(false, c)) {
      ConfigSector(c, Layout::Legacy).WriteProtectByte() = on;
      if (!WriteOwnConfig(c)) return Check(kSenseWriteFault);
    }
  }
  return Good();
}

ScsiAnswer CEmuController::UnknownZoneCommand(const Request&) {
  return Check(kSenseInvalidOpcode);
}

}  // namespace emu
