#include "zone/FormatState.h"

#include <algorithm>
#include <cstring>

#include "base/Bytes.h"
#include "zone/BootPrograms.h"

namespace {

// Below these counts of data clusters a FAT is FAT12, resp. FAT16; at or
// above the second it is FAT32 (the rule every FAT driver applies to the
// count it computes from the parameter block, whatever the type text says).
constexpr uint64_t kFat16MinClusters = 4085;
constexpr uint64_t kFat32MinClusters = 65525;
// The boot sector's label text of a volume without a label.
constexpr char kNoLabel[] = "NO NAME    ";
// FAT32 volumes below this many clusters are refused outright.
constexpr uint64_t kFat32Floor = 65536;

struct ClusterRow {
  uint32_t maxMiB;
  uint8_t sectorsPerCluster;
  uint8_t alignment;  // the data area ends (and, on aligned zones, starts) on a multiple of it
};

constexpr ClusterRow kSmallFatRows[] = {
    {8, 4, 4}, {64, 8, 8}, {256, 32, 64}, {1024, 32, 128}, {2048, 64, 128},
};
constexpr ClusterRow kFat32Rows[] = {
    {64, 1, 1},   {128, 2, 2},  {256, 4, 4},  {512, 8, 8},
    {1024, 8, 8}, {2047, 8, 8}, {4095, 8, 8}, {32768, 16, 16},
};

struct DiskGeometryRow {
  uint32_t maxMiB;
  uint16_t heads;
  uint16_t sectorsPerTrack;
};

constexpr DiskGeometryRow kDiskGeometry[] = {
    {2, 2, 16},    {16, 2, 32},    {32, 4, 32},    {128, 8, 32},    {256, 16, 32},
    {504, 16, 63}, {1008, 32, 63}, {2016, 64, 63}, {2048, 128, 63}, {32768, 128, 63},
};

template <typename Row, size_t N>
const Row* FindRow(const Row (&rows)[N], uint32_t mib) {
  for (const Row& r : rows)
    if (r.maxMiB >= mib) return &r;
  return nullptr;
}

uint64_t CeilDiv(uint64_t a, uint64_t b) {
  return (a + b - 1) / b;
}

uint32_t MetadataFor(unsigned type, uint64_t fat) {
  return static_cast<uint32_t>(type == 32 ? 2 * fat + 32 : 2 * fat + 33);
}

// Sectors of a FAT with entries for `clusterCount` + 1 clusters (the two
// reserved entries and every data cluster).
uint64_t FatSectorsFor(uint64_t clusterCount, unsigned type) {
  return CeilDiv((clusterCount + 1) * type, 4096);
}

struct Layout {
  uint64_t hidden = 0;
  uint64_t fat = 0;
  uint64_t clusterCount = 0;  // data clusters plus 1
};

// Places partition and data area for a FAT of `fat` sectors: the gap H puts
// the end of the metadata on a multiple of a, then grows until the data area
// is a whole number of alignment units, at least one unit. `extraUnits`
// widens the gap further (see ComputeGeometry). False when the zone cannot
// hold the metadata and one data cluster.
bool Place(uint64_t total, unsigned type, uint64_t s, uint64_t a, uint64_t fat, uint64_t extraUnits,
           Layout& out) {
  const uint64_t m = MetadataFor(type, fat);
  uint64_t h = a * (m / a + 1) - m;
  if (total < h + m) return false;
  h += (total - h - m) % a;
  if (h < a) h += a;
  h += extraUnits * a;
  if (total < h + m + s) return false;
  out.hidden = h;
  out.fat = fat;
  out.clusterCount = (total - h - m) / s + 1;
  return true;
}

// Sizes the FAT to the clusters it must describe: from the estimate, the FAT
// is resized to the clusters the layout leaves until it no longer changes. A
// bigger FAT never leaves more clusters, so "f covers the clusters of a
// layout with an f-sector FAT" holds from one size on, and any size where
// the iteration settles is exactly that smallest covering size. The plain
// iteration can also swing between two sizes for ever (the smaller one not
// covering its clusters); it is therefore bounded and then moved to the
// smallest covering size, which leaves a settled result unchanged.
bool Solve(uint64_t total, unsigned type, uint64_t s, uint64_t a, uint64_t c0, uint64_t extraUnits,
           Layout& out) {
  uint64_t f = CeilDiv(type * c0, 4096);
  Layout cur;
  for (int step = 0; step < 16; ++step) {
    if (!Place(total, type, s, a, f, extraUnits, cur)) return false;
    const uint64_t next = FatSectorsFor(cur.clusterCount, type);
    if (next == f) break;
    f = next;
  }
  auto covers = [&](uint64_t size, Layout& lay) {
    return Place(total, type, s, a, size, extraUnits, lay) &&
           FatSectorsFor(lay.clusterCount, type) <= size;
  };
  while (!covers(f, cur)) {
    if (!Place(total, type, s, a, f, extraUnits, cur)) return false;  // no room at all
    ++f;
  }
  Layout smaller;
  while (f > 1 && covers(f - 1, smaller)) {
    --f;
    cur = smaller;
  }
  out = cur;
  return true;
}

// Cylinder-head-sector triple of `sector` as a partition entry stores it.
void PutChs(uint8_t* p, uint64_t sector, unsigned heads, unsigned perTrack) {
  const uint64_t perCylinder = static_cast<uint64_t>(heads) * perTrack;
  const uint64_t cylinder = sector / perCylinder;
  const unsigned head = static_cast<unsigned>((sector % perCylinder) / perTrack);
  const unsigned number = static_cast<unsigned>(sector % perTrack + 1);
  p[0] = static_cast<uint8_t>(head);
  p[1] = static_cast<uint8_t>(((cylinder >> 8) & 3) * 64 + number);
  p[2] = static_cast<uint8_t>(cylinder & 0xFF);
}

}  // namespace

CFormatState::CFormatState() {
  bootprog::CopyPartitionTemplate(mbrImage);
}

bool CFormatState::ComputeGeometry(uint32_t totalSectors, const char* label) {
  // Until a layout is settled nothing may be written from this state.
  fatType = 0;
  hiddenSectors = 0;

  const uint64_t total = totalSectors;
  const uint32_t mib = totalSectors / 2048;
  const ClusterRow* row = FindRow(kSmallFatRows, mib);
  bool fat32 = false;
  if (!row) {
    row = FindRow(kFat32Rows, mib);
    fat32 = true;
  }
  const DiskGeometryRow* geo = FindRow(kDiskGeometry, mib);
  if (!row || !geo) return false;
  const uint64_t s = row->sectorsPerCluster;
  const uint64_t a = row->alignment;
  const uint64_t c0 = CeilDiv(total, s);

  unsigned type;
  if (fat32) {
    if (c0 < kFat32Floor) return false;
    type = 32;
  } else {
    // The estimate counts the metadata as clusters too; an estimate past the
    // FAT16 range (just below 2049 MiB) still gets FAT16, settled below.
    type = c0 < kFat16MinClusters ? 12 : 16;
  }

  Layout lay;
  if (!Solve(total, type, s, a, c0, 0, lay)) return false;

  // The type must agree with the count of data clusters the layout really
  // has. Near 8 and 16 MiB the estimate says FAT16 but the metadata leaves
  // fewer than 4085 clusters: that is FAT12. A FAT12 table is smaller than
  // the FAT16 one, so the count can climb back to 4085 or more; and just
  // below 1025 and 2049 MiB a FAT16 can get 65525 clusters or more. In both
  // cases the gap before the partition grows by whole alignment units (the
  // data area stays aligned, the partition still ends at the zone's end)
  // until the count fits the type: at most a few clusters near 8 and 16 MiB,
  // about 1 MiB below 1025 and 2049 MiB.
  if (type == 16 && lay.clusterCount - 1 < kFat16MinClusters) {
    type = 12;
    if (!Solve(total, type, s, a, c0, 0, lay)) return false;
  }
  const uint64_t limit = type == 12 ? kFat16MinClusters : type == 16 ? kFat32MinClusters : ~0ull;
  for (uint64_t extra = 1; lay.clusterCount - 1 >= limit; ++extra)
    if (!Solve(total, type, s, a, c0, extra, lay)) return false;
  if (type == 32 && lay.clusterCount - 1 < kFat32Floor) return false;
  if (lay.hidden > 0xFFFF) return false;

  const uint32_t meta = MetadataFor(type, lay.fat);
  const uint64_t partition = (lay.clusterCount - 1) * s + meta;

  hiddenSectors = static_cast<uint16_t>(lay.hidden);
  fatType = static_cast<uint8_t>(type);
  fatSectors = static_cast<uint32_t>(lay.fat);
  sectorsPerCluster = static_cast<uint8_t>(s);
  clusterCount = static_cast<uint32_t>(lay.clusterCount);

  // Partition table: one entry, the other three cleared.
  uint8_t* e = mbrImage + 0x1BE;
  std::memset(e, 0, 64);
  PutChs(e + 1, lay.hidden, geo->heads, geo->sectorsPerTrack);
  e[4] = type == 12 ? 0x01 : type == 32 ? 0x0B : (partition < 65536 ? 0x04 : 0x06);
  PutChs(e + 5, lay.hidden + partition - 1, geo->heads, geo->sectorsPerTrack);
  bytes::Put32LE(e + 8, static_cast<uint32_t>(lay.hidden));
  bytes::Put32LE(e + 12, static_cast<uint32_t>(partition));
  mbrImage[510] = 0x55;
  mbrImage[511] = 0xAA;

  // Boot sector.
  uint8_t* b = bootImage;
  if (type == 32)
    bootprog::CopyFat32Template(b);
  else
    bootprog::CopyFat16Template(b);
  uint8_t* labelField = b + (type == 32 ? 71 : 43);
  std::memset(labelField, ' ', 11);
  for (int i = 0; label && i < 11 && label[i]; ++i) labelField[i] = static_cast<uint8_t>(label[i]);
  // A blank label is invalid to FAT checkers; a volume without one says so
  // in the usual way (and gets no label entry, see BuildMetadataImage).
  if (std::all_of(labelField, labelField + 11, [](uint8_t c) { return c == ' '; }))
    std::memcpy(labelField, kNoLabel, 11);

  bytes::Put16LE(b + 11, kSectorSize);
  b[13] = static_cast<uint8_t>(s);
  bytes::Put16LE(b + 14, type == 32 ? 32 : 1);
  b[16] = 2;
  bytes::Put16LE(b + 17, type == 32 ? 0 : 512);
  b[21] = 0xF8;
  bytes::Put16LE(b + 24, geo->sectorsPerTrack);
  bytes::Put16LE(b + 26, geo->heads);
  bytes::Put32LE(b + 28, static_cast<uint32_t>(lay.hidden));
  if (type != 32) {
    if (partition < 65536) {
      bytes::Put16LE(b + 19, static_cast<uint16_t>(partition));
      bytes::Put32LE(b + 32, 0);
    } else {
      bytes::Put16LE(b + 19, 0);
      bytes::Put32LE(b + 32, static_cast<uint32_t>(partition));
    }
    bytes::Put16LE(b + 22, static_cast<uint16_t>(lay.fat));
    b[36] = 0x80;
    b[37] = 0;
    std::memcpy(b + 54, type == 12 ? "FAT12   " : "FAT16   ", 8);
  } else {
    bytes::Put16LE(b + 19, 0);
    bytes::Put16LE(b + 22, 0);
    bytes::Put32LE(b + 32, static_cast<uint32_t>(partition));
    bytes::Put32LE(b + 36, static_cast<uint32_t>(lay.fat));
    bytes::Put16LE(b + 40, 0);
    bytes::Put16LE(b + 42, 0);
    bytes::Put32LE(b + 44, 2);  // root directory cluster
    bytes::Put16LE(b + 48, 1);  // information sector
    bytes::Put16LE(b + 50, 6);  // backup boot sector
    std::memset(b + 52, 0, 12);
    b[64] = 0x80;
    b[65] = 0;
    std::memcpy(b + 82, "FAT32   ", 8);
  }
  b[510] = 0x55;
  b[511] = 0xAA;
  return true;
}

uint32_t CFormatState::MetadataSectors() const {
  return fatType ? MetadataFor(fatType, fatSectors) : 0;
}

uint32_t CFormatState::PartitionSectors() const {
  return fatType ? (clusterCount - 1) * sectorsPerCluster + MetadataSectors() : 0;
}

uint32_t CFormatState::DataStartSector() const {
  return fatType ? hiddenSectors + MetadataSectors() : 0;
}

uint32_t CFormatState::ImageSectors() const {
  if (!fatType || !hiddenSectors) return 0;
  return DataStartSector() + (fatType == 32 ? sectorsPerCluster : 0);
}

std::vector<uint8_t> CFormatState::BuildMetadataImage() const {
  const uint32_t n = ImageSectors();
  if (!n) return {};
  std::vector<uint8_t> image(static_cast<size_t>(n) * kSectorSize, 0);
  auto sector = [&](uint32_t i) { return image.data() + static_cast<size_t>(i) * kSectorSize; };

  std::memcpy(sector(0), mbrImage, kSectorSize);
  const uint32_t h = hiddenSectors;
  std::memcpy(sector(h), bootImage, kSectorSize);

  const bool fat32 = fatType == 32;
  const uint32_t reserved = fat32 ? 32 : 1;
  if (fat32) {
    for (uint32_t info : {h + 1, h + 7}) {
      uint8_t* p = sector(info);
      bytes::Put32LE(p, 0x41615252);
      bytes::Put32LE(p + 484, 0x61417272);
      bytes::Put32LE(p + 488, clusterCount - 2);  // all free but the root's cluster
      bytes::Put32LE(p + 492, 3);                 // next free cluster
      p[510] = 0x55;
      p[511] = 0xAA;
    }
    for (uint32_t extra : {h + 2, h + 8}) {
      sector(extra)[510] = 0x55;
      sector(extra)[511] = 0xAA;
    }
    std::memcpy(sector(h + 6), bootImage, kSectorSize);
  }

  static const uint8_t kFat12Head[] = {0xF8, 0xFF, 0xFF};
  static const uint8_t kFat16Head[] = {0xF8, 0xFF, 0xFF, 0xFF};
  static const uint8_t kFat32Head[] = {0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF,
                                       0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F};
  const uint8_t* head = fat32 ? kFat32Head : fatType == 16 ? kFat16Head : kFat12Head;
  const size_t headLen = fat32           ? sizeof kFat32Head
                         : fatType == 16 ? sizeof kFat16Head
                                         : sizeof kFat12Head;
  for (uint32_t copy = 0; copy < 2; ++copy)
    std::memcpy(sector(h + reserved + copy * fatSectors), head, headLen);

  const uint8_t signature = bootImage[fat32 ? 66 : 38];
  const bool unlabelled = std::memcmp(bootImage + (fat32 ? 71 : 43), kNoLabel, 11) == 0;
  if (signature == 0x29 && !unlabelled) {
    uint8_t* entry = sector(h + reserved + 2 * fatSectors);
    std::memcpy(entry, bootImage + (fat32 ? 71 : 43), 11);
    entry[11] = 0x08;  // volume label
    entry[24] = 0xE1;
    entry[25] = 0x47;
  }
  return image;
}
