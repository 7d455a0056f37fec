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

bool CUSBDisk::Send(const cmd::Block& cdb, bool dataIn, uint8_t* buffer, uint32_t length,
                    uint32_t timeout, uint8_t lun) {
  ScsiRequest r;
  r.Reset();
  r.SetLun(lun);
  r.SetData(dataIn, buffer, length);
  r.SetTimeout(timeout);
  for (size_t i = 0; i < cdb.size(); ++i) r.Cdb()[i] = cdb[i];
  return SendRequest(r);
}

// A transfer split into requests of at most `chunk` sectors; stops at the
// first failed request.
bool CUSBDisk::Chunked(cmd::Block (*block)(uint32_t lba, uint8_t count), bool dataIn,
                       uint8_t* buffer, uint32_t lba, uint32_t count, uint32_t chunk) {
  while (count) {
    const uint32_t n = count < chunk ? count : chunk;
    if (!Send(block(lba, static_cast<uint8_t>(n)), dataIn, buffer, n * 512, kTimeoutDefault))
      return false;
    buffer += n * 512;
    lba += n;
    count -= n;
  }
  return true;
}

uint32_t CUSBDisk::ReadControllerId() {
  uint8_t data[512] = {};
  if (!Send(cmd::Identify(), true, data, sizeof data, kTimeoutDefault)) return 0;
  return bytes::Get32BE(data);
}

bool CUSBDisk::ReadConfigRaw(uint8_t* buffer, uint8_t selector) {
  return Send(cmd::ReadConfig(selector), true, buffer, 512, kTimeoutDefault);
}

bool CUSBDisk::WriteConfigRaw(const uint8_t* buffer, uint8_t selector) {
  return Send(cmd::WriteConfig(selector), false, const_cast<uint8_t*>(buffer), 512,
              kTimeoutDefault);
}

bool CUSBDisk::ReadMemory(uint16_t address, uint8_t* buffer) {
  return Send(cmd::ReadMemory(address), true, buffer, 512, kTimeoutMemory);
}

bool CUSBDisk::WriteMemoryByte(uint16_t address, uint8_t value) {
  return Send(cmd::WriteMemoryByte(address, value), false, nullptr, 0, kTimeoutDefault);
}

bool CUSBDisk::EraseBlock(uint32_t address, uint8_t unit) {
  return Send(cmd::EraseBlock(address, unit), false, nullptr, 0, kTimeoutDefault);
}

bool CUSBDisk::QueryPage(uint32_t page, uint8_t* buffer) {
  return Send(cmd::QueryPage(page), true, buffer, 512, kTimeoutMemory);
}

bool CUSBDisk::ReadPhysical(uint8_t* buffer, uint32_t lba, uint32_t count) {
  return Chunked(cmd::ReadPhysical, true, buffer, lba, count, kChunk);
}

bool CUSBDisk::WritePhysical(const uint8_t* buffer, uint32_t lba, uint32_t count) {
  return Chunked(cmd::WritePhysical, false, const_cast<uint8_t*>(buffer), lba, count, kChunk);
}

// Family A controllers other than variant M reach hidden sectors with the
// standard READ(10)/WRITE(10) at addresses past the visible capacity.
bool CUSBDisk::ReadHidden(uint8_t* buffer, uint32_t lba, uint32_t count) {
  if (Family() == FAMILY_A && Variant() != VARIANT_M)
    return Chunked(cmd::Read10, true, buffer, lba, count, kChunk);
  return Chunked(cmd::ReadHidden, true, buffer, lba, count, kChunk);
}

bool CUSBDisk::WriteHidden(const uint8_t* buffer, uint32_t lba, uint32_t count) {
  uint8_t* data = const_cast<uint8_t*>(buffer);
  if (Family() == FAMILY_A && Variant() != VARIANT_M)
    return Chunked(cmd::Write10, false, data, lba, count, kChunk);
  return Chunked(cmd::WriteHidden, false, data, lba, count, kChunk);
}

bool CUSBDisk::SwitchZone() {
  return Send(cmd::SwitchZone(), false, nullptr, 0, kTimeoutDefault);
}

uint32_t CUSBDisk::ReadTotalCapacity() {
  uint8_t data[8] = {};
  if (!Send(cmd::TotalCapacity(), true, data, sizeof data, kTimeoutDefault)) return 0;
  return bytes::Get32BE(data);
}

bool CUSBDisk::RefreshMedium(uint8_t lun) {
  return Send(cmd::RefreshMedium(), false, nullptr, 0, kTimeoutDefault, lun);
}

uint32_t CUSBDisk::ReadCapacity() {
  uint8_t data[8] = {};
  if (!Send(cmd::ReadCapacity(), true, data, sizeof data, kTimeoutDefault)) return 0;
  return bytes::Get32BE(data) + 1;
}

bool CUSBDisk::ReadSectors(uint8_t* buffer, uint32_t lba, uint32_t count) {
  return Chunked(cmd::Read10, true, buffer, lba, count, kChunk);
}

bool CUSBDisk::WriteSectors(const uint8_t* buffer, uint32_t lba, uint32_t count) {
  int budget = kWriteFailureBudget;
  uint8_t* data = const_cast<uint8_t*>(buffer);
  while (count) {
    const uint32_t n = count < kWriteChunk ? count : kWriteChunk;
    if (!Send(cmd::Write10(lba, static_cast<uint8_t>(n)), false, data, n * 512, kTimeoutWrite)) {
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
  return Send(cmd::PreventRemoval(on), false, nullptr, 0, kTimeoutRemoval);
}
