// The configuration sector: mirrored flash slots and the per-family
// operations on the sector and controller memory.
#include "device/DiskTestSupport_test.h"

namespace {

// Mirrored configuration on a family-B controller: 4 sectors per page, 8
// pages per block (K = 32), two units; active block 2, spare block 3.
class MirroredTest : public DiskTest {
 protected:
  static constexpr uint32_t P = 4, G = 8, K = 32;
  // Block numbers whose high and low bytes both differ, so an exchange cut
  // between its byte writes leaves a torn number.
  static constexpr uint16_t kActive = 0x0102, kSpare = 0x0203;

  MirroredTest() { Arrange(); }

  void Arrange() {
    AddFamilyB(1);
    Sector& raw = fake.rawConfig[1];
    raw[64] = raw[128] = raw[0];     // the marks of a controller keeping its configuration in flash
    fake.memory[0x7000 + 0x12] = 1;  // two units
    fake.memory[0x7000 + 0x13] = 1;
    fake.memory[0x7000 + 0x18] = 3;
    SetBlocks(kActive, kSpare);
    fake.eraseBlockSectors = K;
  }

  void SetBlocks(uint16_t active, uint16_t spare) {
    bytes::Put16BE(fake.memory.data() + 0x01C4, active);
    bytes::Put16BE(fake.memory.data() + 0x01C6, spare);
  }
  uint16_t Active() const { return bytes::Get16BE(fake.memory.data() + 0x01C4); }
  uint16_t Spare() const { return bytes::Get16BE(fake.memory.data() + 0x01C6); }

  // A configuration copy (selector 1 sits at sector 1 of a page) with `tag`.
  Sector Copy(uint8_t tag) {
    Sector s = fake.rawConfig[1];
    s[200] = tag;
    return s;
  }
  void PutSlot(uint32_t block, uint32_t page, const Sector& s, uint32_t sector = 1) {
    fake.flash[K * block + P * page + sector] = s;
  }

  // What a new process reads: a drive object with configSlot 0.
  int FreshRead(Sector* out) {
    CUSBDisk fresh;
    if (!fresh.FindDrive()) return -1;
    std::memcpy(out->data(), fresh.config, 512);
    fresh.CloseDevice();
    return (*out)[200];
  }
};

TEST_F(MirroredTest, BlankControllerReadsAsSuccess) {
  fake.rawConfig[1].fill(0);
  CUSBDisk& d = Disk();
  d.configSelector = 1;
  d.controllerId = fake.controllerId;
  d.deviceHandle = 'F';
  uint8_t buf[512];
  ASSERT_TRUE(d.ReadConfig(buf, 1));
  EXPECT_EQ(d.mirroredConfig, 1);
  EXPECT_EQ(buf[0] | buf[1], 0);

  fake.rawConfig[1][0] = fake.rawConfig[1][64] = fake.rawConfig[1][128] = 0x33;
  EXPECT_FALSE(d.ReadConfig(buf, 1)) << "not blank, yet no readable slot";
  d.deviceHandle = kInvalidDeviceHandle;
}

TEST_F(MirroredTest, ReadsTheNewestCopyOfTheActiveBlock) {
  for (uint8_t i = 0; i < 4; ++i) PutSlot(kActive, i, Copy(10 + i));
  PutSlot(kSpare, 0, Copy(99));  // the spare block is not looked at
  CUSBDisk& d = Disk();
  ASSERT_TRUE(d.FindDrive());
  EXPECT_EQ(d.config[200], 13);
  EXPECT_EQ(d.configSlot, 3u);
  d.CloseDevice();
}

TEST_F(MirroredTest, WriteGoesToTheNextPageAndKeepsTheRestOfThePage) {
  PutSlot(kActive, 0, Copy(1));
  Sector other{};
  other.fill(0x77);
  PutSlot(kActive, 0, other, 2);  // the secure sector shares the page
  CUSBDisk& d = Disk();
  ASSERT_TRUE(d.FindDrive());
  fake.sent.clear();
  Sector next = Copy(2);
  ASSERT_TRUE(d.WriteConfig(next.data(), 1));
  EXPECT_EQ(fake.flash[K * kActive + P * 1 + 1][200], 2);
  EXPECT_EQ(fake.flash[K * kActive + P * 1 + 2], other);
  auto query = SentWith(0xCE);
  ASSERT_EQ(query.size(), 1u);
  EXPECT_EQ(bytes::Get32BE(query[0].cdb.data() + 2), K * kActive / P);
  EXPECT_EQ(fake.memory[0x705F], fake.queryByte);
  EXPECT_TRUE(fake.erases.empty());
  EXPECT_EQ(d.configSlot, 0u) << "the next read finds the new page";
  uint8_t back[512];
  ASSERT_TRUE(d.ReadConfig(back, 1));
  EXPECT_EQ(back[200], 2);
  EXPECT_EQ(d.configSlot, 1u);
  d.CloseDevice();
}

TEST_F(MirroredTest, WriteOnTheLastPageMovesToTheSpareBlock) {
  for (uint8_t i = 0; i < G; ++i) PutSlot(kActive, i, Copy(i));
  CUSBDisk& d = Disk();
  ASSERT_TRUE(d.FindDrive());
  ASSERT_EQ(d.configSlot, G - 1);
  Sector next = Copy(50);
  ASSERT_TRUE(d.WriteConfig(next.data(), 1));
  EXPECT_EQ(fake.flash[K * kSpare + 1][200], 50);
  EXPECT_EQ(Active(), kSpare);
  EXPECT_EQ(Spare(), kActive);
  EXPECT_EQ(fake.erases,
            (std::vector<std::pair<uint32_t, uint8_t>>{{K * kActive, 0}, {K * kActive, 1}}));
  EXPECT_EQ(d.configSlot, 0u);
  d.CloseDevice();
  Sector read;
  EXPECT_EQ(FreshRead(&read), 50);
}

TEST_F(MirroredTest, ManyWritesAcrossRolloversReadBack) {
  PutSlot(kActive, 0, Copy(0));
  CUSBDisk& d = Disk();
  for (int i = 1; i <= 40; ++i) {
    ASSERT_TRUE(d.FindDrive());
    Sector next = Copy(static_cast<uint8_t>(i));
    ASSERT_TRUE(d.WriteConfig(next.data(), 1)) << i;
    d.CloseDevice();
    Sector read;
    ASSERT_EQ(FreshRead(&read), i);
    ASSERT_TRUE(d.FindDrive());
    ASSERT_EQ(d.config[200], i) << "the long-lived object follows too";
    d.CloseDevice();
  }
  EXPECT_EQ(fake.erases.size(), 2u * (40 / G));
}

TEST_F(MirroredTest, ALongLivedObjectFollowsAMoveMadeByAnotherProcess) {
  for (uint8_t i = 0; i < G - 2; ++i) PutSlot(kActive, i, Copy(i));
  CUSBDisk& panel = Disk();  // the running program's object
  ASSERT_TRUE(panel.FindDrive());
  ASSERT_EQ(panel.configSlot, G - 3);
  panel.CloseDevice();
  {
    CUSBDisk other;  // e.g. a second instance writing twice, moving the copies
    for (uint8_t tag : {40, 41, 42}) {
      ASSERT_TRUE(other.FindDrive());
      Sector next = Copy(tag);
      ASSERT_TRUE(other.WriteConfig(next.data(), 1));
      other.CloseDevice();
    }
    ASSERT_EQ(Active(), kSpare);
  }
  ASSERT_TRUE(panel.FindDrive());
  EXPECT_EQ(panel.config[200], 42);
  panel.CloseDevice();
}

// Power lost after k commands of a rollover write: whatever the cut, a new
// process reads a whole configuration, the old or the new one.
TEST_F(MirroredTest, AnInterruptedRolloverLeavesAReadableConfiguration) {
  for (int cut = 0; cut < 16; ++cut) {
    fake = CFakeChannel();
    Arrange();
    for (uint8_t i = 0; i < G; ++i) PutSlot(kActive, i, Copy(i));
    CUSBDisk d;
    ASSERT_TRUE(d.FindDrive());
    int n = 0;
    fake.fail = [&](const SentCommand&) { return ++n > cut; };
    Sector next = Copy(60);
    d.WriteConfig(next.data(), 1);
    fake.fail = nullptr;
    d.CloseDevice();
    Sector read;
    const int tag = FreshRead(&read);
    EXPECT_TRUE(tag == G - 1 || tag == 60) << "cut after " << cut << " commands read " << tag;
  }
}

// A block-number write of the move that does not land (the drive stays
// plugged): the block the controller still names is never erased, and the
// configuration reads back, the new one once the exchange went through.
TEST_F(MirroredTest, AFailedBlockNumberWriteNeverErasesTheNamedBlock) {
  struct Case {
    uint16_t address;  // the memory byte whose writes fail
    int failures;      // how many of them
    bool written;      // WriteConfig succeeds
  } cases[] = {
      {0x01C4, 1, true}, {0x01C5, 1, true},  {0x01C6, 1, true},
      {0x01C7, 1, true}, {0x01C5, 2, false}, {0x01C7, 2, false},
  };
  for (const Case& c : cases) {
    fake = CFakeChannel();
    Arrange();
    for (uint8_t i = 0; i < G; ++i) PutSlot(kActive, i, Copy(i));
    CUSBDisk d;
    ASSERT_TRUE(d.FindDrive());
    int left = c.failures;
    fake.fail = [&](const SentCommand& s) {
      return s.cdb[0] == 0xC1 && bytes::Get16BE(s.cdb.data() + 2) == c.address && left-- > 0;
    };
    Sector next = Copy(60);
    EXPECT_EQ(d.WriteConfig(next.data(), 1), c.written) << std::hex << c.address;
    fake.fail = nullptr;
    if (!c.written) {
      EXPECT_TRUE(fake.erases.empty()) << std::hex << c.address;
    }
    d.CloseDevice();
    Sector read;
    const int tag = FreshRead(&read);
    if (c.written) {
      EXPECT_EQ(tag, 60) << std::hex << c.address;
    } else {
      EXPECT_TRUE(tag == G - 1 || tag == 60) << std::hex << c.address << " read " << tag;
    }
  }
}

// Numbers that name one block twice: a move would write over the copies and
// erase them, so the write is refused and the copies stay.
TEST_F(MirroredTest, NumbersNamingOneBlockTwiceRefuseTheMove) {
  for (uint8_t i = 0; i < G; ++i) PutSlot(kActive, i, Copy(i));
  CUSBDisk& d = Disk();
  ASSERT_TRUE(d.FindDrive());
  SetBlocks(kActive, kActive);
  const auto flashBefore = fake.flash;
  Sector next = Copy(60);
  EXPECT_FALSE(d.WriteConfig(next.data(), 1));
  EXPECT_EQ(fake.flash, flashBefore);
  EXPECT_TRUE(fake.erases.empty());
  d.CloseDevice();
}

TEST_F(MirroredTest, AFailedPageReadWritesNothing) {
  PutSlot(kActive, 0, Copy(1));
  CUSBDisk& d = Disk();
  ASSERT_TRUE(d.FindDrive());
  const auto flashBefore = fake.flash;
  fake.fail = [](const SentCommand& c) { return c.cdb[0] == 0xC4; };
  Sector next = Copy(2);
  EXPECT_FALSE(d.WriteConfig(next.data(), 1));
  EXPECT_EQ(fake.flash, flashBefore);
  d.CloseDevice();
}

TEST_F(MirroredTest, ASectorBeyondThePageIsNeitherReadNorWritten) {
  fake.memory[0x7000 + 0x13] = 0;  // two sectors per page: no room for the secure sector
  fake.flash[K / 2 * kActive + 1] = Copy(1);
  CUSBDisk& d = Disk();
  ASSERT_TRUE(d.FindDrive());
  const auto flashBefore = fake.flash;
  Sector secure = Copy(2);
  uint8_t buf[512];
  EXPECT_FALSE(d.ReadConfig(buf, 2));
  EXPECT_FALSE(d.WriteConfig(secure.data(), 2)) << "the sector went nowhere";
  EXPECT_EQ(fake.flash, flashBefore);
  d.CloseDevice();
}

TEST_F(MirroredTest, AnUnreadableLaterCopyFailsTheRead) {
  for (uint8_t i = 0; i < 3; ++i) PutSlot(kActive, i, Copy(i));
  CUSBDisk& d = Disk();
  ASSERT_TRUE(d.FindDrive());
  ASSERT_EQ(d.configSlot, 2u);
  PutSlot(kActive, 3, Copy(3));  // written since by another process
  const uint32_t newest = K * kActive + P * 3 + 1;
  int failures = 1;
  fake.fail = [&](const SentCommand& c) {
    return c.cdb[0] == 0xC4 && bytes::Get32BE(c.cdb.data() + 2) == newest && failures-- > 0;
  };
  uint8_t buf[512];
  EXPECT_FALSE(d.ReadConfig(buf, 1)) << "an older copy would send the next write onto slot 3";
  ASSERT_TRUE(d.ReadConfig(buf, 1));
  EXPECT_EQ(buf[200], 3);
  EXPECT_EQ(d.configSlot, 3u);
  d.CloseDevice();
}

// --- Operations on the sector, per family -----------------------------------

class SectorOpsTest : public DiskTest {
 protected:
  CUSBDisk& Found() {
    CUSBDisk& d = Disk();
    EXPECT_TRUE(d.FindDrive());
    d.CloseDevice();
    d.deviceHandle = d.driveLetter;  // keep commands flowing without a handle count
    fake.sent.clear();
    return d;
  }
  ~SectorOpsTest() override { Disk().deviceHandle = kInvalidDeviceHandle; }
  void MakeSecure() {
    fake.memory[0x0064] = 0x10;
    fake.memory[0x9000 + 0x18] = SECURE_MARKER_0;
    fake.memory[0x9000 + 0x19] = SECURE_MARKER_1;
  }
};

TEST_F(SectorOpsTest, PasswordAndHintLiveWhereTheLayoutSays) {
  struct Case {
    const char* name;
    uint16_t family, variant;
    bool secure;
    uint8_t selector;
    size_t passwordAt, hintAt, length;
  } cases[] = {
      {"A legacy", FAMILY_A, VARIANT_NONE, false, 16, 43, 51, 8},
      {"A variant M unit 1", FAMILY_A, VARIANT_M, false, 16, 129 + 48, 129 + 48 + 16, 16},
      {"B plain unit 1", FAMILY_B, VARIANT_NONE, false, 1, 129 + 48, 129 + 48 + 16, 16},
      {"C", FAMILY_C, VARIANT_NONE, false, 1, 43, 51, 8},
  };
  for (const Case& c : cases) {
    fake = CFakeChannel();
    AddFamilyB(1);
    fake.controllerId = MakeControllerId(c.family, c.variant);
    fake.rawConfig[c.selector] = fake.rawConfig[1];
    CUSBDisk d;
    ASSERT_TRUE(d.FindDrive()) << c.name;
    const uint8_t lun = c.length == 16 ? 1 : 0;
    std::memset(d.password, 'p', 16);
    std::memset(d.hint, 'h', 32);
    ASSERT_TRUE(d.WritePassword(lun)) << c.name;
    const Sector& s = fake.rawConfig[c.selector];
    EXPECT_EQ(s[c.passwordAt], 'p') << c.name;
    EXPECT_EQ(s[c.passwordAt + c.length - 1], 'p') << c.name;
    EXPECT_EQ(s[c.hintAt], 'h') << c.name;

    std::memset(d.password, 0, sizeof d.password);
    std::memset(d.hint, 'x', 32);
    ASSERT_TRUE(d.ReadPassword(lun)) << c.name;
    EXPECT_EQ(std::string(d.password), std::string(c.length, 'p')) << c.name;
    EXPECT_EQ(d.hint[c.length - 1], 'h') << c.name;
    // The 8-byte copies overwrite only the start of the members.
    EXPECT_EQ(d.hint[c.length], c.length == 8 ? 'x' : 'h') << c.name;
    d.CloseDevice();
  }
}

TEST_F(SectorOpsTest, SecureControllerKeepsOnlyTheHintInTheSecureSector) {
  AddFamilyB(2);
  MakeSecure();
  Sector secure{};
  secure[0] = 0xA5;
  secure[1] = 0x5A;
  std::memcpy(secure.data() + 3 + 80 + 32, "the hint", 8);
  fake.rawConfig[2] = secure;
  CUSBDisk& d = Found();
  ASSERT_TRUE(d.IsSecureController());
  std::strcpy(d.password, "untouched");
  ASSERT_TRUE(d.ReadPassword(1));
  EXPECT_STREQ(d.hint, "the hint");
  EXPECT_STREQ(d.password, "untouched");
  fake.sent.clear();
  EXPECT_TRUE(d.WritePassword(1));
  EXPECT_TRUE(SentWith(0xD3).empty()) << "nothing is written on a secure controller";
}

TEST_F(SectorOpsTest, AnUnreadableFirmwareModeIsNotTakenForASecureController) {
  AddFamilyB(2);
  CUSBDisk& d = Found();
  for (uint16_t address : {uint16_t{0x0064}, uint16_t{0x9000}}) {
    int failures = 1;
    fake.fail = [&](const SentCommand& c) {
      return c.cdb[0] == 0xC0 && bytes::Get16BE(c.cdb.data() + 2) == address && failures-- > 0;
    };
    std::memset(d.password, 'p', 16);
    fake.sent.clear();
    EXPECT_FALSE(d.WritePassword(1)) << std::hex << address << ": the password went nowhere";
    EXPECT_TRUE(SentWith(0xD3).empty());
    failures = 1;
    EXPECT_FALSE(d.ReadPassword(1)) << std::hex << address;
    failures = 1;
    EXPECT_FALSE(d.IsSecureController()) << std::hex << address;
  }
  fake.fail = nullptr;
  ASSERT_TRUE(d.WritePassword(1));
  EXPECT_EQ(fake.rawConfig[1][129 + 48], 'p');
}

TEST_F(SectorOpsTest, IsSecureControllerReadsTheMarkerAsTheModeBitSays) {
  struct Case {
    uint8_t mode;
    bool marker;
    bool secure;
  } cases[] = {{0x10, true, true}, {0x10, false, false}, {0x00, true, false}, {0x00, false, true}};
  for (const Case& c : cases) {
    fake = CFakeChannel();
    AddFamilyB(1);
    fake.memory[0x0064] = c.mode;
    fake.memory[0x9018] = c.marker ? SECURE_MARKER_0 : 0;
    fake.memory[0x9019] = c.marker ? SECURE_MARKER_1 : 0;
    CUSBDisk d;
    ASSERT_TRUE(d.FindDrive());
    EXPECT_EQ(d.IsSecureController(), c.secure) << int{c.mode} << c.marker;
    d.CloseDevice();
  }
  fake.controllerId = MakeControllerId(FAMILY_C, VARIANT_NONE);
  CUSBDisk c;
  ASSERT_TRUE(c.FindDrive());
  EXPECT_FALSE(c.IsSecureController());
  c.CloseDevice();
}

TEST_F(SectorOpsTest, ZoneSizesPerFamily) {
  // Family B: record of unit 1 and the memory mirror at 0x010E + 14.
  AddFamilyB(2);
  CUSBDisk& d = Found();
  ASSERT_TRUE(d.SetZoneSizes(0x01020304, 0x0A0B0C0D, 1));
  const Sector& s = fake.rawConfig[1];
  EXPECT_EQ(bytes::Get32BE(s.data() + 60 + 13 + 5), 0x01020304u);
  EXPECT_EQ(bytes::Get32BE(s.data() + 60 + 13 + 9), 0x0A0B0C0Du);
  EXPECT_EQ(bytes::Get32BE(fake.memory.data() + 0x010E + 14), 0x01020304u);
  EXPECT_EQ(bytes::Get32BE(fake.memory.data() + 0x0112 + 14), 0x0A0B0C0Du);
  EXPECT_EQ(SentWith(0xC1).size(), 8u);

  // Family A legacy: bytes 60-63 and unit 0's record, then D8 0A with the sizes.
  fake.controllerId = MakeControllerId(FAMILY_A, VARIANT_NONE);
  d.controllerId = fake.controllerId;
  d.configSelector = 16;
  fake.rawConfig[16] = fake.rawConfig[1];
  fake.sent.clear();
  ASSERT_TRUE(d.SetZoneSizes(3000, 400, 1));
  const Sector& a = fake.rawConfig[16];
  EXPECT_EQ(bytes::Get32BE(a.data() + 60), 3000u);
  EXPECT_EQ(bytes::Get32BE(a.data() + 69), 3000u);
  EXPECT_EQ(bytes::Get32BE(a.data() + 73), 400u);
  auto legacy = SentWith(0xD8, 0x0A);
  ASSERT_EQ(legacy.size(), 1u);
  EXPECT_EQ(bytes::Get32BE(legacy[0].cdb.data() + 2), 3000u);
  EXPECT_EQ(bytes::Get32BE(legacy[0].cdb.data() + 6), 400u);
  EXPECT_EQ(legacy[0].lun, 1);
  EXPECT_EQ(legacy[0].length, 0u);

  // Families C and D: the sizes go as data; the sector is not touched.
  fake.controllerId = MakeControllerId(FAMILY_D, VARIANT_NONE);
  d.controllerId = fake.controllerId;
  fake.sent.clear();
  ASSERT_TRUE(d.SetZoneSizes(5, 6, 1));
  ASSERT_EQ(fake.sent.size(), 1u);
  EXPECT_EQ(fake.sent[0].cdb[1], 0x0A);
  EXPECT_EQ(fake.sent[0].length, 8u);
  EXPECT_EQ(fake.sent[0].lun, 0);

  fake.controllerId = 0x11110000;
  d.controllerId = fake.controllerId;
  EXPECT_FALSE(d.SetZoneSizes(5, 6, 0));
}

TEST_F(SectorOpsTest, VariantMZoneSizesMirrorAt015E) {
  AddFamilyA(VARIANT_M);
  CUSBDisk& d = Found();
  ASSERT_TRUE(d.SetZoneSizes(7000, 900, 0));
  EXPECT_EQ(bytes::Get32BE(fake.rawConfig[16].data() + 64 + 5), 7000u);
  EXPECT_EQ(bytes::Get32BE(fake.memory.data() + 0x015E), 7000u);
  EXPECT_EQ(bytes::Get32BE(fake.memory.data() + 0x0162), 900u);
  EXPECT_TRUE(SentWith(0xD8, 0x0A).empty());
}

TEST_F(SectorOpsTest, LunTableRecords) {
  struct Rec {
    uint8_t flags;
    uint32_t start, size;
  };
  struct Case {
    uint32_t size0, size1, cd;
    uint8_t count;
    std::vector<Rec> records;
  } cases[] = {
      {1000, 0, 0, 1, {{0, 64, 1000}, {0, 1064, 0}}},
      {1000, 2000, 0, 2, {{0, 64, 1000}, {0, 1064, 2000}}},
      {1000, 2000, 300, 3, {{0, 64, 1000}, {0, 1064, 2000}, {5, 3064, 300}}},
      {1000, 0, 300, 2, {{0, 64, 1000}, {5, 1064, 300}}},
      {0, 1500, 0, 1, {{0, 64, 1500}, {0, 1564, 0}}},
      {0, 0, 300, 1, {{0, 64, 0}, {5, 64, 300}}},
  };
  for (const Case& c : cases) {
    fake = CFakeChannel();
    AddFamilyB(2);
    CUSBDisk& d = Found();
    ASSERT_TRUE(d.WriteLunTable(64, c.size0, c.size1, c.cd));
    const Sector& s = fake.rawConfig[1];
    EXPECT_EQ(s[59], c.count) << c.size0 << "/" << c.size1 << "/" << c.cd;
    for (size_t i = 0; i < c.records.size(); ++i) {
      const uint8_t* r = s.data() + 60 + 13 * i;
      EXPECT_EQ(r[0], c.records[i].flags) << i;
      EXPECT_EQ(bytes::Get32BE(r + 1), c.records[i].start) << i;
      EXPECT_EQ(bytes::Get32BE(r + 5), c.records[i].size) << i;
      EXPECT_EQ(bytes::Get32BE(r + 9), 0u) << "private sizes are cleared";
    }
    d.deviceHandle = kInvalidDeviceHandle;
  }
  fake = CFakeChannel();
  AddFamilyB(2);
  CUSBDisk& d = Found();
  const Sector before = fake.rawConfig[1];
  EXPECT_FALSE(d.WriteLunTable(64, 0, 0, 0));
  EXPECT_EQ(fake.rawConfig[1], before);
  fake.fail = [](const SentCommand& c) { return c.cdb[0] == 0xD4; };
  EXPECT_FALSE(d.WriteLunTable(64, 1000, 0, 0));
  EXPECT_EQ(fake.rawConfig[1], before) << "the drive's identity survives a failed read";
}

TEST_F(SectorOpsTest, ZoneOpenAndPresentPerFamily) {
  struct Case {
    const char* name;
    uint16_t family, variant;
    uint16_t address;  // memory byte that tells, 0 for the capacity rule
    uint8_t value;
  } cases[] = {
      {"B unit 1", FAMILY_B, VARIANT_NONE, 0x0108 + 14, 0x10},
      {"A variant M unit 1", FAMILY_A, VARIANT_M, 0x0158 + 14, 0x10},
      {"C", FAMILY_C, VARIANT_NONE, 0x004D, 0x01},
      {"D", FAMILY_D, VARIANT_NONE, 0x004D, 0x80},
  };
  for (const Case& c : cases) {
    fake = CFakeChannel();
    AddFamilyB(2);
    fake.controllerId = MakeControllerId(c.family, c.variant);
    fake.rawConfig[16] = fake.rawConfig[1];
    CUSBDisk& d = Found();
    EXPECT_FALSE(d.IsPrivateZoneOpen(1)) << c.name;
    fake.memory[c.address] = c.value;
    EXPECT_TRUE(d.IsPrivateZoneOpen(1)) << c.name;
    d.deviceHandle = kInvalidDeviceHandle;
  }

  // Variant W: open when the visible capacity is not the public size.
  fake = CFakeChannel();
  AddFamilyA(VARIANT_W);
  CUSBDisk& w = Found();
  EXPECT_FALSE(w.IsPrivateZoneOpen(0));
  fake.units[0].privateOpen = true;
  EXPECT_TRUE(w.IsPrivateZoneOpen(0));
  EXPECT_TRUE(w.IsPrivateZonePresent(0));
  bytes::Put32BE(fake.rawConfig[16].data() + 73, 0);
  EXPECT_FALSE(w.IsPrivateZonePresent(0));
}

TEST_F(SectorOpsTest, FamilyBWriteProtectionFollowsTheZoneSwitchedIn) {
  AddFamilyB(1);
  fake.rawConfig[1][60] = 0x80;  // public zone protected, private not
  fake.rawConfig[1][121] = 1;
  CUSBDisk& d = Found();
  EXPECT_TRUE(d.IsWriteProtected(0));
  EXPECT_EQ(d.wpSwitchPresent, 1);
  fake.memory[0x0108] = 0x10;  // private zone switched in
  EXPECT_FALSE(d.IsWriteProtected(0));

  fake.sent.clear();
  ASSERT_TRUE(d.SetWriteProtect(true, 0));
  EXPECT_EQ(fake.rawConfig[1][60], 0x88);
  auto wp = SentWith(0xD8, 0x0D);
  ASSERT_EQ(wp.size(), 1u);
  EXPECT_EQ(wp[0].cdb[2], 1);
  EXPECT_TRUE(d.IsWriteProtected(0));
  fake.memory[0x0108] = 0;
  ASSERT_TRUE(d.SetWriteProtect(false, 0));
  EXPECT_EQ(fake.rawConfig[1][60], 0x08);
  EXPECT_FALSE(d.IsWriteProtected(0));

  // With the zone state unreadable the bit of the wrong zone would be stored.
  fake.memory[0x0108] = 0x10;
  fake.fail = [](const SentCommand& c) {
    return c.cdb[0] == 0xC0 && bytes::Get16BE(c.cdb.data() + 2) == 0x0100;
  };
  fake.sent.clear();
  EXPECT_FALSE(d.SetWriteProtect(true, 0));
  EXPECT_EQ(fake.rawConfig[1][60], 0x08);
  EXPECT_TRUE(SentWith(0xD8, 0x0D).empty());
}

TEST_F(SectorOpsTest, WriteProtectionOnTheOtherLayouts) {
  AddFamilyA(VARIANT_NONE);
  CUSBDisk& d = Found();
  ASSERT_TRUE(d.SetWriteProtect(true, 0));
  EXPECT_EQ(fake.rawConfig[16][121], 1);
  EXPECT_TRUE(d.IsWriteProtected(0));

  fake.controllerId = MakeControllerId(FAMILY_C, VARIANT_NONE);
  d.controllerId = fake.controllerId;
  d.configSelector = 1;
  fake.rawConfig[1] = fake.rawConfig[16];
  fake.sent.clear();
  ASSERT_TRUE(d.SetWriteProtect(false, 1));
  EXPECT_TRUE(SentWith(0xD3).empty()) << "family C keeps the flag in the controller";
  EXPECT_EQ(SentWith(0xD8, 0x0D)[0].lun, 1);
}

TEST_F(SectorOpsTest, FirmwareVersionFromTheSectorPhysicalSectorZeroPointsTo) {
  AddFamilyB(1);
  fake.memory[0x7000 + 0x13] = 2;  // P = 4
  fake.memory[0x7000 + 0x18] = 4;  // G = 16, K = 64
  Sector zero{};
  bytes::Put16BE(zero.data() + 194, 5);
  fake.flash[0] = zero;
  Sector version{};
  version[510] = 0x01;
  version[511] = 0x2F;
  fake.flash[64 * 5] = version;
  CUSBDisk& d = Found();
  EXPECT_EQ(d.ReadFirmwareVersion(), 0x012F);
}

}  // namespace
