// SendRequest on the three access modes and the ASPI request's life.
#include "device/DiskTestSupport_test.h"

namespace {

ScsiRequest NoDataRequest() {
  ScsiRequest r;
  r.Reset();
  r.Cdb()[0] = 0xD8;
  r.Cdb()[1] = 0x04;
  r.SetTimeout(2);
  return r;
}

TEST_F(DiskTest, AccessNoneSendsNothing) {
  fake.version = {4, 0, 0, kPlatformNT};
  AddFamilyB(1);
  CUSBDisk& d = Disk();
  ASSERT_EQ(d.accessMode, AccessNone);
  d.deviceHandle = 'F';
  ScsiRequest r = NoDataRequest();
  EXPECT_FALSE(d.SendRequest(r));
  EXPECT_FALSE(d.FindDrive());
  EXPECT_TRUE(fake.sent.empty());
  EXPECT_EQ(fake.aspiSends, 0);
  d.deviceHandle = kInvalidDeviceHandle;
}

TEST_F(DiskTest, PassThroughNeedsAnOpenVolume) {
  AddFamilyB(1);
  CUSBDisk& d = Disk();
  ScsiRequest r = NoDataRequest();
  EXPECT_FALSE(d.SendRequest(r));
  ASSERT_TRUE(d.FindDrive());
  fake.sent.clear();
  EXPECT_TRUE(d.SwitchZone());
  ASSERT_EQ(fake.sent.size(), 1u);
  EXPECT_FALSE(fake.sent[0].dataIn);
  EXPECT_EQ(fake.sent[0].length, 0u);
  EXPECT_FALSE(fake.sent[0].hasBuffer);
  d.CloseDevice();
}

class AspiTest : public DiskTest {
 protected:
  AspiTest() {
    fake.version = {4, 10, 0, kPlatformWin9x};
    AddFamilyB(1);
  }
};

TEST_F(AspiTest, RequestBlockIsFilledFromTheRecord) {
  CUSBDisk& d = Disk();
  d.aspiHostAdapter = 0;
  d.aspiTarget = 3;
  d.aspiLun = 0;
  uint8_t data[512];
  ASSERT_TRUE(d.ReadMemory(0x0102, data));
  ASSERT_TRUE(d.SwitchZone());
  ASSERT_EQ(fake.aspiBlocks.size(), 2u);

  const auto& in = fake.aspiBlocks[0];
  EXPECT_EQ(in[0], 2);
  EXPECT_EQ(in[2], 0);
  EXPECT_EQ(in[3], 0x08 | 0x40);
  EXPECT_EQ(in[8], 3);
  EXPECT_EQ(in[9], 0);
  EXPECT_EQ(bytes::Get32LE(in.data() + 12), 512u);
  EXPECT_EQ(bytes::Get32LE(in.data() + 16),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
  EXPECT_EQ(in[20], 0) << "no sense data is asked for";
  EXPECT_EQ(in[21], 10);
  EXPECT_NE(bytes::Get32LE(in.data() + 24), 0u) << "completion event";
  const uint8_t cdb[10] = {0xC0, 0x00, 0x01, 0x02};
  EXPECT_EQ(std::memcmp(in.data() + 48, cdb, 10), 0);
  for (size_t i = 64; i < 196; ++i) ASSERT_EQ(in[i], 0) << i;

  const auto& none = fake.aspiBlocks[1];
  EXPECT_EQ(none[3], 0x10 | 0x40) << "no data phase goes as data out";
  EXPECT_EQ(bytes::Get32LE(none.data() + 12), 0u);
  EXPECT_EQ(bytes::Get32LE(none.data() + 16), 0u);
  EXPECT_EQ(fake.eventsOpen, 0) << "each request's event is closed";
}

TEST_F(AspiTest, CompletionInsideTheSendNeedsNoWait) {
  CUSBDisk& d = Disk();
  ScsiRequest r = NoDataRequest();
  EXPECT_TRUE(d.SendRequest(r));
  EXPECT_EQ(r.ScsiStatus(), 0);
  EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(AspiTest, CompletionSignalledByTheEvent) {
  fake.aspiMode = AspiMode::OnEvent;
  CUSBDisk& d = Disk();
  ScsiRequest r = NoDataRequest();
  EXPECT_TRUE(d.SendRequest(r));
  EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(AspiTest, ARequestThatNeverCompletesIsAbortedAndTheNextOneWorks) {
  fake.aspiMode = AspiMode::Never;
  CUSBDisk& d = Disk();
  ScsiRequest r = NoDataRequest();
  const uint64_t start = clock.NowMs();
  EXPECT_FALSE(d.SendRequest(r));
  EXPECT_EQ(r.ScsiStatus(), 1);
  EXPECT_EQ(fake.aspiAborts, 1);
  // Polling gives up once more than 4 whole seconds have passed.
  EXPECT_GE(clock.NowMs() - start, 4000u);
  EXPECT_LE(clock.NowMs() - start, 6000u);

  fake.aspiMode = AspiMode::Immediate;
  EXPECT_EQ(d.ReadControllerId(), MakeControllerId(FAMILY_B, VARIANT_NONE));
}

TEST_F(AspiTest, NoEventOrNoLayerMeansNothingIsSent) {
  fake.eventCreateOk = false;
  CUSBDisk& d = Disk();
  ScsiRequest r = NoDataRequest();
  EXPECT_FALSE(d.SendRequest(r));
  EXPECT_EQ(r.ScsiStatus(), 1);
  EXPECT_EQ(fake.aspiSends, 0);

  fake.eventCreateOk = true;
  fake.aspiLoads = false;
  CUSBDisk unloaded;
  EXPECT_FALSE(unloaded.SendRequest(r));
  EXPECT_EQ(fake.aspiSends, 0);
}

}  // namespace
