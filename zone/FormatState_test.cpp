#include "zone/FormatState.h"

#include <gtest/gtest.h>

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

}  // namespace
