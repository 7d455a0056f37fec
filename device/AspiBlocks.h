// The two records of the Windows 9x ASPI layer the drive object uses: the
// execute-SCSI-command block (196 bytes) and the abort block (16 bytes), laid
// out as the 32-bit layer expects them and built by offset.
//
// Pointer fields are four bytes wide, as in the 32-bit processes the layer
// serves; the full buffer address is handed to the channel beside the block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace aspi {

inline constexpr size_t kExecSize = 196;
inline constexpr size_t kAbortSize = 16;

// Commands (SRB_Cmd).
inline constexpr uint8_t kCmdExecScsi = 2;
inline constexpr uint8_t kCmdAbort = 3;

// Status (SRB_Status): 0 while pending, any other value once finished.
inline constexpr uint8_t kStatusPending = 0;
inline constexpr uint8_t kStatusComplete = 1;

// SRB_Flags bits.
inline constexpr uint8_t kFlagDirIn = 0x08;
inline constexpr uint8_t kFlagDirOut = 0x10;
inline constexpr uint8_t kFlagEventNotify = 0x40;

// Execute block offsets.
inline constexpr size_t kCmd = 0;
inline constexpr size_t kStatus = 1;
inline constexpr size_t kHaId = 2;
inline constexpr size_t kFlags = 3;
inline constexpr size_t kTarget = 8;
inline constexpr size_t kLun = 9;
inline constexpr size_t kBufLen = 12;      // u32
inline constexpr size_t kBufPointer = 16;  // u32
inline constexpr size_t kSenseLen = 20;
inline constexpr size_t kCdbLen = 21;
inline constexpr size_t kHaStat = 22;
inline constexpr size_t kTargStat = 23;
inline constexpr size_t kPostProc = 24;  // u32, the completion event
inline constexpr size_t kCdbBytes = 48;  // 16 bytes

// Abort block offsets (SRB_Cmd, SRB_Status and SRB_HaId as above).
inline constexpr size_t kToAbort = 8;  // u32, address of the block to abort

// GetASPI32SupportInfo: low byte = host adapter count, bits 8-15 = status.
inline constexpr uint8_t SupportStatus(uint32_t info) {
  return static_cast<uint8_t>(info >> 8);
}
inline constexpr uint8_t AdapterCount(uint32_t info) {
  return static_cast<uint8_t>(info);
}

}  // namespace aspi
