// The controller memory map as the memory commands (CommandBlocks.h) see it,
// shared by the drive object, the drive emulator and the test fakes.
#pragma once

#include <cstdint>

namespace mem {

// Family B, variant M: the user sectors of the whole drive, u32 at byte
// kDriveSectorsByte of the block read at kDriveSectorsBlock.
inline constexpr uint16_t kDriveSectorsBlock = 0x00A0;
inline constexpr uint16_t kDriveSectorsByte = 0x0B;
inline constexpr uint16_t kDriveSectors = kDriveSectorsBlock + kDriveSectorsByte;
// Block numbers of the configuration copies: active (u16 at +0), spare (+2).
inline constexpr uint16_t kBlockNumbers = 0x01C4;
// Flash geometry: exponents at these bytes of the block read at kGeometry.
inline constexpr uint16_t kGeometry = 0x7000;
inline constexpr uint16_t kGeometryUnits = 0x12;  // units = 2^e12; sectors/page = 2^(e12+...+e15)
inline constexpr uint16_t kGeometryE13 = 0x13;
inline constexpr uint16_t kGeometryE14 = 0x14;
inline constexpr uint16_t kGeometryE15 = 0x15;
inline constexpr uint16_t kGeometryPages = 0x18;  // pages/block = 2^e18
// Byte that enables programming the configuration blocks: the query's answer.
inline constexpr uint16_t kProgramEnable = 0x705F;
inline constexpr uint16_t kQueryAnswerByte = 2;  // byte of the query page answer written there

// Zone state and zone sizes per unit (unit l at + l * kUnitStride).
inline constexpr uint16_t kUnitStride = 14;
inline constexpr uint16_t kZoneStateB = 0x0100;  // block read; the state byte at +kZoneStateByte
inline constexpr uint16_t kZoneStateM = 0x0150;
inline constexpr uint16_t kZoneStateByte = 8;
inline constexpr uint8_t kZoneBit = 0x10;    // the private zone is switched in
inline constexpr uint16_t kSizesB = 0x010E;  // u32 public, u32 private
inline constexpr uint16_t kSizesM = 0x015E;
// Families C and D: the zone state at byte kZoneStateCDByte of the block at kZoneStateCD.
inline constexpr uint16_t kZoneStateCD = 0x0040;
inline constexpr uint16_t kZoneStateCDByte = 0x0D;

// Family B: bit 4 (kZoneBit) of this byte tells how the firmware marker reads.
inline constexpr uint16_t kSecureMode = 0x0064;
// Family B: the firmware marker at bytes kMarkerByte, +1 of the block read at
// kFirmwareBlock (SECURE_MARKER_0/1 of ControllerIds.h).
inline constexpr uint16_t kFirmwareBlock = 0x9000;
inline constexpr uint16_t kMarkerByte = 0x18;
// Key registers of the secure controller, 16 bytes each, last byte first;
// kKeyRegisterBytes from kKeyB cover both.
inline constexpr uint16_t kKeyB = 0x8010;
inline constexpr uint16_t kKeyA = 0x8020;
inline constexpr uint16_t kKeyRegisterBytes = 32;
// The key configuration byte of the secure controller.
inline constexpr uint16_t kKeyConfig = 0x01DB;

// The boot record (physical sector 0) names at this u16 the block whose first
// sector holds the firmware version as its last two bytes.
inline constexpr size_t kVersionBlockField = 194;
inline constexpr size_t kVersionField = 510;

}  // namespace mem
