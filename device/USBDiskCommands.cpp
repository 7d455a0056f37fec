// CUSBDisk: the standard and vendor commands, one ten-byte command block each.
// Multi-byte values in command blocks are big-endian.
#include "base/Bytes.h"
#include "base/Clock.h"
#include "device/USBDisk.h"

namespace {

constexpr uint32_t kTimeoutDefault = 2;
constexpr uint32_t kTimeoutMemory = 6;
constexpr uint32_t kTimeoutWrite = 16;
constexpr uint32_t kTimeoutRemoval = 120;
constexpr uint32_t kChunk = 128;        // sectors per request
constexpr uint32_t kWriteChunk = 16;    // sectors per WriteSectors request
constexpr int kWriteFailureBudget = 5;  // failed chunks allowed per WriteSectors
constexpr uint32_t kWriteRetryWaitMs = 300;

}  // namespace

bool CUSBDisk::Send(const uint8_t (&cdb)[10], bool dataIn, uint8_t* buffer, uint32_t length,
                    uint32_t timeout, uint8_t lun) {
  ScsiRequest r;
  r.Reset();
  r.SetLun(lun);
  r.SetData(dataIn, buffer, length);
  r.SetTimeout(timeout);
  for (int i = 0; i < 10; ++i) r.Cdb()[i] = cdb[i];
  return SendRequest(r);
}

// A transfer split into requests of at most `chunk` sectors; stops at the
// first failed request.
bool CUSBDisk::Chunked(uint8_t op0, uint8_t op1, uint8_t byte6, bool dataIn, uint8_t* buffer,
                       uint32_t lba, uint32_t count, uint32_t chunk) {
  while (count) {
    const uint32_t n = count < chunk ? count : chunk;
    uint8_t cdb[10] = {op0, op1};
    bytes::Put32BE(cdb + 2, lba);
    cdb[6] = byte6;
    cdb[8] = static_cast<uint8_t>(n);
    if (!Send(cdb, dataIn, buffer, n * 512, kTimeoutDefault)) return false;
    buffer += n * 512;
    lba += n;
    count -= n;
  }
  return true;
}

uint32_t CUSBDisk::ReadControllerId() {
  uint8_t data[512] = {};
  const uint8_t cdb[10] = {0xCA, 0x00};
  if (!Send(cdb, true, data, sizeof data, kTimeoutDefault)) return 0;
  return bytes::Get32BE(data);
}

bool CUSBDisk::ReadConfigRaw(uint8_t* buffer, uint8_t selector) {
  uint8_t cdb[10] = {0xD4, 0x00};
  cdb[5] = selector;
  return Send(cdb, true, buffer, 512, kTimeoutDefault);
}

bool CUSBDisk::WriteConfigRaw(const uint8_t* buffer, uint8_t selector) {
  uint8_t cdb[10] = {0xD3, 0x00};
  cdb[5] = selector;
  return Send(cdb, false, const_cast<uint8_t*>(buffer), 512, kTimeoutDefault);
}

bool CUSBDisk::ReadMemory(uint16_t address, uint8_t* buffer) {
  uint8_t cdb[10] = {0xC0, 0x00};
  bytes::Put16BE(cdb + 2, address);
  return Send(cdb, true, buffer, 512, kTimeoutMemory);
}

bool CUSBDisk::WriteMemoryByte(uint16_t address, uint8_t value) {
  uint8_t cdb[10] = {0xC1, 0x00};
  bytes::Put16BE(cdb + 2, address);
  cdb[4] = value;
  return Send(cdb, false, nullptr, 0, kTimeoutDefault);
}

bool CUSBDisk::EraseBlock(uint32_t address, uint8_t unit) {
  uint8_t cdb[10] = {0xC5, 0x00};
  bytes::Put16BE(cdb + 2, static_cast<uint16_t>(address));
  cdb[6] = unit;
  return Send(cdb, false, nullptr, 0, kTimeoutDefault);
}

bool CUSBDisk::QueryPage(uint32_t page, uint8_t* buffer) {
  uint8_t cdb[10] = {0xCE, 0x00};
  bytes::Put32BE(cdb + 2, page);
  return Send(cdb, true, buffer, 512, kTimeoutMemory);
}

bool CUSBDisk::ReadPhysical(uint8_t* buffer, uint32_t lba, uint32_t count) {
  return Chunked(0xC4, 0x00, 0, true, buffer, lba, count, kChunk);
}

bool CUSBDisk::WritePhysical(const uint8_t* buffer, uint32_t lba, uint32_t count) {
  return Chunked(0xC3, 0x00, 0x07, false, const_cast<uint8_t*>(buffer), lba, count, kChunk);
}

// Family A controllers other than variant M reach hidden sectors with the
// standard READ(10)/WRITE(10) at addresses past the visible capacity.
bool CUSBDisk::ReadHidden(uint8_t* buffer, uint32_t lba, uint32_t count) {
  if (Family() == FAMILY_A && Variant() != VARIANT_M)
    return Chunked(0x28, 0x00, 0, true, buffer, lba, count, kChunk);
  return Chunked(0xD8, 0x07, 0, true, buffer, lba, count, kChunk);
}

bool CUSBDisk::WriteHidden(const uint8_t* buffer, uint32_t lba, uint32_t count) {
  uint8_t* data = const_cast<uint8_t*>(buffer);
  if (Family() == FAMILY_A && Variant() != VARIANT_M)
    return Chunked(0x2A, 0x00, 0, false, data, lba, count, kChunk);
  return Chunked(0xD8, 0x08, 0, false, data, lba, count, kChunk);
}

bool CUSBDisk::SwitchZone() {
  const uint8_t cdb[10] = {0xD8, 0x04};
  return Send(cdb, false, nullptr, 0, kTimeoutDefault);
}

uint32_t CUSBDisk::ReadTotalCapacity() {
  uint8_t data[8] = {};
  const uint8_t cdb[10] = {0xD8, 0x09};
  if (!Send(cdb, true, data, sizeof data, kTimeoutDefault)) return 0;
  return bytes::Get32BE(data);
}

bool CUSBDisk::RefreshMedium(uint8_t lun) {
  const uint8_t cdb[10] = {0xD8, 0x0B};
  return Send(cdb, false, nullptr, 0, kTimeoutDefault, lun);
}

uint32_t CUSBDisk::ReadCapacity() {
  uint8_t data[8] = {};
  const uint8_t cdb[10] = {0x25, 0x00};
  if (!Send(cdb, true, data, sizeof data, kTimeoutDefault)) return 0;
  return bytes::Get32BE(data) + 1;
}

bool CUSBDisk::ReadSectors(uint8_t* buffer, uint32_t lba, uint32_t count) {
  return Chunked(0x28, 0x00, 0, true, buffer, lba, count, kChunk);
}

bool CUSBDisk::WriteSectors(const uint8_t* buffer, uint32_t lba, uint32_t count) {
  int budget = kWriteFailureBudget;
  uint8_t* data = const_cast<uint8_t*>(buffer);
  while (count) {
    const uint32_t n = count < kWriteChunk ? count : kWriteChunk;
    uint8_t cdb[10] = {0x2A, 0x00};
    bytes::Put32BE(cdb + 2, lba);
    cdb[8] = static_cast<uint8_t>(n);
    if (!Send(cdb, false, data, n * 512, kTimeoutWrite)) {
      if (--budget == 0) return false;
      Clock().SleepMs(kWriteRetryWaitMs);
      continue;
    }
    data += n * 512;
    lba += n;
    count -= n;
  }
  return true;
}

bool CUSBDisk::PreventRemoval(bool on) {
  uint8_t cdb[10] = {0x1E, 0x00};
  cdb[4] = on ? 1 : 0;
  return Send(cdb, false, nullptr, 0, kTimeoutRemoval);
}
