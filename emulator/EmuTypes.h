// Shared vocabulary of the drive emulator: controller kinds, the SCSI answer
// of one command, and the sense codes the emulated controller reports.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "device/ConfigSector.h"

namespace emu {

enum class Family : uint8_t { A, B, C, D };
// Variants exist only on family A; every other family is Variant::None.
enum class Variant : uint8_t { None, M, W };

// The layout of the configuration sector a controller keeps.
using config::Layout;

inline Layout LayoutOf(Family f, Variant v) {
  if (f == Family::B) return Layout::FamilyB;
  if (f == Family::A && v == Variant::M) return Layout::VariantM;
  return Layout::Legacy;
}

// Controller id as the identify command answers it (family code high, variant low).
uint32_t ControllerIdOf(Family f, Variant v);
char FamilyLetter(Family f);
char VariantLetter(Variant v);  // 'M', 'W' or '-'
bool ParseFamily(const std::string& s, Family* out);
bool ParseVariant(const std::string& s, Variant* out);

// SCSI status bytes.
inline constexpr uint8_t kStatusGood = 0x00;
inline constexpr uint8_t kStatusCheckCondition = 0x02;

// Sense key / additional sense code pairs the controller reports.
struct SenseCode {
  uint8_t key;
  uint8_t asc;
  uint8_t ascq;
};
inline constexpr SenseCode kSenseNone{0, 0, 0};
inline constexpr SenseCode kSenseInvalidOpcode{0x05, 0x20, 0x00};
inline constexpr SenseCode kSenseInvalidField{0x05, 0x24, 0x00};
inline constexpr SenseCode kSenseLbaOutOfRange{0x05, 0x21, 0x00};
inline constexpr SenseCode kSenseWriteProtected{0x07, 0x27, 0x00};
inline constexpr SenseCode kSenseNoMedium{0x02, 0x3A, 0x00};
inline constexpr SenseCode kSenseWriteFault{0x03, 0x0C, 0x00};
inline constexpr SenseCode kSenseHardwareError{0x04, 0x44, 0x00};

// What one command did. `carriedOut` false is a transport failure (the
// request never reached the controller: drive gone, injected failure); a
// command the controller rejects is carried out with CHECK CONDITION.
struct ScsiAnswer {
  bool carriedOut = false;
  uint8_t status = kStatusGood;
  SenseCode sense = kSenseNone;
  uint32_t dataLength = 0;  // bytes actually transferred

  // Fixed-format sense data (18 bytes) of the answer.
  std::array<uint8_t, 18> SenseBytes() const;
};

}  // namespace emu
