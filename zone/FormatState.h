// The format state carried by the drive object: the geometry that
// ComputeGeometry derives from a zone's size and the two sector images the
// zone writers lay out. `CUSBDisk` derives from it.
//
// Use: ComputeGeometry(size, label); on true, BuildMetadataImage() gives the
// whole metadata area of the zone (sectors counted from the zone's sector 0:
// partition table, gap, boot sector and reserved area, two FATs, root
// directory) in one zero-filled buffer that is written as it is, in one
// chunked write. Sectors of the zone beyond the image are left as they are;
// no file system structure lives there.
#pragma once

#include <cstdint>
#include <vector>

struct CFormatState {
  uint16_t hiddenSectors = 0;  // first sector of the partition
  uint8_t fatType = 0;         // 12, 16 or 32; 0 before the type is known
  uint32_t fatSectors = 0;     // sectors per FAT
  uint8_t sectorsPerCluster = 0;
  uint32_t clusterCount = 0;    // data clusters plus 1
  uint8_t mbrImage[512] = {};   // partition-table sector
  uint8_t bootImage[512] = {};  // boot sector

  static constexpr uint32_t kSectorSize = 512;

  // Copies the partition-table template into mbrImage.
  CFormatState();

  // Fills the state and both images for a zone of `totalSectors` sectors.
  // `label` is the volume label, up to 11 bytes (a shorter text, ended by a
  // zero byte, is padded with spaces; a blank one or nullptr means no label:
  // "NO NAME" in the boot sector and no label entry). Returns
  // false, with fatType and hiddenSectors cleared and the images untouched,
  // for a size that cannot be formatted: too small for the metadata and one
  // data cluster, above 32768 MiB, or FAT32 with fewer than 65536 clusters.
  bool ComputeGeometry(uint32_t totalSectors, const char* label);

  // Sectors of the partition (from hiddenSectors to its last data cluster).
  uint32_t PartitionSectors() const;
  // Sectors from the boot sector to the end of the FATs and root directory:
  // 2 FATs + 1 reserved + 32 root sectors (FAT12/16), 2 FATs + 32 reserved
  // sectors (FAT32).
  uint32_t MetadataSectors() const;
  // First sector of the data area (cluster 2), counted from the zone's start.
  uint32_t DataStartSector() const;
  // Length of BuildMetadataImage() in sectors: hiddenSectors + metadata
  // (+ the root directory cluster for FAT32). 0 when no geometry is set.
  uint32_t ImageSectors() const;

  // The zone's metadata area, ImageSectors() * 512 bytes; empty when no
  // geometry is set (fatType 0 or hiddenSectors 0).
  std::vector<uint8_t> BuildMetadataImage() const;
};
