// The request record every SCSI command travels in: 80 bytes laid out as the
// system's 32-bit pass-through-direct record followed by room for sense data.
// It is built and read by offset (base/Bytes.h), never through a struct cast.
//
// The DataBuffer field (bytes 20-23) is four bytes wide, as in a 32-bit
// process. A 64-bit process cannot hold its buffer address there, so the full
// pointer travels beside the record in `data`; the field holds its low half.
// Channels use `data`, never the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/Bytes.h"

namespace scsi {

inline constexpr size_t kRequestSize = 80;
inline constexpr size_t kPassThroughSize = 44;  // Length field: the pass-through part
inline constexpr size_t kCdbMax = 16;

// Field offsets.
inline constexpr size_t kLength = 0;               // u16
inline constexpr size_t kScsiStatus = 2;           // u8
inline constexpr size_t kPathId = 3;               // u8
inline constexpr size_t kTargetId = 4;             // u8
inline constexpr size_t kLun = 5;                  // u8
inline constexpr size_t kCdbLength = 6;            // u8
inline constexpr size_t kSenseInfoLength = 7;      // u8
inline constexpr size_t kDataIn = 8;               // u8
inline constexpr size_t kDataTransferLength = 12;  // u32
inline constexpr size_t kTimeOutValue = 16;        // u32, seconds
inline constexpr size_t kDataBuffer = 20;          // u32, low half of the buffer address
inline constexpr size_t kSenseInfoOffset = 24;     // u32
inline constexpr size_t kCdb = 28;                 // 16 bytes
inline constexpr size_t kSense = 48;               // 32 bytes, up to 24 used
inline constexpr uint8_t kSenseLength = 24;

// DataIn values (the system's SCSI_IOCTL_DATA_OUT / _IN).
inline constexpr uint8_t kDataOut = 0;
inline constexpr uint8_t kDataFromDrive = 1;

}  // namespace scsi

struct ScsiRequest {
  uint8_t bytes[scsi::kRequestSize] = {};
  uint8_t* data = nullptr;  // the data phase's buffer; owned by the caller

  // Zero-fills the record and sets the fixed fields every command carries:
  // length 44, target 1, CDB length 10, sense length 24 at offset 48.
  void Reset() {
    std::memset(bytes, 0, sizeof bytes);
    data = nullptr;
    bytes::Put16LE(bytes + scsi::kLength, scsi::kPassThroughSize);
    bytes[scsi::kTargetId] = 1;
    bytes[scsi::kCdbLength] = 10;
    bytes[scsi::kSenseInfoLength] = scsi::kSenseLength;
    bytes::Put32LE(bytes + scsi::kSenseInfoOffset, scsi::kSense);
  }

  // The data phase: `dataIn` true for data from the drive. A null buffer or a
  // length of 0 means no data phase (DataIn 0, length 0, null buffer).
  void SetData(bool dataIn, uint8_t* buffer, uint32_t length) {
    if (!buffer || !length) {
      bytes[scsi::kDataIn] = scsi::kDataOut;
      bytes::Put32LE(bytes + scsi::kDataTransferLength, 0);
      bytes::Put32LE(bytes + scsi::kDataBuffer, 0);
      data = nullptr;
      return;
    }
    bytes[scsi::kDataIn] = dataIn ? scsi::kDataFromDrive : scsi::kDataOut;
    bytes::Put32LE(bytes + scsi::kDataTransferLength, length);
    bytes::Put32LE(bytes + scsi::kDataBuffer,
                   static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer)));
    data = buffer;
  }

  void SetTimeout(uint32_t seconds) { bytes::Put32LE(bytes + scsi::kTimeOutValue, seconds); }
  void SetLun(uint8_t lun) { bytes[scsi::kLun] = lun; }
  uint8_t* Cdb() { return bytes + scsi::kCdb; }
  const uint8_t* Cdb() const { return bytes + scsi::kCdb; }

  uint8_t Lun() const { return bytes[scsi::kLun]; }
  uint8_t CdbLength() const { return bytes[scsi::kCdbLength]; }
  bool DataIn() const { return bytes[scsi::kDataIn] == scsi::kDataFromDrive; }
  uint32_t DataLength() const { return bytes::Get32LE(bytes + scsi::kDataTransferLength); }
  uint32_t TimeoutSeconds() const { return bytes::Get32LE(bytes + scsi::kTimeOutValue); }
  uint8_t ScsiStatus() const { return bytes[scsi::kScsiStatus]; }
  void SetScsiStatus(uint8_t status) { bytes[scsi::kScsiStatus] = status; }
};
