// The format state carried by the drive object: the geometry that
// ComputeGeometry derives from a zone's size and the two sector images the
// zone writers lay out. `CUSBDisk` derives from it.
#pragma once

#include <cstdint>

struct CFormatState {
  uint16_t hiddenSectors = 0;    // first sector of the partition
  uint8_t fatType = 0;           // 12, 16 or 32; 0 before the type is known
  uint32_t fatSectors = 0;       // sectors per FAT
  uint8_t sectorsPerCluster = 0;
  uint32_t clusterCount = 0;     // data clusters plus 1
  uint8_t mbrImage[512] = {};    // partition-table sector
  uint8_t bootImage[512] = {};   // boot sector
};
