// The command blocks, the chunked transfers and the configuration operations.
#include <functional>

#include "device/DiskTestSupport_test.h"

namespace {

class CommandTest : public DiskTest {
 protected:
  CUSBDisk& Found() {
    CUSBDisk& d = Disk();
    EXPECT_TRUE(d.FindDrive());
    fake.sent.clear();
    return d;
  }
  ~CommandTest() override {
    if (Disk().deviceHandle != kInvalidDeviceHandle) Disk().CloseDevice();
  }
};

TEST_F(CommandTest, EveryCommandBlock) {
  AddFamilyB(1);
  CUSBDisk& d = Found();
  uint8_t buf[512 * 2] = {};
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<uint8_t> cdb;
    bool dataIn;
    uint32_t length;
    uint32_t timeout;
    uint8_t lun;
  } cases[] = {
      {"identify", [&] { d.ReadControllerId(); }, {0xCA, 0}, true, 512, 2, 0},
      {"read config", [&] { d.ReadConfigRaw(buf, 2); }, {0xD4, 0, 0, 0, 0, 2}, true, 512, 2, 0},
      {"write config", [&] { d.WriteConfigRaw(buf, 1); }, {0xD3, 0, 0, 0, 0, 1}, false, 512, 2, 0},
      {"read memory", [&] { d.ReadMemory(0x9000, buf); }, {0xC0, 0, 0x90, 0x00}, true, 512, 6, 0},
      {"write memory",
       [&] { d.WriteMemoryByte(0x01C5, 0xAB); },
       {0xC1, 0, 0x01, 0xC5, 0xAB},
       false,
       0,
       2,
       0},
      {"erase", [&] { d.EraseBlock(0x12345, 3); }, {0xC5, 0, 0x23, 0x45, 0, 0, 3}, false, 0, 2, 0},
      {"query page", [&] { d.QueryPage(0x01020304, buf); }, {0xCE, 0, 1, 2, 3, 4}, true, 512, 6, 0},
      {"read physical",
       [&] { d.ReadPhysical(buf, 0x100, 2); },
       {0xC4, 0, 0, 0, 1, 0, 0, 0, 2},
       true,
       1024,
       2,
       0},
      {"write physical",
       [&] { d.WritePhysical(buf, 0x100, 1); },
       {0xC3, 0, 0, 0, 1, 0, 7, 0, 1},
       false,
       512,
       2,
       0},
      {"read hidden",
       [&] { d.ReadHidden(buf, 7, 1); },
       {0xD8, 7, 0, 0, 0, 7, 0, 0, 1},
       true,
       512,
       2,
       0},
      {"write hidden",
       [&] { d.WriteHidden(buf, 7, 1); },
       {0xD8, 8, 0, 0, 0, 7, 0, 0, 1},
       false,
       512,
       2,
       0},
      {"switch zone", [&] { d.SwitchZone(); }, {0xD8, 4}, false, 0, 2, 0},
      {"total capacity", [&] { d.ReadTotalCapacity(); }, {0xD8, 9}, true, 8, 2, 0},
      {"refresh", [&] { d.RefreshMedium(1); }, {0xD8, 0x0B}, false, 0, 2, 1},
      {"capacity", [&] { d.ReadCapacity(); }, {0x25, 0}, true, 8, 2, 0},
      {"read", [&] { d.ReadSectors(buf, 9, 1); }, {0x28, 0, 0, 0, 0, 9, 0, 0, 1}, true, 512, 2, 0},
      {"write",
       [&] { d.WriteSectors(buf, 9, 1); },
       {0x2A, 0, 0, 0, 0, 9, 0, 0, 1},
       false,
       512,
       16,
       0},
      {"prevent", [&] { d.PreventRemoval(true); }, {0x1E, 0, 0, 0, 1}, false, 0, 120, 0},
      {"allow", [&] { d.PreventRemoval(false); }, {0x1E, 0}, false, 0, 120, 0},
  };
  for (const Case& c : cases) {
    fake.sent.clear();
    c.run();
    ASSERT_EQ(fake.sent.size(), 1u) << c.name;
    const SentCommand& s = fake.sent[0];
    std::array<uint8_t, 10> want{};
    std::copy(c.cdb.begin(), c.cdb.end(), want.begin());
    EXPECT_EQ(s.cdb, want) << c.name;
    EXPECT_EQ(s.dataIn, c.dataIn) << c.name;
    EXPECT_EQ(s.length, c.length) << c.name;
    EXPECT_EQ(s.hasBuffer, c.length != 0) << c.name;
    EXPECT_EQ(s.timeout, c.timeout) << c.name;
    EXPECT_EQ(s.lun, c.lun) << c.name;
  }
}

// The names traces give the blocks, from their literal bytes.
TEST(CommandNames, EveryBlockIsNamedWithItsFields) {
  struct Case {
    std::vector<uint8_t> block;
    const char* text;
  } cases[] = {
      {{0xCA}, "CA identify"},
      {{0xD4, 0, 0, 0, 0, 16}, "D4 read config selector=16"},
      {{0xD3, 0, 0, 0, 0, 1}, "D3 write config selector=1"},
      {{0xC0, 0, 0x90, 0x00}, "C0 read memory address=9000"},
      {{0xC1, 0, 0x01, 0xC5, 0xAB}, "C1 write memory byte address=01C5 value=AB"},
      // Key register bytes are secrets, from the first to the last.
      {{0xC1, 0, 0x80, 0x10, 0xAB}, "C1 write memory byte address=8010 value=(key, not shown)"},
      {{0xC1, 0, 0x80, 0x2F, 0xAB}, "C1 write memory byte address=802F value=(key, not shown)"},
      {{0xC1, 0, 0x80, 0x30, 0xAB}, "C1 write memory byte address=8030 value=AB"},
      {{0xC5, 0, 0x23, 0x45, 0, 0, 3}, "C5 erase block address=2345 unit=3"},
      {{0xCE, 0, 1, 2, 3, 4}, "CE query page page=16909060"},
      {{0xC4, 0, 0, 0, 1, 0, 0, 0, 2}, "C4 read physical lba=256 count=2"},
      {{0xC3, 0, 0, 0, 1, 0, 7, 0, 1}, "C3 write physical lba=256 count=1"},
      {{0xD8, 7, 0, 0, 0, 7, 0, 0, 1}, "D8 07 read hidden lba=7 count=1"},
      {{0xD8, 8, 0, 0, 0, 7, 0, 0, 1}, "D8 08 write hidden lba=7 count=1"},
      {{0xD8, 4}, "D8 04 switch zone"},
      {{0xD8, 9}, "D8 09 total capacity"},
      {{0xD8, 0x0A, 0, 0, 3, 0xE8, 0, 0, 1, 0xF4}, "D8 0A zone sizes public=1000 private=500"},
      {{0xD8, 0x0A}, "D8 0A zone sizes public=0 private=0"},  // families C, D: in the data
      {{0xD8, 0x0B}, "D8 0B refresh medium"},
      {{0xD8, 0x0D, 1}, "D8 0D write protect on=1"},
      {{0x25}, "25 read capacity"},
      {{0x28, 0, 0, 0, 0, 9, 0, 0, 1}, "28 read(10) lba=9 count=1"},
      {{0x2A, 0, 0, 0, 0, 9, 0, 0, 16}, "2A write(10) lba=9 count=16"},
      {{0x1E, 0, 0, 0, 1}, "1E prevent removal on=1"},
      {{0xD8, 0x0E}, "D8 0E 00 00 00 00 00 00 00 00 (unknown)"},
      {{0xEE, 1}, "EE 01 00 00 00 00 00 00 00 00 (unknown)"},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 10> block{};
    std::copy(c.block.begin(), c.block.end(), block.begin());
    EXPECT_EQ(cmd::Describe(block.data()), c.text);
  }
}

TEST_F(CommandTest, ValuesReadBack) {
  AddFamilyB(1);
  CUSBDisk& d = Found();
  EXPECT_EQ(d.ReadControllerId(), MakeControllerId(FAMILY_B, VARIANT_NONE));
  EXPECT_EQ(d.ReadCapacity(), 1000u) << "last address + 1";
  EXPECT_EQ(d.ReadTotalCapacity(), 1500u);
  fake.fail = [](const SentCommand&) { return true; };
  EXPECT_EQ(d.ReadControllerId(), 0u);
  EXPECT_EQ(d.ReadCapacity(), 0u);
  EXPECT_EQ(d.ReadTotalCapacity(), 0u);
}

TEST_F(CommandTest, ChunkedTransfersSplitAndStopAtTheFirstFailure) {
  AddFamilyB(1);
  CUSBDisk& d = Found();
  std::vector<uint8_t> buf(300 * 512);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<uint8_t>(i / 512);
  ASSERT_TRUE(d.WriteHidden(buf.data(), 10, 300));
  auto chunks = SentWith(0xD8, 0x08);
  ASSERT_EQ(chunks.size(), 3u);
  const uint32_t lbas[] = {10, 138, 266}, counts[] = {128, 128, 44};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bytes::Get32BE(chunks[i].cdb.data() + 2), lbas[i]);
    EXPECT_EQ(chunks[i].cdb[8], counts[i]);
  }
  EXPECT_EQ(fake.disk[10 + 299][0], 299 % 256) << "buffer advanced with the address";

  fake.sent.clear();
  EXPECT_TRUE(d.ReadSectors(buf.data(), 0, 0));
  EXPECT_TRUE(fake.sent.empty()) << "a count of 0 sends nothing";

  int calls = 0;
  fake.fail = [&calls](const SentCommand& c) { return c.cdb[0] == 0xD8 && ++calls == 2; };
  EXPECT_FALSE(d.ReadHidden(buf.data(), 0, 300));
  EXPECT_EQ(SentWith(0xD8, 0x07).size(), 2u);
}

TEST_F(CommandTest, WriteSectorsRetriesWithinAFiveFailureBudget) {
  AddFamilyB(1);
  CUSBDisk& d = Found();
  std::vector<uint8_t> buf(40 * 512, 0x3C);
  struct Case {
    std::vector<int> failingSends;  // 1-based indices of the sends that fail
    bool ok;
  } cases[] = {
      {{2, 4}, true},
      {{1, 2, 3, 4}, true},
      {{1, 3, 5, 6, 7}, false},
  };
  for (const Case& c : cases) {
    fake.sent.clear();
    clock.ClearSleeps();
    int n = 0;
    fake.fail = [&](const SentCommand&) {
      ++n;
      return std::find(c.failingSends.begin(), c.failingSends.end(), n) != c.failingSends.end();
    };
    EXPECT_EQ(d.WriteSectors(buf.data(), 0, 40), c.ok);
    if (c.ok) {
      EXPECT_EQ(fake.sent.size(), 3 + c.failingSends.size());
      EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>(c.failingSends.size(), 300));
      const uint8_t counts[] = {16, 16, 8};
      auto ok = fake.sent;
      int i = 0;
      for (size_t k = 0; k < ok.size(); ++k) {
        if (std::find(c.failingSends.begin(), c.failingSends.end(), int(k) + 1) !=
            c.failingSends.end())
          continue;
        EXPECT_EQ(ok[k].cdb[8], counts[i]);
        EXPECT_EQ(bytes::Get32BE(ok[k].cdb.data() + 2), 16u * i);
        ++i;
      }
    } else {
      EXPECT_EQ(clock.Sleeps().size(), 4u) << "no wait after the last failure";
    }
  }
}

TEST_F(CommandTest, FamilyALegacyReachesHiddenSectorsWithStandardCommands) {
  struct Case {
    uint16_t variant;
    uint8_t read0, read1, write0, write1;
  } cases[] = {
      {VARIANT_NONE, 0x28, 0x00, 0x2A, 0x00},
      {VARIANT_W, 0x28, 0x00, 0x2A, 0x00},
      {VARIANT_M, 0xD8, 0x07, 0xD8, 0x08},
  };
  for (const Case& c : cases) {
    fake = CFakeChannel();
    AddFamilyA(c.variant);
    CUSBDisk d;
    ASSERT_TRUE(d.FindDrive());
    fake.sent.clear();
    uint8_t buf[512] = {};
    d.ReadHidden(buf, 1200, 1);
    d.WriteHidden(buf, 1200, 1);
    ASSERT_EQ(fake.sent.size(), 2u);
    EXPECT_EQ(fake.sent[0].cdb[0], c.read0);
    EXPECT_EQ(fake.sent[0].cdb[1], c.read1);
    EXPECT_EQ(fake.sent[1].cdb[0], c.write0);
    EXPECT_EQ(fake.sent[1].cdb[1], c.write1);
    EXPECT_EQ(bytes::Get32BE(fake.sent[0].cdb.data() + 2), 1200u);
    d.CloseDevice();
  }
}

}  // namespace
