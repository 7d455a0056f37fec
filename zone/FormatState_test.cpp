#include "zone/FormatState.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "base/Bytes.h"
#include "zone/BootPrograms.h"

using bytes::Get16LE;
using bytes::Get32LE;

namespace {

const char kLabel[] = "LUN0       ";

struct Chs {
  unsigned head, packed, cylinder;
};

Chs EntryChs(const uint8_t* p) {
  return {p[0], p[1], p[2]};
}

// The zone sizes the system itself names, with what they must come out as.
TEST(ComputeGeometry, WorkedExamples) {
  struct Case {
    uint32_t total;
    unsigned type, spc, fat, hidden;
  } cases[] = {
      {131072, 16, 8, 64, 15},
      {20480, 12, 8, 8, 15},
      {8388608, 32, 16, 4092, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    CFormatState st;
    ASSERT_TRUE(st.ComputeGeometry(c.total, kLabel));
    EXPECT_EQ(st.fatType, c.type);
    EXPECT_EQ(st.sectorsPerCluster, c.spc);
    EXPECT_EQ(st.fatSectors, c.fat);
    EXPECT_EQ(st.hiddenSectors, c.hidden);
  }
}

TEST(ComputeGeometry, Fat16ZoneOf64MiB) {
  CFormatState st;
  ASSERT_TRUE(st.ComputeGeometry(131072, kLabel));
  EXPECT_EQ(st.PartitionSectors(), 131057u);
  EXPECT_EQ(st.DataStartSector(), 176u);
  const uint8_t* e = st.mbrImage + 0x1BE;
  EXPECT_EQ(e[0], 0);
  EXPECT_EQ(e[4], 0x06);
  Chs start = EntryChs(e + 1), end = EntryChs(e + 5);
  EXPECT_EQ(start.head, 0u);
  EXPECT_EQ(start.packed, 16u);  // sector 16, cylinder 0
  EXPECT_EQ(start.cylinder, 0u);
  EXPECT_EQ(end.head, 7u);
  EXPECT_EQ(end.packed, 0x60u);
  EXPECT_EQ(end.cylinder, 0xFFu);
  EXPECT_EQ(Get32LE(e + 8), 15u);
  EXPECT_EQ(Get32LE(e + 12), 131057u);
  const uint8_t* b = st.bootImage;
  EXPECT_EQ(Get16LE(b + 24), 32u);  // sectors per track
  EXPECT_EQ(Get16LE(b + 26), 8u);   // heads
  EXPECT_EQ(Get16LE(b + 19), 0u);   // too big for the 16-bit field
  EXPECT_EQ(Get32LE(b + 32), 131057u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 43), 11), kLabel);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 54), 8), "FAT16   ");
}

// Each border of the cluster-size and disk-geometry tables: the last size of
// a row and the first of the next (the row is looked up by whole MiB).
TEST(ComputeGeometry, TableRowsAtTheirBorders) {
  struct Case {
    uint32_t total;
    unsigned spc, heads, perTrack;
  } cases[] = {
      {6143, 4, 2, 16},      {6144, 4, 2, 32},       {18431, 4, 2, 32},       {18432, 8, 2, 32},
      {34815, 8, 2, 32},     {34816, 8, 4, 32},      {67583, 8, 4, 32},       {67584, 8, 8, 32},
      {133119, 8, 8, 32},    {133120, 32, 8, 32},    {264191, 32, 8, 32},     {264192, 32, 16, 32},
      {526335, 32, 16, 32},  {526336, 32, 16, 63},   {1034239, 32, 16, 63},   {1034240, 32, 32, 63},
      {2066431, 32, 32, 63}, {2066432, 32, 64, 63},  {2099199, 32, 64, 63},   {2099200, 64, 64, 63},
      {4130815, 64, 64, 63}, {4130816, 64, 128, 63}, {4196351, 64, 128, 63},  {4196352, 8, 128, 63},
      {8388607, 8, 128, 63}, {8388608, 16, 128, 63}, {67110911, 16, 128, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    CFormatState st;
    ASSERT_TRUE(st.ComputeGeometry(c.total, kLabel));
    EXPECT_EQ(st.sectorsPerCluster, c.spc);
    EXPECT_EQ(Get16LE(st.bootImage + 24), c.perTrack);
    EXPECT_EQ(Get16LE(st.bootImage + 26), c.heads);
  }
}

// Cylinder-head-sector fields of the partition entry, the 64 MiB zone aside:
// cylinder bits above 9 are dropped, not clamped.
TEST(ComputeGeometry, PartitionEntryChs) {
  struct Case {
    uint32_t total;
    Chs start, end;
  } cases[] = {
      {20480, {0, 16, 0}, {1, 0x60, 0x3F}},     // 2 x 32, last cylinder 319
      {8388608, {0, 25, 0}, {32, 0x20, 0x10}},  // 128 x 63, last cylinder 1040
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    CFormatState st;
    ASSERT_TRUE(st.ComputeGeometry(c.total, kLabel));
    const Chs start = EntryChs(st.mbrImage + 0x1BF), end = EntryChs(st.mbrImage + 0x1C3);
    EXPECT_EQ(start.head, c.start.head);
    EXPECT_EQ(start.packed, c.start.packed);
    EXPECT_EQ(start.cylinder, c.start.cylinder);
    EXPECT_EQ(end.head, c.end.head);
    EXPECT_EQ(end.packed, c.end.packed);
    EXPECT_EQ(end.cylinder, c.end.cylinder);
  }
}

TEST(ComputeGeometry, Fat32ZoneOf4GiBImage) {
  CFormatState st;
  ASSERT_TRUE(st.ComputeGeometry(8388608, kLabel));
  std::vector<uint8_t> img = st.BuildMetadataImage();
  ASSERT_EQ(img.size(), size_t{24 + 32 + 2 * 4092 + 16} * 512);
  const uint8_t* info = img.data() + 25 * 512;
  EXPECT_EQ(Get32LE(info), 0x41615252u);
  EXPECT_EQ(Get32LE(info + 484), 0x61417272u);
  EXPECT_EQ(Get32LE(info + 488), 523772u);
  EXPECT_EQ(Get32LE(info + 492), 3u);
  const uint8_t* root = img.data() + size_t{24 + 32 + 2 * 4092} * 512;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(root), 11), kLabel);
  EXPECT_EQ(root[11], 0x08);
}

// What every accepted layout must satisfy, checked from the state and the
// two sectors alone. Returns the first broken rule, empty when all hold.
std::string LayoutFault(const CFormatState& st, uint32_t total) {
  const uint64_t data = st.clusterCount - 1u;
  const uint64_t s = st.sectorsPerCluster, f = st.fatSectors, h = st.hiddenSectors;
  switch (st.fatType) {
    case 12:
      if (data >= 4085) return "FAT12 with 4085 clusters or more";
      break;
    case 16:
      if (data < 4085 || data >= 65525) return "FAT16 outside 4085..65524 clusters";
      break;
    case 32:
      if (data < 65536) return "FAT32 below 65536 clusters";
      break;
    default:
      return "no type";
  }
  if (s == 0 || (s & (s - 1))) return "cluster size not a power of two";
  if (h == 0) return "no gap before the partition";
  const uint64_t entries = f * 512 * 8 / st.fatType;
  if (entries < data + 2) return "FAT too small for its clusters";
  const uint64_t needed = (((data + 2) * st.fatType + 4095) / 4096);
  if (f > needed + 1) return "FAT much larger than needed";
  const uint64_t meta = st.fatType == 32 ? 2 * f + 32 : 2 * f + 33;
  if (st.MetadataSectors() != meta) return "metadata size";
  const uint64_t p = data * s + meta;
  if (st.PartitionSectors() != p) return "partition size";
  if (h + p != total) return "partition does not end at the zone's end";
  if (st.DataStartSector() != h + meta) return "data start";
  if (st.ImageSectors() != h + meta + (st.fatType == 32 ? s : 0)) return "image size";

  const uint8_t* e = st.mbrImage + 0x1BE;
  if (Get32LE(e + 8) != h || Get32LE(e + 12) != p) return "partition entry start/size";
  const uint8_t code = st.fatType == 12 ? 0x01 : st.fatType == 32 ? 0x0B : p < 65536 ? 0x04 : 0x06;
  if (e[4] != code) return "partition type";
  for (int i = 16; i < 64; ++i)
    if (e[i]) return "entries 2-4 not empty";
  if (st.mbrImage[510] != 0x55 || st.mbrImage[511] != 0xAA) return "table signature";

  const uint8_t* b = st.bootImage;
  if (Get16LE(b + 11) != 512 || b[13] != s || b[16] != 2 || b[21] != 0xF8) return "BPB basics";
  if (Get32LE(b + 28) != h) return "BPB hidden sectors";
  const uint32_t small = Get16LE(b + 19), big = Get32LE(b + 32);
  if (st.fatType == 32) {
    if (small || Get16LE(b + 22) || big != p || Get32LE(b + 36) != f || Get16LE(b + 14) != 32)
      return "FAT32 BPB";
  } else {
    if ((p < 65536 ? small != p || big : small || big != p) || Get16LE(b + 22) != f ||
        Get16LE(b + 14) != 1 || Get16LE(b + 17) != 512)
      return "FAT12/16 BPB";
    const char* name = st.fatType == 12 ? "FAT12   " : "FAT16   ";
    if (std::memcmp(b + 54, name, 8)) return "type text";
  }
  return "";
}

// Every size of the small range (FAT12, the FAT12/FAT16 borders at 8 and
// 16 MiB, the 32 MiB partition-type border), every size around 1025 MiB,
// 2049 MiB and 32768 MiB, and random sizes over the whole range: the
// computation ends, and each size is either refused with nothing set or laid
// out consistently.
TEST(ComputeGeometry, SweepOfSizes) {
  std::vector<uint32_t> sizes;
  for (uint32_t t = 0; t <= 140000; ++t) sizes.push_back(t);
  for (uint32_t t = 2090000; t <= 2100000; ++t) sizes.push_back(t);
  for (uint32_t t = 4180000; t <= 4200000; ++t) sizes.push_back(t);
  for (uint32_t t = 67100000; t <= 67120000; ++t) sizes.push_back(t);
  std::mt19937 rng(4085);
  std::uniform_int_distribution<uint32_t> any(0, 67200000);
  for (int i = 0; i < 30000; ++i) sizes.push_back(any(rng));
  sizes.push_back(UINT32_MAX);

  CFormatState st;  // reused: a refused size must not leave the last layout behind
  unsigned lastSpc = 0;
  uint32_t lastTotal = 0, smallest = 0;
  for (uint32_t total : sizes) {
    const bool ok = st.ComputeGeometry(total, kLabel);
    if (!ok) {
      ASSERT_EQ(st.fatType, 0) << total;
      ASSERT_EQ(st.hiddenSectors, 0) << total;
      ASSERT_TRUE(st.BuildMetadataImage().empty()) << total;
      ASSERT_TRUE(total < 43 || total / 2048 > 32768) << "refused " << total;
      continue;
    }
    if (!smallest) smallest = total;
    ASSERT_LE(total / 2048, 32768u) << total;
    const std::string fault = LayoutFault(st, total);
    ASSERT_EQ(fault, "") << total << " sectors";
    // Cluster size never shrinks as the zone grows (the FAT32 steps start at 8).
    if (total > lastTotal && total - lastTotal == 1 && st.fatType != 32) {
      ASSERT_GE(st.sectorsPerCluster, lastSpc) << total;
    }
    // On a zone that is a whole number of allocation units the data area
    // starts on such a boundary.
    const uint32_t mib = total / 2048;
    const uint32_t unit = st.fatType == 32 ? st.sectorsPerCluster
                          : mib > 256      ? 128
                          : mib > 64       ? 64
                                           : st.sectorsPerCluster;
    if (total % unit == 0) {
      ASSERT_EQ(st.DataStartSector() % unit, 0u) << total;
    }
    lastSpc = st.sectorsPerCluster;
    lastTotal = total;
  }
  EXPECT_EQ(smallest, 43u);
}

TEST(ComputeGeometry, BordersPickTheTypeOfTheFinalCount) {
  struct Case {
    uint32_t total;
    unsigned type;
  } cases[] = {
      {16336, 12},  // the estimate already says FAT12
      {16337, 12},  // the estimate says FAT16; the metadata leaves fewer clusters
      {16401, 12},  // FAT12 would reach 4085 clusters: the gap grows instead
      {16409, 16},  // exactly 4085 clusters
      {32672, 12},  // the same border with 8 sectors per cluster
      {32673, 12},   {32745, 12},
      {32753, 16},   {2096768, 16},  // the estimate still gives FAT16 (32 sectors per cluster)
      {2096769, 16},                 // the estimate gives no type
      {2099199, 16},                 // the largest size of that cluster size: the gap grew
      {4193536, 16},                 // the estimate still gives FAT16
      {4193537, 16},                 // the estimate gives no type
      {4196351, 16},                 // the largest FAT16 size: the gap grew to keep 65524 clusters
      {4196352, 32},
  };
  for (const Case& c : cases) {
    CFormatState st;
    ASSERT_TRUE(st.ComputeGeometry(c.total, kLabel)) << c.total;
    EXPECT_EQ(st.fatType, c.type) << c.total;
    EXPECT_EQ(LayoutFault(st, c.total), "") << c.total;
  }
}

TEST(ComputeGeometry, LabelIsPaddedOrCut) {
  struct Case {
    const char* given;
    const char* stored;
  } cases[] = {
      {"LUN0", "LUN0       "}, {"EmptyVolume", "EmptyVolume"}, {"TWELVE CHARS", "TWELVE CHAR"},
      {"", "NO NAME    "},     {nullptr, "NO NAME    "},       {"   ", "NO NAME    "},
  };
  for (const Case& c : cases) {
    for (uint32_t total : {20480u, 8388608u}) {
      CFormatState st;
      ASSERT_TRUE(st.ComputeGeometry(total, c.given));
      const int at = st.fatType == 32 ? 71 : 43;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.bootImage + at), 11), c.stored);
      std::vector<uint8_t> img = st.BuildMetadataImage();
      const uint8_t* root =
          img.data() + size_t{st.DataStartSector() - (st.fatType == 32 ? 0u : 32u)} * 512;
      if (std::string(c.stored) == "NO NAME    ") {
        // No label: no entry of spaces (or of that text) for checkers to flag.
        for (int i = 0; i < 32; ++i) EXPECT_EQ(root[i], 0) << "byte " << i;
      } else {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(root), 11), c.stored);
      }
    }
  }
}

// The whole metadata area of each type, sector by sector.
TEST(BuildMetadataImage, LaysOutEveryStructure) {
  for (uint32_t total : {20480u, 131072u, 8388608u}) {
    SCOPED_TRACE(total);
    CFormatState st;
    ASSERT_TRUE(st.ComputeGeometry(total, kLabel));
    const std::vector<uint8_t> img = st.BuildMetadataImage();
    ASSERT_EQ(img.size(), size_t{st.ImageSectors()} * 512);
    auto sec = [&](uint32_t i) { return img.data() + size_t{i} * 512; };
    const uint32_t h = st.hiddenSectors;
    const bool fat32 = st.fatType == 32;
    const uint32_t reserved = fat32 ? 32 : 1;
    EXPECT_EQ(std::memcmp(sec(0), st.mbrImage, 512), 0);
    EXPECT_EQ(std::memcmp(sec(h), st.bootImage, 512), 0);
    // Everything not named below is zero.
    std::vector<bool> named(st.ImageSectors(), false);
    named[0] = named[h] = true;
    if (fat32) {
      for (uint32_t i : {h + 1, h + 7}) {
        EXPECT_EQ(Get32LE(sec(i)), 0x41615252u);
        EXPECT_EQ(Get32LE(sec(i) + 484), 0x61417272u);
        EXPECT_EQ(Get32LE(sec(i) + 488), st.clusterCount - 2);
        EXPECT_EQ(Get32LE(sec(i) + 492), 3u);
        EXPECT_EQ(Get32LE(sec(i) + 508), 0xAA550000u);
        named[i] = true;
      }
      for (uint32_t i : {h + 2, h + 8}) {
        EXPECT_EQ(Get16LE(sec(i) + 510), 0xAA55u);
        named[i] = true;
      }
      EXPECT_EQ(std::memcmp(sec(h + 6), st.bootImage, 512), 0);
      named[h + 6] = true;
    }
    const std::vector<uint8_t> head =
        fat32              ? std::vector<uint8_t>{0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF,
                                                  0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}
        : st.fatType == 16 ? std::vector<uint8_t>{0xF8, 0xFF, 0xFF, 0xFF}
                           : std::vector<uint8_t>{0xF8, 0xFF, 0xFF};
    for (uint32_t copy = 0; copy < 2; ++copy) {
      const uint32_t first = h + reserved + copy * st.fatSectors;
      EXPECT_EQ(std::memcmp(sec(first), head.data(), head.size()), 0);
      for (size_t i = head.size(); i < 512; ++i) ASSERT_EQ(sec(first)[i], 0);
      named[first] = true;
    }
    const uint32_t root = h + reserved + 2 * st.fatSectors;
    EXPECT_EQ(std::memcmp(sec(root), kLabel, 11), 0);
    EXPECT_EQ(sec(root)[11], 0x08);
    EXPECT_EQ(Get16LE(sec(root) + 24), 0x47E1);
    for (int i = 32; i < 512; ++i) ASSERT_EQ(sec(root)[i], 0);
    named[root] = true;
    for (uint32_t i = 0; i < st.ImageSectors(); ++i) {
      if (named[i]) continue;
      for (int k = 0; k < 512; ++k) ASSERT_EQ(sec(i)[k], 0) << "sector " << i;
    }
  }
}

TEST(BuildMetadataImage, NoLabelEntryWithoutExtendedSignature) {
  CFormatState st;
  ASSERT_TRUE(st.ComputeGeometry(131072, kLabel));
  st.bootImage[38] = 0;
  const std::vector<uint8_t> img = st.BuildMetadataImage();
  const uint8_t* root = img.data() + size_t{st.hiddenSectors + 1 + 2 * st.fatSectors} * 512;
  for (int i = 0; i < 32; ++i) EXPECT_EQ(root[i], 0);
}

TEST(BuildMetadataImage, NothingWithoutGeometry) {
  CFormatState st;
  EXPECT_TRUE(st.BuildMetadataImage().empty());
  ASSERT_TRUE(st.ComputeGeometry(131072, kLabel));
  EXPECT_FALSE(st.ComputeGeometry(67110912, kLabel));
  EXPECT_TRUE(st.BuildMetadataImage().empty());
  EXPECT_EQ(st.ImageSectors(), 0u);
}

TEST(SectorTemplates, PartitionTableSector) {
  CFormatState st;  // the constructor puts the template in place
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.mbrImage + 0xB8)),
            "Pen Drive Without Operating System.Remove Pen Drive And Reboot. ");
  EXPECT_EQ(std::memcmp(st.mbrImage + 0x1B8, "VORL", 4), 0);
  EXPECT_EQ(Get16LE(st.mbrImage + 510), 0xAA55);
  ASSERT_TRUE(st.ComputeGeometry(131072, kLabel));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.mbrImage + 0xB8)),
            "Pen Drive Without Operating System.Remove Pen Drive And Reboot. ");
}

TEST(SectorTemplates, BootSectors) {
  uint8_t fat16[512], fat32[512];
  bootprog::CopyFat16Template(fat16);
  bootprog::CopyFat32Template(fat32);
  const uint8_t jump16[] = {0xEB, 0x00, 0x90}, jump32[] = {0xEB, 0x58, 0x90};
  EXPECT_EQ(std::memcmp(fat16, jump16, 3), 0);
  EXPECT_EQ(std::memcmp(fat16 + 3, "        ", 8), 0);
  EXPECT_EQ(fat16[38], 0x29);
  EXPECT_EQ(Get32LE(fat16 + 39), 0xE0FD1813u);
  EXPECT_EQ(std::memcmp(fat32, jump32, 3), 0);
  EXPECT_EQ(std::memcmp(fat32 + 3, "MSDOS5.0", 8), 0);
  EXPECT_EQ(fat32[66], 0x29);
  EXPECT_EQ(Get32LE(fat32 + 67), 0x647A695Cu);
  EXPECT_EQ(std::memcmp(fat32 + 82, "FAT32   ", 8), 0);
  for (const uint8_t* s : {fat16, fat32}) EXPECT_EQ(Get16LE(s + 510), 0xAA55);
}

}  // namespace
