#include "boottools/DosBootLayout.h"

#include <algorithm>
#include <cstring>

#include "base/Bytes.h"
#include "base/Clock.h"
#include "boottools/DosBootPrograms.h"
#include "device/USBDisk.h"

namespace dosboot {
namespace {

using bytes::Put16LE;
using bytes::Put32LE;

constexpr uint32_t kSector = 512;
constexpr uint32_t kFat16MinClusters = 4085;  // fewer makes it FAT12
constexpr uint32_t kFat16MaxClusters = 65524;
constexpr uint32_t kFat32MinClusters = 65525;  // fewer is FAT16 to the FAT rule
constexpr uint32_t kFat32MaxClusters = 0x0FFFFFF4;

uint8_t Fat16ClusterSectors(uint32_t size) {
  if (size <= 131072) return 2;
  if (size <= 262144) return 4;
  if (size <= 524288) return 8;
  if (size <= 1048576) return 16;
  if (size <= 2097152) return 32;
  return 64;
}

uint8_t Fat32ClusterSectors(uint32_t size) {
  if (size <= 262144) return 2;
  if (size <= 524288) return 4;
  return 8;
}

// The BPB fields both boot sectors share (bytes 0-35).
void PutCommonBpb(uint8_t* s, const Layout& l, uint8_t jump) {
  const uint8_t head[3] = {0xEB, jump, 0x90};
  std::memcpy(s, head, 3);
  std::memcpy(s + 3, "MSWIN4.1", 8);
  Put16LE(s + 11, kSector);
  s[13] = l.sectorsPerCluster;
  Put16LE(s + 14, l.reservedSectors);
  s[16] = 2;
  s[21] = 0xF8;
  Put16LE(s + 24, 63);
  Put16LE(s + 26, 255);
  Put32LE(s + 28, kPartitionStart);
  Put32LE(s + 32, l.partitionSectors);
}

// Drive number, extended signature, serial, label and type. The label is
// the one the root directory gets, or "NO NAME" without one: FAT checkers
// take eleven zero bytes for an invalid label and a boot sector label that
// differs from the root directory's for a fault, and want to repair both.
void PutExtendedBpb(uint8_t* s, uint32_t serial, const std::string& label, const char* type) {
  s[0] = 0x80;
  s[2] = 0x29;
  Put32LE(s + 3, serial);
  std::memcpy(s + 7, "NO NAME    ", 11);
  if (!label.empty()) {
    std::memset(s + 7, ' ', 11);
    std::memcpy(s + 7, label.data(), std::min<size_t>(label.size(), 11));
  }
  std::memcpy(s + 18, type, 8);
}

void Signature(uint8_t* sector) {
  sector[510] = 0x55;
  sector[511] = 0xAA;
}

}  // namespace

bool PlanLayout(uint32_t size, bool fat16, Layout* out) {
  Layout l;
  l.fat16 = fat16;
  l.partitionSectors = size;
  uint64_t metadata = 0;
  if (fat16) {
    l.reservedSectors = kFat16Reserved;
    l.sectorsPerCluster = Fat16ClusterSectors(size);
    l.fatSectors = ((size / l.sectorsPerCluster) + 255) >> 8;
    l.rootSectors = kFat16RootSectors;
    metadata = uint64_t{l.reservedSectors} + 2ull * l.fatSectors + kFat16RootSectors;
  } else {
    l.reservedSectors = kFat32Reserved;
    l.sectorsPerCluster = Fat32ClusterSectors(size);
    const int shift = l.sectorsPerCluster == 2 ? 8 : l.sectorsPerCluster == 4 ? 9 : 10;
    l.fatSectors = size >> shift;
    l.rootSectors = 2u * l.sectorsPerCluster;
    metadata = uint64_t{l.reservedSectors} + 2ull * l.fatSectors;
  }
  if (metadata + l.rootSectors > size) return false;
  l.firstFatLba = kPartitionStart + l.reservedSectors;
  l.rootLba = l.firstFatLba + 2 * l.fatSectors;
  l.dataLba = fat16 ? l.rootLba + kFat16RootSectors : l.rootLba;
  l.dataClusters = static_cast<uint32_t>((size - metadata) / l.sectorsPerCluster);
  // Entries 0 and 1 are not clusters: the FAT must hold count + 2 entries.
  const uint64_t entries = uint64_t{l.fatSectors} * (fat16 ? 256 : 128);
  if (uint64_t{l.dataClusters} + 2 > entries) return false;
  if (fat16 && (l.dataClusters < kFat16MinClusters || l.dataClusters > kFat16MaxClusters))
    return false;
  if (!fat16 && (l.dataClusters < kFat32MinClusters || l.dataClusters > kFat32MaxClusters))
    return false;
  *out = l;
  return true;
}

void BuildMasterBootRecord(uint32_t capacity, bool fat16, uint8_t* s) {
  std::memset(s, 0, kSector);
  CopyMasterBootProgram(s);
  uint8_t* e = s + 446;
  e[0] = 0x80;
  e[1] = 1;  // start head 1, sector 1, cylinder 0
  e[2] = 1;
  e[3] = 0;
  e[4] = fat16 ? 0x0E : 0x0C;
  e[5] = 0xFE;
  e[6] = 0x3F;
  e[7] = static_cast<uint8_t>((capacity - kPartitionStart) >> 14);
  Put32LE(e + 8, kPartitionStart);
  Put32LE(e + 12, capacity - kPartitionStart);
  Signature(s);
}

std::vector<uint8_t> BuildReservedArea(const Layout& l, uint32_t serial, const std::string& label) {
  std::vector<uint8_t> area(size_t{l.reservedSectors} * kSector, 0);
  uint8_t* boot = area.data();
  if (l.fat16) {
    PutCommonBpb(boot, l, 0x3C);
    Put16LE(boot + 17, 512);
    Put16LE(boot + 22, static_cast<uint16_t>(l.fatSectors));
    PutExtendedBpb(boot + 36, serial, label, "FAT16   ");
    CopyFat16BootProgram(boot);
    return area;
  }
  PutCommonBpb(boot, l, 0x58);
  Put32LE(boot + 36, l.fatSectors);
  Put32LE(boot + 44, 2);  // root directory cluster
  Put16LE(boot + 48, 1);  // FSInfo sector
  Put16LE(boot + 50, 6);  // backup boot sector
  PutExtendedBpb(boot + 64, serial, label, "FAT32   ");
  uint8_t* info = boot + kSector;
  uint8_t* second = boot + 2 * kSector;
  CopyFat32BootProgram(boot, second);
  Put32LE(info, 0x41615252);
  Put32LE(info + 484, 0x61417272);
  Put32LE(info + 488, l.dataClusters - 1);  // all but the root directory's cluster
  Put32LE(info + 492, 3);
  Signature(info);
  std::memcpy(boot + 6 * kSector, boot, 3 * kSector);
  return area;
}

void BuildFirstFatSector(bool fat16, uint8_t* s) {
  std::memset(s, 0, kSector);
  if (fat16) {
    Put16LE(s, 0xFFF8);
    Put16LE(s + 2, 0xFFFF);
  } else {
    Put32LE(s, 0x0FFFFFF8);
    Put32LE(s + 4, 0xFFFFFFFF);
    Put32LE(s + 8, 0x0FFFFFFF);
  }
}

void BuildRootDirectory(const std::string& label, uint32_t fatTime, uint8_t* s) {
  std::memset(s, 0, kSector);
  if (label.empty()) return;
  std::memset(s, ' ', 11);
  std::memcpy(s, label.data(), label.size() < 11 ? label.size() : 11);
  s[11] = 0x08;
  Put32LE(s + 22, fatTime);
}

uint32_t FatTimestamp(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<uint32_t>(year - 1980) << 25 | static_cast<uint32_t>(month) << 21 |
         static_cast<uint32_t>(day) << 16 | static_cast<uint32_t>(hour) << 11 |
         static_cast<uint32_t>(minute) << 5 | static_cast<uint32_t>(second / 2);
}

int MarkSystemFiles(uint8_t* root) {
  int found = 0;
  for (const char* name : {"IO", "MSDOS", "COMMAND"}) {
    const size_t n = std::strlen(name);
    for (unsigned entry = 0; entry < kSector / 32; ++entry) {
      uint8_t* e = root + 32 * entry;
      if (std::memcmp(e, name, n) == 0 && e[11] != 0x0F && !(e[11] & 0x08)) {
        e[11] = kSystemAttributes;
        ++found;
        break;
      }
    }
  }
  return found;
}

bool CDosBootWriter::Write(const uint8_t* data, uint32_t lba, uint32_t count) {
  disk_.PreventRemoval(true);
  const bool ok = disk_.WriteSectors(data, lba, count);
  disk_.PreventRemoval(false);
  return ok;
}

uint32_t CDosBootWriter::WriteMasterBootRecord(bool isFat16) {
  const uint32_t capacity = disk_.ReadCapacity();
  // Nothing is written for a drive the layout cannot hold.
  Layout plan;
  if (capacity <= kPartitionStart || !PlanLayout(capacity - kPartitionStart, isFat16, &plan))
    return 0;
  uint8_t record[kSector];
  BuildMasterBootRecord(capacity, isFat16, record);
  if (!Write(record, 0, 1)) return 0;
  return capacity - kPartitionStart;
}

int CDosBootWriter::WriteBootSector(bool fat16, uint32_t size, uint32_t serial) {
  if (!PlanLayout(size, fat16, &layout_)) return 0;
  reservedSectors = layout_.reservedSectors;
  sectorsPerCluster = layout_.sectorsPerCluster;
  fatSectors = layout_.fatSectors;
  const std::vector<uint8_t> area = BuildReservedArea(layout_, serial, oldLabel);
  return Write(area.data(), kPartitionStart, reservedSectors) ? 1 : 0;
}

int CDosBootWriter::WriteFat16BootSector(uint32_t size, uint32_t serial) {
  return WriteBootSector(true, size, serial);
}

int CDosBootWriter::WriteFat32BootSector(uint32_t size, uint32_t serial) {
  return WriteBootSector(false, size, serial);
}

uint32_t CDosBootWriter::WriteTables(bool fat16, const std::string& label) {
  if (!fatSectors || layout_.fat16 != fat16) return 0;
  const uint32_t rootSectors = fat16 ? kFat16RootSectors : 2u * sectorsPerCluster;
  std::vector<uint8_t> buffer(size_t{std::max(fatSectors, rootSectors)} * kSector, 0);
  BuildFirstFatSector(fat16, buffer.data());
  const uint32_t first = kPartitionStart + reservedSectors;
  if (!Write(buffer.data(), first, fatSectors) ||
      !Write(buffer.data(), first + fatSectors, fatSectors))
    return 0;
  const uint32_t root = first + 2 * fatSectors;
  std::memset(buffer.data(), 0, size_t{rootSectors} * kSector);
  BuildRootDirectory(label, host_.LocalFatTime(), buffer.data());
  if (!Write(buffer.data(), root, rootSectors)) {
    if (!fat16) host_.ShowPlainMessage("Write Directory error");
    return 0;
  }
  return root;
}

uint32_t CDosBootWriter::WriteFat16Tables(const std::string& label) {
  return WriteTables(true, label);
}

uint32_t CDosBootWriter::WriteFat32Tables(const std::string& label) {
  return WriteTables(false, label);
}

int CDosBootWriter::CopySystemFiles(uint32_t rootLba) {
  const std::string root = std::string(1, disk_.driveLetter) + ":\\";
  for (const char* name : {"IO.sys", "MSDOS.sys", "COMMAND.com"}) {
    if (!host_.CopyFileTo(dosFolder + "\\" + name, root + name) &&
        !host_.CopyFileTo(dosFolder + name, root + name))
      return 0;
  }
  Clock().SleepMs(500);
  if (!disk_.FindDrive() || !disk_.LockVolume()) return 0;
  uint8_t sector[kSector];
  if (!disk_.ReadSectors(sector, rootLba, 1)) return 0;
  // All three must be marked: a disk whose system files stayed visible and
  // writable is not the disk the user asked for.
  if (MarkSystemFiles(sector) != 3) return 0;
  return disk_.WriteSectors(sector, rootLba, 1) ? 1 : 0;
}

Result CDosBootWriter::Run(bool fat16, const std::string& folder) {
  if (!disk_.FindDrive()) return Result::kNoDevice;
  dosFolder = folder;
  std::string label;
  uint32_t serial = 0;
  if (!host_.ReadVolumeInfo(disk_.driveLetter, &label, &serial)) label.clear();
  if (label.size() > 15) label.resize(15);
  oldLabel = label;
  host_.WaitCursor(true);
  host_.CloseDriveExplorerWindows();
  Clock().SleepMs(500);
  bool ok = false;
  if (disk_.LockVolume()) {
    const uint32_t size = WriteMasterBootRecord(fat16);
    const int boot = !size   ? 0
                     : fat16 ? WriteFat16BootSector(size, serial)
                             : WriteFat32BootSector(size, serial);
    const uint32_t root = !boot ? 0 : fat16 ? WriteFat16Tables(label) : WriteFat32Tables(label);
    if (!root) {
      disk_.UnlockVolume();
    } else {
      const uint8_t lun = disk_.currentLun;
      if (disk_.isWinME) {
        disk_.SetWriteProtect(true, lun);
        disk_.SetWriteProtect(false, lun);
      } else {
        disk_.RefreshMedium(lun);
      }
      Clock().SleepMs(500);
      disk_.UnlockVolume();
      disk_.CloseDevice();
      Clock().SleepMs(1000);
      ok = CopySystemFiles(root) == 1;
      disk_.UnlockVolume();
    }
  }
  disk_.CloseDevice();
  host_.WaitCursor(false);
  return ok ? Result::kDone : Result::kFailed;
}

}  // namespace dosboot
