// The FAT file system of one zone, read and written sector by sector through
// the controller, so the emulated drive's letter can show what is on the
// medium (emulator/ZoneFiles.h). FAT12, FAT16 and FAT32, long names, the
// read-only/hidden/system/archive attributes and modification times (two
// seconds, kept as UTC).
//
// Writing replaces the whole content at once: the file allocation tables and
// the root are cleared and every folder and file of the new tree is written
// again, contiguously. The boot sector, the volume label and the serial stay.
// Results: bool, the reason in `error`.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace emu {

inline constexpr uint8_t kFatReadOnly = 0x01, kFatHidden = 0x02, kFatSystem = 0x04,
                         kFatLabel = 0x08, kFatDirectory = 0x10, kFatArchive = 0x20;

// Sectors of the zone (512 bytes each), relative to its sector 0.
struct FatDisk {
  std::function<bool(uint32_t lba, uint32_t count, uint8_t* out)> read;
  std::function<bool(uint32_t lba, uint32_t count, const uint8_t* in)> write;
  uint32_t sectors = 0;
};

// A file or folder. `mtime` is seconds since 1970 (UTC); `source` says where
// a file's bytes come from when a tree is written (a host path), `cluster`
// where they are when a tree was read.
struct FatNode {
  std::string name;  // UTF-8
  bool directory = false;
  uint8_t attributes = 0;  // read-only, hidden, system, archive
  int64_t mtime = 0;
  uint64_t size = 0;
  std::vector<FatNode> children;
  std::string source;
  uint32_t cluster = 0;
};

class CFatVolume {
 public:
  // Finds the file system: the first partition of the zone's partition
  // table, or the zone itself when sector 0 is a boot sector.
  bool Open(const FatDisk& disk, std::string* error);

  int FatBits() const { return bits_; }
  std::string Label() const { return label_; }
  uint32_t Serial() const { return serial_; }
  uint64_t TotalBytes() const { return uint64_t(clusters_) * clusterBytes_; }
  uint64_t FreeBytes() const;
  uint32_t ClusterBytes() const { return clusterBytes_; }

  bool ReadTree(FatNode* root, std::string* error);
  // Streams a file's bytes (as read by ReadTree) to `sink`.
  bool ReadFile(const FatNode& file, const std::function<bool(const uint8_t*, size_t)>& sink,
                std::string* error);
  // Replaces the content with `root`'s children. `open` gives a file's bytes
  // by its `source`: it is called once per file with a sink-style reader.
  using Source = std::function<bool(const std::string& source,
                                    const std::function<bool(const uint8_t*, size_t)>& sink)>;
  bool WriteTree(const FatNode& root, const Source& open, std::string* error);

  // Bytes a tree takes on this volume (clusters of its files and folders).
  uint64_t BytesNeeded(const FatNode& root) const;

 private:
  uint32_t Next(uint32_t cluster) const;
  uint32_t Eoc() const;
  uint64_t ClusterLba(uint32_t cluster) const {
    return dataStart_ + uint64_t(cluster - 2) * sectorsPerCluster_;
  }
  bool ReadChain(uint32_t first, std::vector<uint8_t>* out, std::string* error);
  bool ReadDirectory(const std::vector<uint8_t>& entries, FatNode* dir, int depth,
                     std::string* error);
  bool LoadFat(std::string* error);
  bool ReadRoot(std::vector<uint8_t>* entries, std::string* error);

  FatDisk disk_;
  uint32_t base_ = 0;  // the file system's first sector within the zone
  int bits_ = 0;
  uint32_t sectorsPerCluster_ = 0, clusterBytes_ = 0, reserved_ = 0, fatCount_ = 0;
  uint32_t fatSectors_ = 0, rootEntries_ = 0, rootStart_ = 0, dataStart_ = 0, clusters_ = 0;
  uint32_t rootCluster_ = 0, infoSector_ = 0;
  std::string label_;
  uint32_t serial_ = 0;
  std::vector<uint8_t> labelEntry_;  // the root's label entry, kept on writing
  std::vector<uint32_t> fat_;
};

// FAT time stamps (UTC) to seconds since 1970 and back (even seconds,
// clamped to 1980-2107).
int64_t FatTimeToUnix(uint16_t date, uint16_t time);
void UnixToFatTime(int64_t t, uint16_t* date, uint16_t* time);

}  // namespace emu
