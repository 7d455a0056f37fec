// The configuration sector (512 bytes) in its three layouts, as tables of
// offsets shared by the drive object, the drive emulator and the test fakes;
// tests keep literal offsets, so a changed number here fails them.
//
//   Legacy    family A (but variant M), C and D: one unit, short password
//   VariantM  family A variant M: LUN records from 64, security records
//   FamilyB   family B: LUN records from 60, security records, and on a
//             secure controller a second (secure) sector of secure records
//
// Multi-byte values are big-endian except the USB identifiers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Bytes.h"
#include "device/ControllerIds.h"

namespace config {

inline constexpr size_t kSectorSize = 512;

// Fields every layout has.
inline constexpr size_t kSignature = 0;       // u8, its complement at kSignatureCheck
inline constexpr size_t kSignatureCheck = 1;  // u8
inline constexpr size_t kVendorId = 2;        // u16 little-endian
inline constexpr size_t kProductId = 4;       // u16 little-endian
inline constexpr size_t kIdentityLength = 6;  // bytes 0-5 tell copies of one sector apart
inline constexpr size_t kSerialLength = 25;
// A mirrored controller answers the raw read with the signature repeated at
// these offsets (and nothing else of the sector).
inline constexpr size_t kMirrorMark1 = 64;
inline constexpr size_t kMirrorMark2 = 128;
inline constexpr size_t kRecordCount = 59;  // u8: LUN records (layouts with records)
// u8: the legacy layout's write protection; family B: the switch is present.
inline constexpr size_t kWriteProtect = 121;
inline constexpr size_t kWrongPasswords = 105;  // u8 per unit: wrong passwords entered

// One unit's record. The legacy layout keeps its one unit where record 0 of
// the variant-M layout sits, without the flags.
struct LunRecord {
  static constexpr size_t kFlags = 0;        // u8
  static constexpr size_t kStart = 1;        // u32 first sector
  static constexpr size_t kPublicSize = 5;   // u32 sectors
  static constexpr size_t kPrivateSize = 9;  // u32 sectors
  static constexpr size_t kSize = 13;
  static constexpr uint8_t kProtectPublic = 0x80;   // write protection (both zones but family B)
  static constexpr uint8_t kProtectPrivate = 0x08;  // family B: of the private zone
  static constexpr uint8_t kCdUnit = 0x05;          // both bits set: the record is the CD unit
};

// A unit's password and hint (variant M, family B).
struct SecurityRecord {
  static constexpr size_t kPassword = 0;  // 16 bytes, NUL-padded
  static constexpr size_t kPasswordLength = 16;
  static constexpr size_t kHint = 16;  // 32 bytes
  static constexpr size_t kHintLength = 32;
  static constexpr size_t kSize = 48;
};

// A unit's record in the secure sector of a secure family-B controller.
struct SecureRecord {
  static constexpr size_t kKeyA = 0;    // 16 bytes, wrapped under the password
  static constexpr size_t kKeyB = 16;   // 16 bytes, wrapped under the password
  static constexpr size_t kHint = 32;   // 32 bytes
  static constexpr size_t kCheck = 64;  // 16 bytes: the serial's MD5, wrapped
  static constexpr size_t kSize = 80;
};
inline constexpr size_t kSecureRecords = 3;    // in the secure sector
inline constexpr size_t kSecureKeyConfig = 2;  // u8 of the secure sector: the key configuration

enum class Layout : uint8_t { Legacy, VariantM, FamilyB };

// Where a layout keeps what differs between the layouts; 0 is "not kept".
struct LayoutTable {
  size_t serial;      // kSerialLength bytes
  size_t lunRecords;  // LunRecord of unit 0; unit l follows at l * LunRecord::kSize
  size_t tableStart;  // the LUN table a new table clears, up to tableEnd
  size_t tableEnd;
  size_t securityRecords;  // SecurityRecord of unit 0
  size_t password;         // legacy: password and hint of the one unit
  size_t passwordLength;
  size_t hint;
  size_t hintLength;
  size_t visibleSize;  // legacy family A: u32 public size the controller shows
};

inline constexpr LayoutTable kLegacy{18, 64, 0, 0, 0, 43, 8, 51, 8, 60};
inline constexpr LayoutTable kVariantM{34, 64, 64, 102, 129, 0, 0, 0, 0, 0};
inline constexpr LayoutTable kFamilyB{18, 60, 59, 98, 129, 0, 0, 0, 0, 0};

inline const LayoutTable& Table(Layout layout) {
  return layout == Layout::VariantM ? kVariantM : layout == Layout::FamilyB ? kFamilyB : kLegacy;
}

inline Layout LayoutOf(uint16_t family, uint16_t variant) {
  if (family == FAMILY_B) return Layout::FamilyB;
  if (family == FAMILY_A && variant == VARIANT_M) return Layout::VariantM;
  return Layout::Legacy;
}

inline bool HasRecords(Layout layout) {
  return layout != Layout::Legacy;
}

inline size_t LunRecordAt(Layout layout, size_t unit) {
  return Table(layout).lunRecords + LunRecord::kSize * unit;
}
inline size_t SecurityRecordAt(Layout layout, size_t unit) {
  return Table(layout).securityRecords + SecurityRecord::kSize * unit;
}
inline size_t SecureRecordAt(size_t unit) {
  return kSecureRecords + SecureRecord::kSize * unit;
}

inline bool SignatureOk(const uint8_t* sector) {
  return sector[kSignatureCheck] == static_cast<uint8_t>(~sector[kSignature]);
}

// A sector seen through its layout.
class ConfigSector {
 public:
  ConfigSector(uint8_t* bytes, Layout layout) : b_(bytes), layout_(layout) {}

  Layout layout() const { return layout_; }
  const LayoutTable& table() const { return Table(layout_); }
  uint8_t* bytes() const { return b_; }
  uint8_t* Serial() const { return b_ + table().serial; }
  uint8_t* Record(size_t unit) const { return b_ + LunRecordAt(layout_, unit); }
  uint8_t* Security(size_t unit) const { return b_ + SecurityRecordAt(layout_, unit); }

  uint8_t& Flags(size_t unit) const { return Record(unit)[LunRecord::kFlags]; }
  uint32_t Start(size_t unit) const { return bytes::Get32BE(Record(unit) + LunRecord::kStart); }
  uint32_t PublicSize(size_t unit) const {
    return bytes::Get32BE(Record(unit) + LunRecord::kPublicSize);
  }
  uint32_t PrivateSize(size_t unit) const {
    return bytes::Get32BE(Record(unit) + LunRecord::kPrivateSize);
  }
  void SetStart(size_t unit, uint32_t start) const {
    bytes::Put32BE(Record(unit) + LunRecord::kStart, start);
  }
  void SetSizes(size_t unit, uint32_t publicSectors, uint32_t privateSectors) const {
    bytes::Put32BE(Record(unit) + LunRecord::kPublicSize, publicSectors);
    bytes::Put32BE(Record(unit) + LunRecord::kPrivateSize, privateSectors);
  }
  uint8_t& RecordCount() const { return b_[kRecordCount]; }
  uint8_t& WriteProtectByte() const { return b_[kWriteProtect]; }
  uint32_t VisibleSize() const { return bytes::Get32BE(b_ + table().visibleSize); }
  void SetVisibleSize(uint32_t sectors) const { bytes::Put32BE(b_ + table().visibleSize, sectors); }

 private:
  uint8_t* b_;
  Layout layout_;
};

}  // namespace config
