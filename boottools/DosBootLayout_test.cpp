// The DOS boot layout: the worked examples and table borders as literal
// rows, the refusals, and the whole writer over an emulated drive, read back
// through the drive object. fsck.fat, mtools and qemu judge the same layouts
// in tests/checkers/dosboot-check.sh.
#include "boottools/DosBootLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

#include "base/Bytes.h"
#include "base/Clock.h"
#include "boottools/DosBootPrograms.h"
#include "boottools/FatFileWriter.h"
#include "device/LockSerialStore.h"
#include "device/USBDisk.h"
#include "emulator/EmuDrive.h"
#include "emulator/EmulatorChannel.h"

namespace {

using namespace dosboot;
using bytes::Get16LE;
using bytes::Get32LE;

TEST(DosBootLayout, WorkedExamplesAndTableBorders) {
  struct Row {
    bool fat16;
    uint32_t size;
    unsigned spc, fat, firstFat, secondFat, root, rootSectors;
  } rows[] = {
      // A 256 MB drive (524288 sectors): partition of 524225 sectors.
      {true, 524225, 8, 256, 69, 325, 581, 32},
      {false, 524225, 4, 1023, 99, 1122, 2145, 8},
      {true, 131072, 2, 256, 69, 325, 581, 32},
      {true, 131073, 4, 128, 69, 197, 325, 32},
      {true, 2097152, 32, 256, 69, 325, 581, 32},
      {true, 2097153, 64, 128, 69, 197, 325, 32},
      {false, 262144, 2, 1024, 99, 1123, 2147, 4},
      {false, 264192, 4, 516, 99, 615, 1131, 8},
      {false, 528384, 8, 516, 99, 615, 1131, 16},
      {false, 67108801, 8, 65535, 99, 65634, 131169, 16},  // 32 GiB
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.fat16 ? "FAT16 " : "FAT32 ") << r.size);
    Layout l;
    ASSERT_TRUE(PlanLayout(r.size, r.fat16, &l));
    EXPECT_EQ(l.sectorsPerCluster, r.spc);
    EXPECT_EQ(l.fatSectors, r.fat);
    EXPECT_EQ(l.firstFatLba, r.firstFat);
    EXPECT_EQ(l.firstFatLba + l.fatSectors, r.secondFat);
    EXPECT_EQ(l.rootLba, r.root);
    EXPECT_EQ(l.rootSectors, r.rootSectors);
  }
}

TEST(DosBootLayout, SectorsOfThe256MegabyteDrive) {
  uint8_t mbr[512];
  BuildMasterBootRecord(524288, true, mbr);
  const uint8_t entry16[16] = {0x80, 1, 1, 0, 0x0E, 0xFE, 0x3F, 0x1F,
                               63,   0, 0, 0, 0xC1, 0xFF, 0x07, 0x00};
  EXPECT_EQ(std::memcmp(mbr + 446, entry16, 16), 0);
  for (int i = 432; i < 446; ++i) EXPECT_EQ(mbr[i], 0) << i;
  for (int i = 462; i < 510; ++i) EXPECT_EQ(mbr[i], 0) << i;
  EXPECT_EQ(Get16LE(mbr + 510), 0xAA55);
  BuildMasterBootRecord(524288, false, mbr);
  EXPECT_EQ(mbr[450], 0x0C);

  Layout l16, l32;
  ASSERT_TRUE(PlanLayout(524225, true, &l16));
  ASSERT_TRUE(PlanLayout(524225, false, &l32));
  const std::vector<uint8_t> a16 = BuildReservedArea(l16, 0xA1B2C3D4, "");
  ASSERT_EQ(a16.size(), 6u * 512);
  const uint8_t head16[] = {0xEB, 0x3C, 0x90, 'M',  'S', 'W',  'I',  'N',  '4',  '.', '1',
                            0x00, 0x02, 8,    6,    0,   2,    0x00, 0x02, 0,    0,   0xF8,
                            0x00, 0x01, 63,   0,    255, 0,    63,   0,    0,    0,   0xC1,
                            0xFF, 0x07, 0x00, 0x80, 0,   0x29, 0xD4, 0xC3, 0xB2, 0xA1};
  EXPECT_EQ(std::memcmp(a16.data(), head16, sizeof head16), 0);
  EXPECT_EQ(std::memcmp(&a16[43], "NO NAME    ", 11), 0);
  EXPECT_EQ(std::memcmp(&a16[54], "FAT16   ", 8), 0);
  EXPECT_EQ(Get16LE(&a16[510]), 0xAA55);
  for (size_t i = 512; i < a16.size(); ++i) ASSERT_EQ(a16[i], 0) << i;

  const std::vector<uint8_t> a32 = BuildReservedArea(l32, 0xA1B2C3D4, "OLD LABEL TEXT");
  ASSERT_EQ(a32.size(), 36u * 512);
  const uint8_t* b = a32.data();
  EXPECT_EQ(std::memcmp(b, "\xEB\x58\x90MSWIN4.1", 11), 0);
  EXPECT_EQ(b[13], 4);
  EXPECT_EQ(Get16LE(b + 14), 36);
  EXPECT_EQ(Get16LE(b + 17), 0);
  EXPECT_EQ(Get16LE(b + 22), 0);
  EXPECT_EQ(Get32LE(b + 32), 524225u);
  EXPECT_EQ(Get32LE(b + 36), 1023u);
  EXPECT_EQ(Get32LE(b + 44), 2u);
  EXPECT_EQ(Get16LE(b + 48), 1);
  EXPECT_EQ(Get16LE(b + 50), 6);
  EXPECT_EQ(b[64], 0x80);
  EXPECT_EQ(b[66], 0x29);
  EXPECT_EQ(Get32LE(b + 67), 0xA1B2C3D4u);
  EXPECT_EQ(std::memcmp(b + 71, "OLD LABEL T", 11), 0);
  EXPECT_EQ(std::memcmp(b + 82, "FAT32   ", 8), 0);
  const uint8_t* info = b + 512;
  EXPECT_EQ(Get32LE(info), 0x41615252u);
  EXPECT_EQ(Get32LE(info + 484), 0x61417272u);
  EXPECT_EQ(Get32LE(info + 488), 130534u);
  EXPECT_EQ(Get32LE(info + 492), 3u);
  EXPECT_EQ(Get32LE(info + 508), 0xAA550000u);
  EXPECT_EQ(Get16LE(b + 2 * 512 + 510), 0xAA55);  // the program's second sector
  EXPECT_EQ(std::memcmp(b + 6 * 512, b, 3 * 512), 0);
  for (int s : {3, 4, 5, 9, 20, 35})
    for (int i = 0; i < 512; ++i) ASSERT_EQ(b[s * 512 + i], 0) << s << ":" << i;

  uint8_t fat[512];
  BuildFirstFatSector(true, fat);
  EXPECT_EQ(Get32LE(fat), 0xFFFFFFF8u);
  BuildFirstFatSector(false, fat);
  EXPECT_EQ(Get32LE(fat), 0x0FFFFFF8u);
  EXPECT_EQ(Get32LE(fat + 4), 0xFFFFFFFFu);
  EXPECT_EQ(Get32LE(fat + 8), 0x0FFFFFFFu);
  EXPECT_EQ(fat[12], 0);
}

TEST(DosBootLayout, LayoutsThatCannotHoldAreRefused) {
  struct Row {
    bool fat16;
    uint32_t size;
    bool fits;
  } rows[] = {
      {true, 4194304 - 63, false},  // 2 GiB: 65526 clusters of 64 sectors
      {true, 4192256 - 63, true},   // 2 GiB less 1 MiB: 65494
      {true, 8388608 - 63, false},  // 4 GiB
      {true, 8192 - 63, false},     // 4 MiB: 4029 clusters would make it FAT12
      {true, 10240 - 63, true},     // 5 MiB
      {false, 40, false},           // not even the reserved area
      {false, 36 + 2 + 4, false},   // the metadata, but no room for the root directory
      {false, 32768 - 63, false},   // 16 MiB: 16207 clusters make it FAT16
      {false, 131072 - 63, false},  // 64 MiB: 64975
      {false, 133120 - 63, true},   // 65 MiB: 65991
      {false, 262145, false},       // 4 sectors a cluster from here: 65280
      {false, 524289, false},       // 8 sectors a cluster from here: 65403
  };
  for (const Row& r : rows) {
    Layout l;
    EXPECT_EQ(PlanLayout(r.size, r.fat16, &l), r.fits) << (r.fat16 ? "FAT16 " : "FAT32 ") << r.size;
  }
}

TEST(DosBootLayout, RootDirectoryAndSystemFileMarks) {
  uint8_t s[512];
  const uint32_t t = FatTimestamp(2026, 12, 22, 10, 30, 58);
  EXPECT_EQ(t, (46u << 25) | (12u << 21) | (22u << 16) | (10u << 11) | (30u << 5) | 29u);
  BuildRootDirectory("A LONG LABEL TEXT", t, s);
  EXPECT_EQ(std::memcmp(s, "A LONG LABE", 11), 0);
  EXPECT_EQ(s[11], 0x08);
  EXPECT_EQ(Get32LE(s + 22), t);
  for (int i = 12; i < 22; ++i) EXPECT_EQ(s[i], 0);
  BuildRootDirectory("USB", t, s);
  EXPECT_EQ(std::memcmp(s, "USB        ", 11), 0);
  BuildRootDirectory("", t, s);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(s[i], 0);

  struct Row {
    std::vector<std::string> names;
    int found;
    std::vector<int> marked;  // entries set to 0x07
  } rows[] = {
      {{"LABEL      ", "IO      SYS", "MSDOS   SYS", "COMMAND COM"}, 3, {1, 2, 3}},
      {{"COMMAND COM", "IO      SYS", "MSDOS   SYS"}, 3, {0, 1, 2}},  // in any order
      {{"IO      SYS", "README  TXT"}, 1, {0}},
  };
  for (const Row& r : rows) {
    std::memset(s, 0, sizeof s);
    for (size_t i = 0; i < r.names.size(); ++i) std::memcpy(s + 32 * i, r.names[i].data(), 11);
    EXPECT_EQ(MarkSystemFiles(s), r.found);
    for (size_t i = 0; i < r.names.size(); ++i) {
      const bool marked = std::find(r.marked.begin(), r.marked.end(), int(i)) != r.marked.end();
      EXPECT_EQ(s[32 * i + 11], marked ? 0x07 : 0x00) << r.names[i];
    }
  }
}

// The bytes in DosBootPrograms.cpp are what nasm makes of boottools/boot/*.asm.
TEST(DosBootPrograms, MatchTheirSources) {
  if (std::system("command -v nasm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nasm not installed";
  auto assemble = [](const char* source) {
    const std::string out = ::testing::TempDir() + "dosboot_program.bin";
    const std::string cmd = std::string("nasm -I'" TESSEL_DOSBOOT_SOURCE_DIR "/' -f bin -o '") +
                            out + "' '" TESSEL_DOSBOOT_SOURCE_DIR "/" + source + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<uint8_t> built(1024, 0);
    if (std::FILE* f = std::fopen(out.c_str(), "rb")) {
      built.resize(std::fread(built.data(), 1, built.size(), f));
      std::fclose(f);
    }
    return built;
  };
  uint8_t sector[1024];
  std::memset(sector, 0xCC, sizeof sector);
  CopyMasterBootProgram(sector);
  std::vector<uint8_t> built = assemble("MasterBoot.asm");
  ASSERT_EQ(built.size(), kMasterBootProgramSize);
  EXPECT_EQ(std::memcmp(sector, built.data(), built.size()), 0);

  CopyFat16BootProgram(sector);
  built = assemble("Fat16Boot.asm");
  ASSERT_EQ(built.size(), 512u);
  EXPECT_EQ(std::memcmp(sector + 62, &built[62], 450), 0);

  CopyFat32BootProgram(sector, sector + 512);
  built = assemble("Fat32Boot.asm");
  ASSERT_EQ(built.size(), 1024u);
  EXPECT_EQ(std::memcmp(sector + 90, &built[90], 1024 - 90), 0);
}

// The writer over an emulated drive; the host copies through the FAT writer,
// as tesselctl does.
class FakeHost : public IDosBootHost {
 public:
  explicit FakeHost(CUSBDisk& d) : d_(d) {}
  bool ReadVolumeInfo(char, std::string* l, uint32_t* s) override {
    *l = label;
    *s = serial;
    return true;
  }
  bool CopyFileTo(const std::string& from, const std::string& to) override {
    copies.push_back(from + " -> " + to);
    if (!sources.count(from)) return false;
    if (!d_.FindDrive()) return false;
    const bool ok = WriteRootFile(d_, to.substr(3), sources[from], 0x5A5A1234);
    d_.CloseDevice();
    return ok;
  }
  uint32_t LocalFatTime() override { return 0x12345678; }
  void CloseDriveExplorerWindows() override { events.push_back("explorer"); }
  void WaitCursor(bool on) override { events.push_back(on ? "wait" : "normal"); }
  void ShowPlainMessage(const char* text) override { events.push_back(text); }

  std::string label;
  uint32_t serial = 0;
  std::map<std::string, std::vector<uint8_t>> sources;
  std::vector<std::string> copies, events;

 private:
  CUSBDisk& d_;
};

class DosBootOnEmulator : public ::testing::Test {
 protected:
  DosBootOnEmulator() : clockScope_(clock_) {
    static int n = 0;
    dir_ = (std::filesystem::current_path() / "emulated-drives" /
            ("dosboot-" + std::to_string(std::random_device()()) + "-" + std::to_string(n++)))
               .string();
    SetLockSerialStore(&lockStore_);
  }
  ~DosBootOnEmulator() override {
    disk_.reset();
    SetDeviceChannel(nullptr);
    channel_.reset();
    SetLockSerialStore(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  CUSBDisk& Create(uint64_t bytes) {
    disk_.reset();
    SetDeviceChannel(nullptr);
    channel_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    emu::CreateOptions o;
    o.sizeBytes = bytes;
    o.serial = "DOSBOOT-TEST-000000000001";
    std::string error;
    EXPECT_TRUE(emu::CEmuDrive::Create(dir_, o, &error)) << error;
    channel_ = OpenEmulatorChannel(dir_);
    SetDeviceChannel(channel_.get());
    disk_ = std::make_unique<CUSBDisk>();
    return *disk_;
  }
  std::vector<uint8_t> Read(uint32_t lba, uint32_t count = 1) {
    std::vector<uint8_t> s(512 * size_t{count});
    EXPECT_TRUE(disk_->FindDrive());
    EXPECT_TRUE(disk_->ReadSectors(s.data(), lba, count));
    disk_->CloseDevice();
    return s;
  }
  CVirtualClock clock_;

 private:
  CScopedClock clockScope_;
  CMemoryLockSerialStore lockStore_;
  std::string dir_;
  std::unique_ptr<IDeviceChannel> channel_;
  std::unique_ptr<CUSBDisk> disk_;
};

TEST_F(DosBootOnEmulator, BothLayoutsWithTheSystemFilesMarked) {
  for (bool fat16 : {true, false}) {
    SCOPED_TRACE(fat16 ? "FAT16" : "FAT32");
    CUSBDisk& d = Create(256ull << 20);
    ASSERT_TRUE(d.FindDrive());
    const uint32_t capacity = d.ReadCapacity();
    d.CloseDevice();
    FakeHost host(d);
    host.label = "A LONG LABEL TEXT";
    host.serial = 0xCAFEF00D;
    for (const char* name : {"IO.sys", "MSDOS.sys", "COMMAND.com"})
      host.sources[std::string("/dos\\") + name] = std::vector<uint8_t>(1500, uint8_t(name[0]));
    CDosBootWriter w(d, host);
    clock_.ClearSleeps();
    ASSERT_EQ(w.Run(fat16, "/dos"), Result::kDone);
    EXPECT_EQ(host.events, (std::vector<std::string>{"wait", "explorer", "normal"}));
    EXPECT_EQ(clock_.Sleeps(), (std::vector<uint32_t>{500, 500, 1000, 500}));

    Layout l;
    ASSERT_TRUE(PlanLayout(capacity - 63, fat16, &l));
    uint8_t mbr[512];
    BuildMasterBootRecord(capacity, fat16, mbr);
    EXPECT_EQ(Read(0), std::vector<uint8_t>(mbr, mbr + 512));
    const std::vector<uint8_t> boot = Read(63, l.reservedSectors);
    const std::vector<uint8_t> expected = BuildReservedArea(l, 0xCAFEF00D, "A LONG LABEL TEXT");
    if (fat16) {
      EXPECT_EQ(boot, expected);
    } else {  // the FSInfo counts moved with the copied files
      EXPECT_EQ(std::memcmp(boot.data(), expected.data(), 512), 0);
      EXPECT_EQ(Get32LE(&boot[512 + 488]), l.dataClusters - 1 - 3);
    }
    for (uint32_t fat : {l.firstFatLba, l.firstFatLba + l.fatSectors})
      EXPECT_EQ(Get32LE(Read(fat).data()), fat16 ? 0xFFFFFFF8u : 0x0FFFFFF8u);
    const std::vector<uint8_t> root = Read(l.rootLba);
    EXPECT_EQ(std::memcmp(root.data(), "A LONG LABE\x08", 12), 0);
    EXPECT_EQ(Get32LE(&root[22]), 0x12345678u);
    const char* names[] = {"IO      SYS", "MSDOS   SYS", "COMMAND COM"};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(std::memcmp(&root[32 * (i + 1)], names[i], 11), 0) << names[i];
      EXPECT_EQ(root[32 * (i + 1) + 11], 0x07) << names[i];
      EXPECT_EQ(Get32LE(&root[32 * (i + 1) + 28]), 1500u);
    }
  }
}

TEST_F(DosBootOnEmulator, RefusedLayoutWritesNothing) {
  CUSBDisk& d = Create(4ull << 30);  // FAT16 cannot hold 4 GiB
  ASSERT_TRUE(d.FindDrive());
  std::vector<uint8_t> marker(512, 0x5A);
  ASSERT_TRUE(d.WriteSectors(marker.data(), 0, 1));
  d.CloseDevice();
  FakeHost host(d);
  CDosBootWriter w(d, host);
  EXPECT_EQ(w.Run(true, "/dos"), Result::kFailed);
  EXPECT_EQ(Read(0), marker);
  EXPECT_TRUE(host.copies.empty());
}

TEST_F(DosBootOnEmulator, SystemFilesFromBothSourceForms) {
  CUSBDisk& d = Create(64ull << 20);
  FakeHost host(d);
  // "A:\" as the folder: "A:\\IO.sys" fails, "A:\IO.sys" is taken.
  for (const char* name : {"IO.sys", "MSDOS.sys", "COMMAND.com"})
    host.sources[std::string("A:\\") + name] = {1, 2, 3};
  CDosBootWriter w(d, host);
  ASSERT_EQ(w.Run(true, "A:\\"), Result::kDone);
  EXPECT_EQ(host.copies.size(), 6u);
  EXPECT_EQ(host.copies[0], "A:\\\\IO.sys -> G:\\IO.sys");
  EXPECT_EQ(host.copies[1], "A:\\IO.sys -> G:\\IO.sys");

  // MSDOS.sys in neither form: the run fails and COMMAND.com is not tried.
  host.sources.erase("A:\\MSDOS.sys");
  host.copies.clear();
  EXPECT_EQ(w.Run(true, "A:\\"), Result::kFailed);
  EXPECT_EQ(host.copies.size(), 4u);
}

}  // namespace
