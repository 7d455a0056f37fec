// The drive around the controller: configuration in flash slots with the
// move to the spare block, power loss in the middle of a configuration
// write, plug and unplug, state shared between users, fault injection.
#include <gtest/gtest.h>

#include <thread>

#include "emulator/EmuTestHost.h"

namespace emu {
namespace {

class DriveTest : public CDriveTest {
 protected:
  void Replug() {
    std::string error;
    ASSERT_TRUE(drive_->Unplug(&error)) << error;
    ASSERT_TRUE(drive_->Plug(&error)) << error;
  }
  static CreateOptions Mirrored(Family f) {
    CreateOptions o = Options(f, f == Family::A ? Variant::M : Variant::None);
    o.mirrored = true;
    o.geometry.e18 = 3;  // 8 pages a block: rollovers come quickly
    return o;
  }
};

TEST_F(DriveTest, MirroredConfigurationSurvivesManyMovesToTheSpareBlock) {
  for (Family f : {Family::A, Family::B}) {
    SCOPED_TRACE(FamilyLetter(f));
    CTempDir dir;
    std::string error;
    ASSERT_TRUE(CEmuDrive::Create(dir.Str(), Mirrored(f), &error)) << error;
    CEmuDrive drive(dir.Str());
    CHost host(drive);
    const uint8_t selector = f == Family::A ? 16 : 1, offset = f == Family::A ? 0 : 1;
    uint32_t slot = 0;
    uint8_t c[512];
    ASSERT_TRUE(host.ReadConfig(selector, offset, c, &slot));
    ASSERT_EQ(c[1], uint8_t(~c[0]));
    for (int round = 0; round < 30; ++round) {
      const bool lastPage = slot == 7;
      const auto before = host.Memory(0x01C4);
      c[105] = uint8_t(round);  // the wrong-password counter of unit 0
      host.WriteConfigMirrored(c, offset, &slot);
      if (lastPage) {
        EXPECT_EQ(slot, 0u);
        auto blocks = host.Memory(0x01C4);
        // The block numbers traded places and the old block is blank.
        uint8_t page[512];
        auto g = host.ReadGeometry();
        ASSERT_TRUE(host.ReadPhysical(g.K * bytes::Get16BE(blocks.data() + 2), 1, page));
        EXPECT_TRUE(std::all_of(page, page + 512, [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(bytes::Get16BE(blocks.data()), bytes::Get16BE(before.data() + 2));
        EXPECT_EQ(bytes::Get16BE(blocks.data() + 2), bytes::Get16BE(before.data()));
      }
      uint8_t back[512];
      ASSERT_TRUE(host.ReadConfig(selector, offset, back, &slot));
      ASSERT_EQ(back[105], uint8_t(round)) << "round " << round;
      std::memcpy(c, back, 512);
    }
    // A fresh reader (a restarted program, slot 0) finds the newest copy too.
    uint32_t freshSlot = 0;
    ASSERT_TRUE(host.ReadConfig(selector, offset, c, &freshSlot));
    EXPECT_EQ(c[105], 29);
    EXPECT_EQ(freshSlot, slot);
  }
}

TEST_F(DriveTest, BlankMirroredControllerReadsAsSuccessWithABlankSector) {
  CreateOptions o = Mirrored(Family::A);
  o.blank = true;
  Make(o);
  uint8_t c[512];
  std::memset(c, 0xEE, sizeof c);
  uint32_t slot = 0;
  EXPECT_TRUE(host_->ReadConfig(16, 0, c, &slot));
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[1], 0);
}

TEST_F(DriveTest, RewritingAPageWithoutEraseCorruptsIt) {
  // Flash programs only erased cells; a host that skips the erase of the old
  // block finds its next move to that block unreadable.
  Make(Mirrored(Family::A));
  auto g = host_->ReadGeometry();
  uint8_t page[4096], back[512];
  ASSERT_TRUE(host_->ReadPhysical(g.K * 2, uint8_t(g.P), page));
  uint8_t q[512];
  Cdb c{0xCE};
  host_->Send(c, true, q, 512);
  ASSERT_TRUE(host_->PokeMemory(0x705F, q[2]));
  page[0] = uint8_t(page[0] ^ 0x0F);
  page[1] = uint8_t(~page[0]);
  ASSERT_TRUE(host_->WritePhysical(g.K * 2, uint8_t(g.P), page));
  ASSERT_TRUE(host_->ReadPhysical(g.K * 2, 1, back));
  EXPECT_NE(back[1], uint8_t(~back[0]));
}

TEST_F(DriveTest, ConfigurationWritesToFlashNeedTheProgramEnableByte) {
  Make(Mirrored(Family::B));
  auto g = host_->ReadGeometry();
  std::vector<uint8_t> page(g.P * 512u, 0x11);
  Cdb c = CHost::Lba(0xC3, 0, g.K * 2 + g.P, uint8_t(g.P));
  c[6] = 7;
  EXPECT_EQ(host_->Send(c, false, page.data(), g.P * 512u).sense.key, 0x07);
}

// Power goes after each command of a configuration write in turn (and in
// the middle of its page write); after the next plug the configuration reads
// back, as the old or the new one.
TEST_F(DriveTest, ConfigurationWriteCutAtAnyStepLeavesAReadableConfiguration) {
  for (bool rollover : {false, true}) {
    for (int cut = 0; cut < 13; ++cut) {
      for (bool tornPage : {false, true}) {
        SCOPED_TRACE(std::string(rollover ? "rollover" : "next slot") + " cut " +
                     std::to_string(cut) + (tornPage ? " torn" : ""));
        CTempDir dir;
        std::string error;
        CreateOptions o = Mirrored(Family::B);
        o.geometry.e18 = 2;  // 4 pages a block
        ASSERT_TRUE(CEmuDrive::Create(dir.Str(), o, &error)) << error;
        CEmuDrive drive(dir.Str());
        CHost host(drive);
        uint32_t slot = 0;
        uint8_t c[512];
        ASSERT_TRUE(host.ReadConfig(1, 1, c, &slot));
        const int rounds = rollover ? 3 : 1;  // bring the slot to the last page, or not
        for (int i = 0; i < rounds; ++i) {
          c[105] = uint8_t(i + 1);
          host.WriteConfigMirrored(c, 1, &slot);
          ASSERT_TRUE(host.ReadConfig(1, 1, c, &slot));
        }
        const uint8_t oldValue = c[105], newValue = 0x77;
        c[105] = newValue;
        FaultRule r;
        r.kind = tornPage ? FaultKind::Torn : FaultKind::Vanish;
        r.opcode = tornPage ? 0xC3 : -1;
        r.after = tornPage ? 0 : uint32_t(cut);
        r.sectors = uint32_t(cut % 8);
        if (tornPage && cut >= 8) continue;
        ASSERT_TRUE(drive.AddFault(r, &error));
        host.WriteConfigMirrored(c, 1, &slot);
        drive.ClearFaults(&error);
        ASSERT_TRUE(drive.Unplug(&error));
        ASSERT_TRUE(drive.Plug(&error));
        uint32_t freshSlot = 0;
        uint8_t back[512];
        ASSERT_TRUE(host.ReadConfig(1, 1, back, &freshSlot));
        ASSERT_EQ(back[1], uint8_t(~back[0]));
        EXPECT_TRUE(back[105] == oldValue || back[105] == newValue) << int(back[105]);
        // And the drive keeps working: two further moves through the blocks.
        std::memcpy(c, back, 512);
        for (int i = 0; i < 9; ++i) {
          c[105] = uint8_t(0x40 + i);
          host.WriteConfigMirrored(c, 1, &freshSlot);
          ASSERT_TRUE(host.ReadConfig(1, 1, c, &freshSlot));
          ASSERT_EQ(c[105], 0x40 + i);
        }
      }
    }
  }
}

TEST_F(DriveTest, PlugResetsTheVolatileState) {
  CreateOptions o = Options(Family::B);
  o.secure = true;
  o.privateBytes = 1 << 20;
  Make(o);
  const uint8_t key[16] = {9, 9, 9};
  host_->SetKeys(key, key);
  host_->PokeMemory(0x01DB, 3);
  ASSERT_EQ(host_->SwitchZone().status, kStatusGood);
  ASSERT_EQ(host_->Send({0x1E, 0, 0, 0, 1}).status, kStatusGood);
  ASSERT_TRUE(drive_->LockVolume(0, 42));
  Replug();
  EXPECT_EQ(host_->MemoryByte(0x0108) & 0x10, 0) << "public zone after plug";
  auto keys = host_->Memory(0x8010);
  EXPECT_TRUE(std::all_of(keys.begin(), keys.begin() + 32, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(host_->MemoryByte(0x01DB), 0);
  EXPECT_TRUE(drive_->LockVolume(0, 7)) << "the old lock went with the power";
  EmuState s;
  std::string error;
  ASSERT_TRUE(drive_->Snapshot(&s, &error));
  EXPECT_FALSE(s.preventRemoval);
  EXPECT_EQ(s.plugCount, 2u);
}

TEST_F(DriveTest, NewUnitTableTakesEffectAtThePlugUnderTheReservedLetters) {
  Make(Options(Family::B));
  uint8_t c[512];
  ASSERT_TRUE(host_->ReadRaw(1, c));
  c[59] = 3;
  const uint32_t sizes[3] = {3000, 4000, 1024};
  for (int r = 0, start = 0; r < 3; start += int(sizes[r]), ++r) {
    uint8_t* rec = c + 60 + 13 * r;
    std::memset(rec, 0, 13);
    rec[0] = r == 2 ? 5 : 0;
    bytes::Put32BE(rec + 1, uint32_t(start));
    bytes::Put32BE(rec + 5, sizes[r]);
  }
  ASSERT_TRUE(host_->WriteRaw(1, c));
  EXPECT_EQ(drive_->DriveType('H'), 1u) << "not before the plug";
  Replug();
  EXPECT_EQ(drive_->DriveType('G'), 2u);
  EXPECT_EQ(drive_->DriveType('H'), 2u);
  EXPECT_EQ(drive_->DriveType('F'), 5u);
  CHost unit1(*drive_, 1);
  EXPECT_EQ(unit1.Capacity(), 4000u);
}

TEST_F(DriveTest, UnpluggedDriveAnswersNothing) {
  Make(Options(Family::C));
  std::string error;
  ASSERT_TRUE(drive_->Unplug(&error));
  EXPECT_FALSE(host_->Send({0xCA}, true, nullptr, 0).carriedOut);
  EXPECT_EQ(drive_->DriveType('G'), 1u);
  EXPECT_FALSE(drive_->OpenVolume(0));
  ASSERT_TRUE(drive_->Plug(&error));
  EXPECT_EQ(drive_->DriveType('G'), 2u);
}

TEST_F(DriveTest, FaultsFireAsArmed) {
  Make(Options(Family::B));
  auto arm = [&](const std::string& text) {
    FaultRule r;
    std::string error;
    ASSERT_TRUE(CFaultSet::ParseRule(text, &r, &error)) << error;
    ASSERT_TRUE(drive_->AddFault(r, &error));
  };
  uint8_t b[512] = {};
  arm("fail op=2A count=2");
  EXPECT_FALSE(host_->Write(0, 1, b).carriedOut);
  EXPECT_TRUE(host_->Read(0, 1, b).carriedOut) << "other commands pass";
  EXPECT_FALSE(host_->Write(0, 1, b).carriedOut);
  EXPECT_TRUE(host_->Write(0, 1, b).carriedOut) << "spent after two";

  arm("fail op=D8/04 after=1");
  EXPECT_TRUE(host_->SwitchZone().carriedOut);
  EXPECT_FALSE(host_->SwitchZone().carriedOut);
  EXPECT_TRUE(host_->SwitchZone().carriedOut);

  arm("lock");
  EXPECT_FALSE(drive_->LockVolume(0, 1));
  EXPECT_TRUE(drive_->LockVolume(0, 1));
  EXPECT_FALSE(drive_->LockVolume(0, 2)) << "held by another owner";
  EXPECT_TRUE(drive_->UnlockVolume(0, 1));

  arm("eject-veto");
  EXPECT_NE(drive_->RequestEject(), 0u);
  arm("vanish after=1");
  EXPECT_TRUE(host_->Read(0, 1, b).carriedOut);
  EXPECT_FALSE(host_->Read(0, 1, b).carriedOut);
  EXPECT_EQ(drive_->DriveType('G'), 1u) << "the drive is gone";

  std::string error;
  FaultRule bad;
  EXPECT_FALSE(CFaultSet::ParseRule("fail op=XYZ", &bad, &error));
  EXPECT_FALSE(CFaultSet::ParseRule("explode", &bad, &error));
  EXPECT_NE(error.find("unknown fault"), std::string::npos);
}

// Several users of one folder at once, each with its own drive object (as
// separate processes have): no update of the state is lost.
TEST_F(DriveTest, ConcurrentUsersLoseNoUpdate) {
  Make(Options(Family::B));
  constexpr int kUsers = 4, kWrites = 40;
  std::vector<std::thread> users;
  for (int t = 0; t < kUsers; ++t)
    users.emplace_back([&, t] {
      CEmuDrive drive(dir_.Str());
      CHost host(drive);
      for (int i = 0; i < kWrites; ++i) {
        host.PokeMemory(uint16_t(0x2000 + t * kWrites + i), uint8_t(i + 1));
        uint8_t sector[512];
        std::memset(sector, t * kWrites + i, sizeof sector);
        host.Write(uint32_t(t * kWrites + i), 1, sector);
      }
    });
  for (auto& u : users) u.join();
  for (int t = 0; t < kUsers; ++t)
    for (int i = 0; i < kWrites; ++i) {
      ASSERT_EQ(host_->MemoryByte(uint16_t(0x2000 + t * kWrites + i)), i + 1);
      uint8_t sector[512];
      host_->Read(uint32_t(t * kWrites + i), 1, sector);
      ASSERT_EQ(sector[511], uint8_t(t * kWrites + i));
    }
}

TEST_F(DriveTest, FilesAtTheLetterLiveInTheVisibleZone) {
  CreateOptions o = Options(Family::B);
  o.privateBytes = 1 << 20;
  o.format = true;
  Make(o);
  namespace fs = std::filesystem;
  const fs::path view = UnitViewFolder(dir_.Str(), 0);
  ASSERT_TRUE(fs::is_directory(view)) << "a formatted public zone shows at the letter";
  std::ofstream(view / "public.txt") << "p";
  std::string error;
  ASSERT_TRUE(drive_->Unplug(&error));
  EXPECT_FALSE(fs::exists(view)) << "an unplugged drive shows no files";
  ASSERT_TRUE(drive_->Plug(&error));
  std::string text;
  std::ifstream(view / "public.txt") >> text;
  EXPECT_EQ(text, "p") << "the file went into the zone at the unplug and came back at the plug";
  ASSERT_EQ(host_->SwitchZone().status, kStatusGood);
  EXPECT_FALSE(fs::exists(view)) << "the private zone holds no file system yet";
  ASSERT_EQ(host_->SwitchZone().status, kStatusGood);
  EXPECT_TRUE(fs::exists(view / "public.txt"));
}

TEST_F(DriveTest, CreateRefusesWhatNoControllerHas) {
  struct Row {
    const char* what;
    CreateOptions o;
  };
  std::vector<Row> rows;
  auto add = [&](const char* what, auto change) {
    CreateOptions o = Options(Family::C);
    change(o);
    rows.push_back({what, o});
  };
  add("secure family C", [](CreateOptions& o) { o.secure = true; });
  add("mirrored family C", [](CreateOptions& o) { o.mirrored = true; });
  add("variant on family B",
      [](CreateOptions& o) { o.family = Family::B, o.variant = Variant::W; });
  add("two units on the legacy layout", [](CreateOptions& o) { o.luns = 2; });
  add("private zone as large as the unit", [](CreateOptions& o) { o.privateBytes = o.sizeBytes; });
  add("serial too long", [](CreateOptions& o) { o.serial = std::string(26, '1'); });
  add("pages of 2^40 sectors", [](CreateOptions& o) { o.geometry = {10, 10, 10, 10, 5}; });
  for (const Row& r : rows) {
    CTempDir dir;
    std::string error;
    EXPECT_FALSE(CEmuDrive::Create(dir.Str(), r.o, &error)) << r.what;
    EXPECT_FALSE(error.empty()) << r.what;
  }
  Make(Options(Family::C));
  std::string error;
  EXPECT_FALSE(CEmuDrive::Create(dir_.Str(), Options(Family::C), &error)) << "folder taken";
}

// The state file is read back by every process; a damaged one is refused
// with the reason rather than driving the controller with nonsense.
TEST_F(DriveTest, ADamagedStateFileIsRefused) {
  Make(Options(Family::B));
  EmuState s;
  std::string error;
  ASSERT_TRUE(drive_->Snapshot(&s, &error)) << error;
  const std::string good = s.Serialize();
  const size_t at = good.find("geometry ");
  ASSERT_NE(at, std::string::npos);
  const struct {
    std::string text, says;
  } damaged[] = {
      {good.substr(0, at) + "geometry 12 12 12 12 12" + good.substr(good.find('\n', at)),
       "geometry"},
      // Empty and cut-short files once read as a default family-B drive.
      {"", "empty or cut short"},
      {good.substr(0, good.size() / 2), "line"},
      {good.substr(0, good.find("plugged")), "no 'blocks' line"},
      {good.substr(0, good.rfind("end")), "no end line"},
  };
  for (const auto& d : damaged) {
    EmuState parsed;
    EXPECT_FALSE(parsed.Parse(d.text, &error)) << d.says;
    EXPECT_NE(error.find(d.says), std::string::npos) << error;
  }
  EmuState parsed;
  EXPECT_TRUE(parsed.Parse(good, &error)) << error;
}

}  // namespace
}  // namespace emu
