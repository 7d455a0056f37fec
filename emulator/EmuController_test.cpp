// The emulated controller answers every command as the controller of each
// family does: identity, configuration selectors, zones and their memory
// bits, capacities, hidden addressing, write protection, the cipher.
#include <gtest/gtest.h>

#include "device/ControllerIds.h"
#include "emulator/EmuTestHost.h"

namespace emu {
namespace {

constexpr uint32_t kPrivate = 2048;  // sectors of the private zone in these tests

struct FamilyCase {
  const char* name;
  Family family;
  Variant variant;
  uint32_t id;
  uint8_t selector, wrongSelector;
  uint16_t zoneBitAddress;  // where "private zone switched in" shows
  uint8_t zoneBitMask;
};

// The controller ids as the identify command answers them, literally.
const FamilyCase kFamilies[] = {
    {"A", Family::A, Variant::None, 0x5A100000, 16, 1, 0, 0},
    {"AW", Family::A, Variant::W, 0x5A105702, 16, 1, 0, 0},
    {"AM", Family::A, Variant::M, 0x5A104D01, 16, 1, 0x0158, 0x10},
    {"B", Family::B, Variant::None, 0x5B200000, 1, 16, 0x0108, 0x10},
    {"C", Family::C, Variant::None, 0x5C300000, 1, 16, 0x004D, 0xFF},
    {"D", Family::D, Variant::None, 0x5D400000, 1, 2, 0x004D, 0xFF},
};

class FamilyTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyTest, IdentityConfigurationAndZoneSwitch) {
  const FamilyCase& fc = GetParam();
  CTempDir dir;
  CreateOptions o = Options(fc.family, fc.variant);
  o.privateBytes = kPrivate * 512ull;
  std::string error;
  ASSERT_TRUE(CEmuDrive::Create(dir.Str(), o, &error)) << error;
  CEmuDrive drive(dir.Str());
  CHost host(drive);

  uint8_t c[512];
  ASSERT_EQ(host.Send({0xCA}, true, c, 512).status, kStatusGood);
  EXPECT_EQ(bytes::Get32BE(c), fc.id);
  ASSERT_TRUE(host.ReadRaw(fc.selector, c));
  EXPECT_EQ(c[1], uint8_t(~c[0]));
  EXPECT_EQ(bytes::Get16LE(c + 2), 0x3F1D) << "our USB vendor";
  EXPECT_EQ(bytes::Get16LE(c + 4), 0x7E55) << "our USB product";
  size_t serialAt = fc.variant == Variant::M ? 34 : 18;
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c + serialAt), 25), o.serial);
  EXPECT_FALSE(host.ReadRaw(fc.wrongSelector, c)) << "a wrong selector is refused";

  const uint32_t publicSize = (4u << 20) / 512 - kPrivate;
  EXPECT_EQ(host.Capacity(), publicSize);
  uint8_t total[8];
  ASSERT_EQ(host.Send({0xD8, 0x09}, true, total, 8).status, kStatusGood);
  EXPECT_EQ(bytes::Get32BE(total), publicSize + kPrivate);

  ASSERT_EQ(host.SwitchZone().status, kStatusGood);
  EXPECT_EQ(host.Capacity(), kPrivate);
  if (fc.zoneBitMask) {
    EXPECT_NE(host.MemoryByte(fc.zoneBitAddress) & fc.zoneBitMask, 0);
  }
  ASSERT_EQ(host.SwitchZone().status, kStatusGood);
  EXPECT_EQ(host.Capacity(), publicSize);
  if (fc.zoneBitMask) {
    EXPECT_EQ(host.MemoryByte(fc.zoneBitAddress) & fc.zoneBitMask, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Families, FamilyTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<FamilyCase>& p) {
                           return std::string(p.param.name);
                         });

class ControllerTest : public CDriveTest {
 protected:
  static std::vector<uint8_t> Pattern(uint8_t seed, uint32_t sectors = 1) {
    std::vector<uint8_t> v(sectors * 512);
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(seed + i * 7);
    return v;
  }
};

TEST_F(ControllerTest, CommandsWithWrongDirectionOrLengthAreRejected) {
  Make(Options(Family::B));
  uint8_t b[1024];
  struct Row {
    Cdb cdb;
    bool dataIn;
    uint32_t length;
  };
  const Row rows[] = {
      {{0xCA}, true, 256},                     // identify wants 512
      {{0xCA}, false, 512},                    // identify is data-in
      {{0x25}, true, 16},                      // read capacity wants 8
      {{0xD8, 0x04}, true, 512},               // switch zone has no data
      {CHost::Lba(0x28, 0, 0, 2), true, 512},  // two sectors need 1024 bytes
      {{0xD8, 0x0A}, false, 8},                // family B sizes zones through memory
      {{0xEE}, false, 0},                      // unknown command
  };
  for (const Row& r : rows) {
    ScsiAnswer a = host_->Send(r.cdb, r.dataIn, b, r.length);
    EXPECT_TRUE(a.carriedOut);
    EXPECT_EQ(a.status, kStatusCheckCondition) << "opcode " << int(r.cdb[0]);
    EXPECT_EQ(a.SenseBytes()[2], 0x05) << "illegal request";
  }
}

TEST_F(ControllerTest, ReadCapacityIsTheLastAddressAndReadsStopThere) {
  Make(Options(Family::C));
  uint8_t cap[8];
  ASSERT_EQ(host_->Send({0x25}, true, cap, 8).status, kStatusGood);
  const uint32_t sectors = (4u << 20) / 512;
  EXPECT_EQ(bytes::Get32BE(cap), sectors - 1);
  EXPECT_EQ(bytes::Get32BE(cap + 4), 512u);
  uint8_t b[1024];
  EXPECT_EQ(host_->Read(sectors - 1, 1, b).status, kStatusGood);
  ScsiAnswer beyond = host_->Read(sectors - 1, 2, b);
  EXPECT_EQ(beyond.status, kStatusCheckCondition);
  EXPECT_EQ(beyond.sense.asc, 0x21);
}

TEST_F(ControllerTest, LegacyFamilyAReachesThePrivateZoneWithPlainCommands) {
  CreateOptions o = Options(Family::A);
  o.privateBytes = kPrivate * 512ull;
  Make(o);
  const uint32_t pub = host_->Capacity();
  auto data = Pattern(3);
  // Beyond the visible capacity, WRITE(10) lands in the private zone...
  ASSERT_EQ(host_->Write(pub, 1, data.data()).status, kStatusGood);
  // ...which the vendor hidden commands do not exist for on this family.
  uint8_t b[512];
  EXPECT_EQ(host_->ReadHidden(pub, 1, b).sense.asc, 0x20);
  ASSERT_EQ(host_->SwitchZone().status, kStatusGood);
  ASSERT_EQ(host_->Read(0, 1, b).status, kStatusGood);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 512), data);
  // In the private zone the medium ends where the zone ends.
  EXPECT_EQ(host_->Read(kPrivate, 1, b).status, kStatusCheckCondition);
}

TEST_F(ControllerTest, HiddenSectorsAddressTheWholeDriveAcrossUnits) {
  CreateOptions o = Options(Family::B);
  o.luns = 2;
  o.privateBytes = kPrivate * 512ull;
  Make(o);
  EmuState s;
  std::string error;
  ASSERT_TRUE(drive_->Snapshot(&s, &error));
  const UnitState& u1 = s.units[1];
  auto data = Pattern(9);
  // Family B keeps its hidden zone closed to plain commands beyond the medium.
  uint8_t b[512];
  EXPECT_EQ(host_->Write(s.units[0].publicSize, 1, data.data()).status, kStatusCheckCondition);
  ASSERT_EQ(host_->WriteHidden(u1.start + u1.publicSize + 5, 1, data.data()).status, kStatusGood);
  CHost unit1(*drive_, 1);
  ASSERT_EQ(unit1.SwitchZone().status, kStatusGood);
  ASSERT_EQ(unit1.Read(5, 1, b).status, kStatusGood);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 512), data);
  // Unit 0 stayed in its public zone: the switch is per unit.
  EXPECT_EQ(host_->MemoryByte(0x0108) & 0x10, 0);
  EXPECT_NE(host_->MemoryByte(0x0108 + 14) & 0x10, 0);
}

TEST_F(ControllerTest, WriteProtectionRefusesWritesPerZoneOnFamilyB) {
  CreateOptions o = Options(Family::B);
  o.privateBytes = kPrivate * 512ull;
  Make(o);
  auto before = Pattern(1), after = Pattern(2);
  ASSERT_EQ(host_->Write(10, 1, before.data()).status, kStatusGood);
  ASSERT_EQ(host_->SetWriteProtect(true, 0).status, kStatusGood);
  ScsiAnswer refused = host_->Write(10, 1, after.data());
  EXPECT_TRUE(refused.carriedOut) << "a refused write is still carried out";
  EXPECT_EQ(refused.sense.key, 0x07);
  uint8_t b[512];
  host_->Read(10, 1, b);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 512), before) << "the write left nothing behind";
  // The private zone has its own protection, off.
  ASSERT_EQ(host_->SwitchZone().status, kStatusGood);
  EXPECT_EQ(host_->Write(10, 1, after.data()).status, kStatusGood);
  ASSERT_EQ(host_->SwitchZone().status, kStatusGood);
  ASSERT_EQ(host_->SetWriteProtect(false, 0).status, kStatusGood);
  EXPECT_EQ(host_->Write(10, 1, after.data()).status, kStatusGood);
}

TEST_F(ControllerTest, FamilyCSizesZonesByDataPhaseAndKeepsThemInItsSector) {
  Make(Options(Family::C));
  uint8_t sizes[8];
  bytes::Put32BE(sizes, 6000);
  bytes::Put32BE(sizes + 4, 2192);
  ASSERT_EQ(host_->Send({0xD8, 0x0A}, false, sizes, 8).status, kStatusGood);
  EXPECT_EQ(host_->Capacity(), 6000u);
  uint8_t c[512];
  ASSERT_TRUE(host_->ReadRaw(1, c));
  EXPECT_EQ(bytes::Get32BE(c + 69), 6000u);
  EXPECT_EQ(bytes::Get32BE(c + 73), 2192u);
  ASSERT_EQ(host_->SetWriteProtect(true, 0).status, kStatusGood);
  ASSERT_TRUE(host_->ReadRaw(1, c));
  EXPECT_EQ(c[121], 1);
}

TEST_F(ControllerTest, SizeMirrorsInMemoryTakeEffectAndPlugReloadsTheSector) {
  CreateOptions o = Options(Family::A, Variant::M);
  o.privateBytes = kPrivate * 512ull;
  Make(o);
  const uint32_t pub = host_->Capacity();
  uint8_t be[4];
  bytes::Put32BE(be, 5000);
  for (int i = 0; i < 4; ++i) host_->PokeMemory(uint16_t(0x015E + i), be[i]);
  EXPECT_EQ(host_->Capacity(), 5000u);
  EXPECT_EQ(bytes::Get32BE(host_->Memory(0x015E).data()), 5000u);
  std::string error;
  ASSERT_TRUE(drive_->Unplug(&error));
  ASSERT_TRUE(drive_->Plug(&error));
  EXPECT_EQ(host_->Capacity(), pub) << "the sector was not written, so the old size returns";
}

TEST_F(ControllerTest, SecureControllerEncryptsThePrivateZoneUnderTheKeyRegisters) {
  CreateOptions o = Options(Family::B);
  o.secure = true;
  o.privateBytes = kPrivate * 512ull;
  Make(o);
  // The marker reads as the encrypting firmware through bit 4 of 0x0064.
  EXPECT_NE(host_->MemoryByte(0x0064) & 0x10, 0);
  auto marker = host_->Memory(0x9000);
  EXPECT_EQ(marker[0x18], 0x31);
  EXPECT_EQ(marker[0x19], 0xF0);

  const uint8_t keyA[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const uint8_t keyB[16] = {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const uint8_t otherB[16] = {0xFF};
  host_->SetKeys(keyA, keyB);
  ASSERT_EQ(host_->SwitchZone().status, kStatusGood);
  auto data = Pattern(5, 2);
  ASSERT_EQ(host_->Write(0, 2, data.data()).status, kStatusGood);

  EmuState s;
  std::string error;
  ASSERT_TRUE(drive_->Snapshot(&s, &error));
  const uint32_t privStart = s.units[0].start + s.units[0].publicSize;
  const uint32_t physical = kSystemBlocks * s.geometry.SectorsPerBlock() + privStart;
  std::vector<uint8_t> b(1024);
  ASSERT_TRUE(host_->ReadPhysical(physical, 2, b.data()));
  EXPECT_NE(b, data) << "the flash holds cipher text";
  EXPECT_NE(std::vector<uint8_t>(b.begin(), b.begin() + 512),
            std::vector<uint8_t>(b.begin() + 512, b.end()))
      << "equal plain sectors differ on the flash";

  struct Row {
    const char* what;
    const uint8_t* a;
    const uint8_t* b;
    bool readsData;
  };
  const uint8_t zero[16] = {};
  const Row rows[] = {{"right keys", keyA, keyB, true},
                      {"cleared keys", zero, zero, false},
                      {"wrong key B", keyA, otherB, false},
                      {"right keys again", keyA, keyB, true}};
  for (const Row& r : rows) {
    host_->SetKeys(r.a, r.b);
    ASSERT_EQ(host_->Read(0, 2, b.data()).status, kStatusGood);
    EXPECT_EQ(b == data, r.readsData) << r.what;
    ASSERT_EQ(host_->ReadHidden(privStart, 2, b.data()).status, kStatusGood);
    EXPECT_EQ(b == data, r.readsData) << r.what << " (hidden read)";
  }
  // The public zone is never encrypted.
  ASSERT_EQ(host_->SwitchZone().status, kStatusGood);
  ASSERT_EQ(host_->Write(0, 2, data.data()).status, kStatusGood);
  ASSERT_TRUE(host_->ReadPhysical(physical - privStart, 2, b.data()));
  EXPECT_EQ(b, data);
}

TEST_F(ControllerTest, PlainFamilyBReadsItsMarkerInverted) {
  Make(Options(Family::B));
  // Same marker as the encrypting firmware, but bit 4 clear: not secure.
  EXPECT_EQ(host_->MemoryByte(0x0064) & 0x10, 0);
  EXPECT_EQ(host_->Memory(0x9000)[0x18], 0x31);
  uint8_t b[512];
  EXPECT_FALSE(host_->ReadRaw(2, b)) << "no secure sector";
}

TEST_F(ControllerTest, FirmwareVersionSectorIsNamedByPhysicalSectorZero) {
  Make(Options(Family::B));
  uint8_t b[512];
  ASSERT_TRUE(host_->ReadPhysical(0, 1, b));
  uint16_t block = bytes::Get16BE(b + 194);
  auto g = host_->ReadGeometry();
  ASSERT_TRUE(host_->ReadPhysical(g.K * block, 1, b));
  EXPECT_EQ(bytes::Get16BE(b + 510), 0x0120);
  // The firmware area is not writable.
  Cdb c = CHost::Lba(0xC3, 0, 0, 1);
  c[6] = 7;
  EXPECT_EQ(host_->Send(c, false, b, 512).sense.key, 0x07);
}

TEST_F(ControllerTest, TwoUnitsAndACdUnit) {
  CreateOptions o = Options(Family::A, Variant::M);
  o.luns = 2;
  o.cdBytes = 1 << 20;
  o.letters = "HGE";
  Make(o);
  uint8_t c[512];
  ASSERT_TRUE(host_->ReadRaw(16, c));
  EXPECT_EQ(c[59], 3);
  EXPECT_EQ(c[64 + 26], 5) << "the last record is the CD unit";
  EXPECT_EQ(drive_->DriveType('H'), 2u);
  EXPECT_EQ(drive_->DriveType('G'), 2u);
  EXPECT_EQ(drive_->DriveType('E'), 5u);
  EXPECT_EQ(drive_->DriveType('K'), 1u);
  EXPECT_EQ(drive_->UnitOfLetter('G'), 1);
  CHost cd(*drive_, kCdUnit);
  uint8_t cap[8];
  ASSERT_EQ(cd.Send({0x25}, true, cap, 8).status, kStatusGood);
  EXPECT_EQ(bytes::Get32BE(cap + 4), 2048u);
  EXPECT_EQ(bytes::Get32BE(cap) + 1, (1u << 20) / 2048);
}

}  // namespace
}  // namespace emu
