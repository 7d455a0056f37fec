// CUSBDisk: writing a zone's file system laid out by the format state, and
// checking that the partition table and boot sector read back.
#include <cstring>
#include <vector>

#include "base/Clock.h"
#include "device/USBDisk.h"

namespace {

constexpr uint32_t kSettleMs = 500;

}  // namespace

// The read-back covers every sector written, into a zeroed buffer: a write
// the drive dropped or refused leaves an old FAT or root directory behind,
// which the partition table and boot sector alone would not show.
bool CUSBDisk::FormatVisible() {
  const std::vector<uint8_t> image = BuildMetadataImage();
  if (image.empty()) return false;
  const uint32_t n = static_cast<uint32_t>(image.size() / 512);
  if (!WriteSectors(image.data(), 0, n)) return false;
  Clock().SleepMs(kSettleMs);
  std::vector<uint8_t> back(image.size(), 0);
  if (!ReadSectors(back.data(), 0, n)) return false;
  Clock().SleepMs(kSettleMs);
  return back == image;
}

bool CUSBDisk::FormatAt(uint32_t start) {
  const std::vector<uint8_t> image = BuildMetadataImage();
  if (image.empty()) return false;
  const uint32_t n = static_cast<uint32_t>(image.size() / 512);
  if (!WriteHidden(image.data(), start, n)) return false;
  std::vector<uint8_t> back(image.size(), 0);
  return ReadHidden(back.data(), start, n) && back == image;
}
