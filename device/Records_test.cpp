// The wire layout of the request record, checked byte by byte.
#include <gtest/gtest.h>

#include "device/ControllerIds.h"
#include "device/DeviceChannel.h"
#include "device/ScsiRequest.h"

namespace {

TEST(ScsiRequestLayout, FixedFieldsAndDataPhaseSitAtTheirOffsets) {
  uint8_t buffer[512];
  ScsiRequest r;
  r.Reset();
  r.SetData(true, buffer, 512);
  r.SetTimeout(6);
  r.SetLun(1);
  r.Cdb()[0] = 0xC0;
  r.Cdb()[9] = 0x55;

  const uint32_t low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer));
  struct Field {
    size_t offset;
    size_t width;
    uint32_t value;
  } fields[] = {
      {0, 2, 44},   {2, 1, 0},   {3, 1, 0},     {4, 1, 1},     {5, 1, 1},    {6, 1, 10},
      {7, 1, 24},   {8, 1, 1},   {9, 1, 0},     {10, 2, 0},    {12, 4, 512}, {16, 4, 6},
      {20, 4, low}, {24, 4, 48}, {28, 1, 0xC0}, {37, 1, 0x55}, {38, 4, 0},   {44, 4, 0},
  };
  static_assert(sizeof(r.bytes) == 80);
  for (const Field& f : fields) {
    uint32_t got = 0;
    for (size_t i = 0; i < f.width; ++i) got |= uint32_t{r.bytes[f.offset + i]} << (8 * i);
    EXPECT_EQ(got, f.value) << "offset " << f.offset;
  }
  EXPECT_EQ(r.data, buffer);
}

TEST(ScsiRequestLayout, NoDataPhaseIsDataOutWithNullBuffer) {
  uint8_t buffer[16];
  ScsiRequest r;
  r.Reset();
  r.SetData(true, buffer, 0);
  EXPECT_EQ(r.bytes[8], 0);
  EXPECT_EQ(r.DataLength(), 0u);
  EXPECT_EQ(r.data, nullptr);
  for (int i = 20; i < 24; ++i) EXPECT_EQ(r.bytes[i], 0) << i;
}

TEST(ControllerIds, FamilyAndVariantSplitTheId) {
  const ControllerId id = MakeControllerId(FAMILY_A, VARIANT_M);
  EXPECT_EQ(FamilyOf(id), FAMILY_A);
  EXPECT_EQ(VariantOf(id), VARIANT_M);
  EXPECT_FALSE(IsKnownFamily(0x1234));
}

TEST(DeviceChannel, TheNullChannelReachesNothing) {
  std::unique_ptr<IDeviceChannel> channel = OpenNullChannel();
  IDeviceChannel& c = *channel;
  EXPECT_EQ(c.OpenVolume('E', true), kInvalidDeviceHandle);
  OsVersion v;
  EXPECT_FALSE(c.GetOsVersion(156, &v));
}

}  // namespace
