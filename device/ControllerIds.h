// Identity constants of the controller family, shared by the drive object and
// the drive emulator so both speak the same numbers.
//
// A `ControllerId` is what the identify command (CA 00) answers: the family
// code in the high 16 bits, the variant code in the low 16 bits. A family code
// not listed here means the drive is not one of ours.
#pragma once

#include <cstdint>

using ControllerId = uint32_t;

// Family codes (high 16 bits of the controller id).
inline constexpr uint16_t FAMILY_A = 0x5A10;  // legacy layout; variant M has its own layout
inline constexpr uint16_t FAMILY_B = 0x5B20;  // family-B layout; plain or hardware-encrypting
inline constexpr uint16_t FAMILY_C = 0x5C30;  // legacy layout, zone sizes by data phase
inline constexpr uint16_t FAMILY_D = 0x5D40;  // handled exactly like family C

// Variant codes (low 16 bits). VARIANT_NONE is the plain controller.
inline constexpr uint16_t VARIANT_NONE = 0x0000;
inline constexpr uint16_t VARIANT_M = 0x4D01;  // family A with LUN records and security records
inline constexpr uint16_t VARIANT_W = 0x5702;  // zone state told by the visible capacity

inline constexpr ControllerId MakeControllerId(uint16_t family, uint16_t variant) {
  return (static_cast<uint32_t>(family) << 16) | variant;
}
inline constexpr uint16_t FamilyOf(ControllerId id) {
  return static_cast<uint16_t>(id >> 16);
}
inline constexpr uint16_t VariantOf(ControllerId id) {
  return static_cast<uint16_t>(id & 0xFFFF);
}
inline constexpr bool IsKnownFamily(uint16_t family) {
  return family == FAMILY_A || family == FAMILY_B || family == FAMILY_C || family == FAMILY_D;
}

// USB identifiers of our drives, as stored little-endian at bytes 2-5 of the
// configuration sector. The program carries them as string resources 300
// (vendor) and 301 (product), written as four upper-case hexadecimal digits.
inline constexpr uint16_t USB_VENDOR_ID = 0x3F1D;
inline constexpr uint16_t USB_PRODUCT_ID = 0x7E55;

// Firmware marker of the hardware-encrypting family-B firmware: bytes 0x18
// and 0x19 of the controller memory block read at 0x9000.
inline constexpr uint8_t SECURE_MARKER_0 = 0x31;
inline constexpr uint8_t SECURE_MARKER_1 = 0xF0;

// Configuration selectors of ReadConfig/WriteConfig.
inline constexpr uint8_t CONFIG_SELECTOR_FAMILY_A = 16;
inline constexpr uint8_t CONFIG_SELECTOR_OTHERS = 1;
inline constexpr uint8_t CONFIG_SELECTOR_SECURE = 2;  // secure sector of family B
