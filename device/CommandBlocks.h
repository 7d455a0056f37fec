// The command set the drive speaks: every operation code named once, the
// fields of the ten-byte command blocks, pure builders of the blocks the
// drive object sends, and a decoder that names a block for traces. The drive
// object, the drive emulator and the test fakes all use these names; tests
// keep their literal bytes, so a changed code here fails them.
//
// Multi-byte fields are big-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Bytes.h"

namespace cmd {

using Block = std::array<uint8_t, 10>;

// Standard block commands (byte 0).
inline constexpr uint8_t kTestUnitReady = 0x00;
inline constexpr uint8_t kRequestSense = 0x03;
inline constexpr uint8_t kInquiry = 0x12;
inline constexpr uint8_t kModeSense6 = 0x1A;
inline constexpr uint8_t kPreventRemoval = 0x1E;
inline constexpr uint8_t kReadCapacity = 0x25;  // answers the last address, not the count
inline constexpr uint8_t kRead10 = 0x28;
inline constexpr uint8_t kWrite10 = 0x2A;

// Vendor commands (byte 0).
inline constexpr uint8_t kReadMemory = 0xC0;       // 512 bytes of controller memory
inline constexpr uint8_t kWriteMemoryByte = 0xC1;  // one byte, no data phase
inline constexpr uint8_t kWritePhysical = 0xC3;    // flash sectors by physical address
inline constexpr uint8_t kReadPhysical = 0xC4;
inline constexpr uint8_t kEraseBlock = 0xC5;  // one unit's part of a configuration block
inline constexpr uint8_t kIdentify = 0xCA;    // answers the controller id (ControllerIds.h)
inline constexpr uint8_t kQueryPage = 0xCE;
inline constexpr uint8_t kWriteConfig = 0xD3;  // the raw configuration sector
inline constexpr uint8_t kReadConfig = 0xD4;
inline constexpr uint8_t kZone = 0xD8;  // the zone group: byte 1 names the command

// Commands of the zone group (byte 1).
inline constexpr uint8_t kSwitchZone = 0x04;  // of the unit the request went to
inline constexpr uint8_t kReadHidden = 0x07;  // drive-wide addresses
inline constexpr uint8_t kWriteHidden = 0x08;
inline constexpr uint8_t kTotalCapacity = 0x09;
inline constexpr uint8_t kZoneSizes = 0x0A;
inline constexpr uint8_t kRefreshMedium = 0x0B;
inline constexpr uint8_t kWriteProtect = 0x0D;

// Fields.
inline constexpr size_t kOp = 0;
inline constexpr size_t kSub = 1;       // zone group command
inline constexpr size_t kAddress = 2;   // u32 sector or page; u16 memory or erase address
inline constexpr size_t kFlag = 2;      // u8 write protection on (1) or off (0)
inline constexpr size_t kValue = 4;     // u8 memory byte written; removal prevented (1)
inline constexpr size_t kSelector = 5;  // u8 configuration selector (ControllerIds.h)
inline constexpr size_t kUnit = 6;      // u8 flash unit of an erase; mark of a physical write
inline constexpr size_t kPrivate = 6;   // u32 private size of the in-block zone sizes
inline constexpr size_t kLength16 = 7;  // u16 transfer length of READ(10)/WRITE(10)
inline constexpr size_t kCount = 8;     // u8 sectors of a transfer
inline constexpr uint8_t kPhysicalWriteMark = 0x07;  // byte kUnit of every physical write

inline Block Make(uint8_t op, uint8_t sub = 0) {
  Block b{};
  b[kOp] = op;
  b[kSub] = sub;
  return b;
}
// A transfer of `count` sectors from `lba`.
inline Block Transfer(uint8_t op, uint8_t sub, uint32_t lba, uint8_t count) {
  Block b = Make(op, sub);
  bytes::Put32BE(b.data() + kAddress, lba);
  b[kCount] = count;
  return b;
}

inline Block Identify() {
  return Make(kIdentify);
}
inline Block ReadConfig(uint8_t selector) {
  Block b = Make(kReadConfig);
  b[kSelector] = selector;
  return b;
}
inline Block WriteConfig(uint8_t selector) {
  Block b = Make(kWriteConfig);
  b[kSelector] = selector;
  return b;
}
inline Block ReadMemory(uint16_t address) {
  Block b = Make(kReadMemory);
  bytes::Put16BE(b.data() + kAddress, address);
  return b;
}
inline Block WriteMemoryByte(uint16_t address, uint8_t value) {
  Block b = Make(kWriteMemoryByte);
  bytes::Put16BE(b.data() + kAddress, address);
  b[kValue] = value;
  return b;
}
// `address` is the block's first sector; the command carries its low 16 bits.
inline Block EraseBlock(uint32_t address, uint8_t unit) {
  Block b = Make(kEraseBlock);
  bytes::Put16BE(b.data() + kAddress, static_cast<uint16_t>(address));
  b[kUnit] = unit;
  return b;
}
inline Block QueryPage(uint32_t page) {
  Block b = Make(kQueryPage);
  bytes::Put32BE(b.data() + kAddress, page);
  return b;
}
inline Block ReadPhysical(uint32_t lba, uint8_t count) {
  return Transfer(kReadPhysical, 0, lba, count);
}
inline Block WritePhysical(uint32_t lba, uint8_t count) {
  Block b = Transfer(kWritePhysical, 0, lba, count);
  b[kUnit] = kPhysicalWriteMark;
  return b;
}
inline Block Read10(uint32_t lba, uint8_t count) {
  return Transfer(kRead10, 0, lba, count);
}
inline Block Write10(uint32_t lba, uint8_t count) {
  return Transfer(kWrite10, 0, lba, count);
}
inline Block ReadHidden(uint32_t lba, uint8_t count) {
  return Transfer(kZone, kReadHidden, lba, count);
}
inline Block WriteHidden(uint32_t lba, uint8_t count) {
  return Transfer(kZone, kWriteHidden, lba, count);
}
inline Block SwitchZone() {
  return Make(kZone, kSwitchZone);
}
inline Block TotalCapacity() {
  return Make(kZone, kTotalCapacity);
}
inline Block RefreshMedium() {
  return Make(kZone, kRefreshMedium);
}
// Zone sizes in the block (family A but variant M) ...
inline Block ZoneSizesInBlock(uint32_t publicSectors, uint32_t privateSectors) {
  Block b = Make(kZone, kZoneSizes);
  bytes::Put32BE(b.data() + kAddress, publicSectors);
  bytes::Put32BE(b.data() + kPrivate, privateSectors);
  return b;
}
// ... or in an eight-byte data phase (families C and D).
inline Block ZoneSizes() {
  return Make(kZone, kZoneSizes);
}
inline Block WriteProtect(bool on) {
  Block b = Make(kZone, kWriteProtect);
  b[kFlag] = on ? 1 : 0;
  return b;
}
inline Block ReadCapacity() {
  return Make(kReadCapacity);
}
inline Block PreventRemoval(bool on) {
  Block b = Make(kPreventRemoval);
  b[kValue] = on ? 1 : 0;
  return b;
}

// Readers of the fields, for whoever answers a block.
inline uint32_t Address32(const uint8_t* b) {
  return bytes::Get32BE(b + kAddress);
}
inline uint16_t Address16(const uint8_t* b) {
  return bytes::Get16BE(b + kAddress);
}
inline uint32_t PrivateSize(const uint8_t* b) {
  return bytes::Get32BE(b + kPrivate);
}
inline uint32_t Length16(const uint8_t* b) {
  return bytes::Get16BE(b + kLength16);
}

// The block by name with its fields, e.g. "D8 07 read hidden lba=7 count=1";
// unknown codes show as their bytes. Bytes written to the key registers are
// not shown.
std::string Describe(const uint8_t* block);

}  // namespace cmd
