// CUSBDisk: writing a zone's file system laid out by the format state, and
// checking that the partition table and boot sector read back.
#include <cstring>
#include <vector>

#include "base/Clock.h"
#include "device/USBDisk.h"

namespace {

constexpr uint32_t kSettleMs = 500;

}  // namespace

bool CUSBDisk::FormatVisible() {
  const std::vector<uint8_t> image = BuildMetadataImage();
  if (image.empty()) return false;
  const uint32_t n = static_cast<uint32_t>(image.size() / 512);
  if (!WriteSectors(image.data(), 0, n)) return false;
  Clock().SleepMs(kSettleMs);
  uint8_t sector[512];
  if (!ReadSectors(sector, 0, 1)) return false;
  Clock().SleepMs(kSettleMs);
  if (std::memcmp(sector, mbrImage, 512) != 0) return false;
  if (!ReadSectors(sector, hiddenSectors, 1)) return false;
  Clock().SleepMs(kSettleMs);
  return std::memcmp(sector, bootImage, 512) == 0;
}

bool CUSBDisk::FormatAt(uint32_t start) {
  const std::vector<uint8_t> image = BuildMetadataImage();
  if (image.empty()) return false;
  const uint32_t n = static_cast<uint32_t>(image.size() / 512);
  if (!WriteHidden(image.data(), start, n)) return false;
  uint8_t sector[512];
  if (!ReadHidden(sector, start, 1) || std::memcmp(sector, mbrImage, 512) != 0) return false;
  return ReadHidden(sector, start + hiddenSectors, 1) && std::memcmp(sector, bootImage, 512) == 0;
}
