// The files at an emulated drive's letter and the FAT file system on its
// zone: trees survive the round trip byte for byte with names, times and
// attributes, fsck.fat and mtools accept what we write, a secure private
// zone stores them enciphered, and a power loss in the middle of a flush
// loses nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "emulator/EmuTestHost.h"
#include "emulator/FatVolume.h"
#include "emulator/HostFiles.h"
#include "emulator/ZoneFiles.h"
#include "zone/FormatState.h"

namespace fs = std::filesystem;

namespace emu {
namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const fs::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
}

int Shell(const std::string& cmd) {
  return std::system(("{ " + cmd + "; } >/dev/null 2>&1").c_str());
}

// 20 folders of 10 files with long names that share their first letters
// (so short names collide), a few read-only, hidden and system files, times
// spread over decades, and optionally a file of 20 MiB.
void MakeTree(const fs::path& root, bool bigFile, int folders = 20, int files = 10) {
  std::mt19937 rng(7);
  for (int d = 0; d < folders; ++d) {
    const fs::path dir = root / ("Folder " + std::to_string(d) + " with a long name");
    fs::create_directories(dir);
    for (int f = 0; f < files; ++f) {
      const int k = d * files + f;
      const fs::path file = dir / ("Datei \xC3\xBC\xCE\xA9 " + std::to_string(k) + " lang.txt");
      std::string data(rng() % 5000, '\0');
      for (char& c : data) c = static_cast<char>(rng());
      WriteAll(file, data);
      SetHostModified(file.string(), 946684800 + int64_t(rng() % 900000000));
      uint8_t a = kFatArchive;
      if (k % 7 == 0) a |= kFatReadOnly;
      if (k % 5 == 0) a |= kFatHidden;
      if (k % 11 == 0) a |= kFatSystem;
      ASSERT_TRUE(SetHostAttributes(file.string(), false, a));
    }
  }
  WriteAll(root / "README", "short upper-case name, no long entry");
  if (bigFile) {
    std::string big(20 << 20, '\0');
    for (size_t i = 0; i < big.size(); i += 4) big[i] = static_cast<char>(rng());
    WriteAll(root / "big file.bin", big);
  }
}

// Every file and folder under `a` is under `b` with the same bytes and
// attributes, and times within FAT's two seconds; and nothing more.
void ExpectSameTree(const fs::path& a, const fs::path& b) {
  std::map<std::string, fs::path> left, right;
  for (auto& e : fs::recursive_directory_iterator(a))
    left[fs::relative(e.path(), a).string()] = e.path();
  for (auto& e : fs::recursive_directory_iterator(b))
    if (e.path().filename().string().rfind(".windows-", 0) != 0)
      right[fs::relative(e.path(), b).string()] = e.path();
  ASSERT_EQ(left.size(), right.size());
  for (const auto& [rel, p] : left) {
    ASSERT_TRUE(right.count(rel)) << rel << " is missing";
    const fs::path& q = right[rel];
    const bool dir = fs::is_directory(p);
    ASSERT_EQ(dir, fs::is_directory(q)) << rel;
    EXPECT_EQ(HostAttributes(p.string(), dir), HostAttributes(q.string(), dir)) << rel;
    if (dir) continue;
    EXPECT_LE(std::llabs(HostModified(p.string()) - HostModified(q.string())), 2) << rel;
    EXPECT_TRUE(ReadAll(p) == ReadAll(q)) << rel << " differs";
  }
}

// A sparse image file as a zone.
struct ImageDisk {
  explicit ImageDisk(const fs::path& path, uint32_t sectors) {
    { std::ofstream(path, std::ios::binary); }
    fs::resize_file(path, uint64_t(sectors) * 512);
    file.open(path, std::ios::in | std::ios::out | std::ios::binary);
    disk.sectors = sectors;
    disk.read = [this](uint32_t lba, uint32_t n, uint8_t* out) {
      file.seekg(std::streamoff(lba) * 512);
      return static_cast<bool>(file.read(reinterpret_cast<char*>(out), std::streamsize(n) * 512));
    };
    disk.write = [this](uint32_t lba, uint32_t n, const uint8_t* in) {
      file.seekp(std::streamoff(lba) * 512);
      return static_cast<bool>(
          file.write(reinterpret_cast<const char*>(in), std::streamsize(n) * 512).flush());
    };
  }
  // Formats the image as the zone formatter does; `f` gets its geometry.
  bool Format(const char* label, CFormatState* f) {
    if (!f->ComputeGeometry(disk.sectors, label)) return false;
    const std::vector<uint8_t> meta = f->BuildMetadataImage();
    return disk.write(0, static_cast<uint32_t>(meta.size() / 512), meta.data());
  }
  std::fstream file;
  FatDisk disk;
};

struct SizeCase {
  const char* name;
  uint32_t mib;
  int bits;
  bool bigFile;
};

class FatRoundTrip : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FatRoundTrip, TreeSurvivesAndCheckersAgree) {
  if (Shell("command -v fsck.fat && command -v mdir") != 0) GTEST_SKIP() << "no fsck.fat or mtools";
  const SizeCase& c = GetParam();
  CTempDir dir;
  const fs::path src = fs::path(dir.Str()) / "src", back = fs::path(dir.Str()) / "back";
  const fs::path image = fs::path(dir.Str()) / "zone.img";
  MakeTree(src, c.bigFile);
  const uint32_t sectors = c.mib << 11;
  ImageDisk img(image, sectors);
  CFormatState f;
  ASSERT_TRUE(img.Format("ROUNDTRIP", &f));

  std::string error;
  CFatVolume v;
  ASSERT_TRUE(v.Open(img.disk, &error)) << error;
  ASSERT_EQ(v.FatBits(), c.bits);
  ASSERT_TRUE(StoreHostTree(v, src.string(), &error)) << error;
  // Twice: a second flush over the first one's content must leave it whole.
  ASSERT_TRUE(StoreHostTree(v, src.string(), &error)) << error;

  const std::string checker = std::string(TESSEL_SOURCE_DIR) + "/tests/checkers/check-fat.sh";
  EXPECT_EQ(
      Shell(checker + " " + image.string() + " --label ROUNDTRIP --fat " + std::to_string(c.bits)),
      0)
      << "fsck.fat or mtools refuse the volume";
  const std::string mt =
      " -i " + image.string() + "@@" + std::to_string(uint64_t(f.hiddenSectors) * 512);
  std::string listing = dir.Str() + "/mdir.txt";
  ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 mdir -/ -b -a" + mt + " :: > " + listing).c_str()),
            0);
  std::istringstream lines(ReadAll(listing));
  int entries = 0;
  for (std::string line; std::getline(lines, line);) entries += !line.empty();
  EXPECT_EQ(entries, 20 + 200 + 1 + (c.bigFile ? 1 : 0)) << "mdir sees another tree";
  const std::string odd = "::/Folder 0 with a long name/Datei \xC3\xBC\xCE\xA9 0 lang.txt";
  std::string attrs = dir.Str() + "/mattrib.txt";
  ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 mattrib" + mt + " '" + odd + "' > " + attrs).c_str()),
            0);
  const std::string a = ReadAll(attrs);
  EXPECT_NE(a.find('R'), std::string::npos) << a;
  EXPECT_NE(a.find('H'), std::string::npos) << a;
  EXPECT_NE(a.find('S'), std::string::npos) << a;

  CFatVolume again;
  FatNode root;
  ASSERT_TRUE(again.Open(img.disk, &error)) << error;
  ASSERT_TRUE(again.ReadTree(&root, &error)) << error;
  ASSERT_TRUE(ExtractTree(again, root, back.string(), &error)) << error;
  ExpectSameTree(src, back);
}

const SizeCase kSizes[] = {
    {"Fat12", 6, 12, false},
    {"Fat16", 64, 16, true},
    {"Fat32", 2100, 32, true},
};
INSTANTIATE_TEST_SUITE_P(Sizes, FatRoundTrip, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<SizeCase>& p) {
                           return std::string(p.param.name);
                         });

TEST(FatVolume, RefusesWhatDoesNotFitOrIsNoName) {
  CTempDir dir;
  ImageDisk img(fs::path(dir.Str()) / "zone.img", 6 << 11);
  CFormatState f;
  ASSERT_TRUE(img.Format("SMALL", &f));
  CFatVolume v;
  std::string error;
  ASSERT_TRUE(v.Open(img.disk, &error)) << error;
  const fs::path src = fs::path(dir.Str()) / "src";
  fs::create_directories(src);
  WriteAll(src / "keep.txt", "kept");
  ASSERT_TRUE(StoreHostTree(v, src.string(), &error)) << error;

  struct Bad {
    const char* why;
    std::string name;
    size_t size;
  };
  const Bad cases[] = {
      {"too large", "big.bin", 7u << 20}, {"no FAT name", "a?b", 1}, {"ends in a dot", "name.", 1}};
  for (const Bad& b : cases) {
    const fs::path bad = src / b.name;
    WriteAll(bad, std::string(b.size, 'x'));
    EXPECT_FALSE(StoreHostTree(v, src.string(), &error)) << b.why;
    fs::remove(bad);
    // Nothing was written: the volume still holds what it held.
    FatNode root;
    CFatVolume again;
    ASSERT_TRUE(again.Open(img.disk, &error) && again.ReadTree(&root, &error)) << error;
    ASSERT_EQ(root.children.size(), 1u) << b.why;
    EXPECT_EQ(root.children[0].name, "keep.txt");
  }
}

// Short names as Windows gives them: a name that is a short name but for its
// case keeps that name (DOS and boot programs look for "IO      SYS"); only a
// name that does not fit gets a numeric tail. The case survives as the long
// name.
TEST(FatVolume, ShortNamesOfNamesThatFitButForTheirCase) {
  CTempDir dir;
  ImageDisk img(fs::path(dir.Str()) / "zone.img", 6 << 11);
  CFormatState f;
  ASSERT_TRUE(img.Format("NAMES", &f));
  const struct {
    const char* name;
    const char* shortName;
  } cases[] = {{"IO.sys", "IO      SYS"},        {"COMMAND.com", "COMMAND COM"},
               {"readme.txt", "README  TXT"},    {"MSDOS.SYS", "MSDOS   SYS"},
               {"Long name.txt", "LONGNA~1TXT"}, {"program.data", "PROGRA~1DAT"}};
  const fs::path src = fs::path(dir.Str()) / "src";
  fs::create_directories(src);
  for (const auto& c : cases) WriteAll(src / c.name, c.name);
  CFatVolume v;
  std::string error;
  ASSERT_TRUE(v.Open(img.disk, &error)) << error;
  ASSERT_TRUE(StoreHostTree(v, src.string(), &error)) << error;

  std::vector<uint8_t> sectors(std::size_t(f.DataStartSector()) * 512);
  ASSERT_TRUE(img.disk.read(0, f.DataStartSector(), sectors.data()));
  const std::string area(sectors.begin(), sectors.end());
  FatNode root;
  CFatVolume again;
  ASSERT_TRUE(again.Open(img.disk, &error) && again.ReadTree(&root, &error)) << error;
  std::set<std::string> names;
  for (const FatNode& n : root.children) names.insert(n.name);
  for (const auto& c : cases) {
    EXPECT_NE(area.find(c.shortName), std::string::npos) << c.name;
    EXPECT_TRUE(names.count(c.name)) << c.name;
  }
}

// --- the letter's folder and the zone, through the drive ----------------------

class LetterFiles : public ::testing::Test {
 protected:
  void Make(CreateOptions o) {
    o.format = true;
    std::string error;
    ASSERT_TRUE(CEmuDrive::Create(dir_.Str(), o, &error)) << error;
    drive_ = std::make_unique<CEmuDrive>(dir_.Str());
    host_ = std::make_unique<CHost>(*drive_);
  }
  fs::path View() const { return UnitViewFolder(dir_.Str(), 0); }
  std::string Export(bool privateZone) {
    std::string error;
    const std::string image = dir_.Str() + "/export.img";
    EXPECT_TRUE(drive_->ExportZone(0, privateZone, image, &error, true)) << error;
    return image;
  }
  // A file of the exported zone, read by mtools.
  std::string Mtype(const std::string& image, const std::string& path) {
    const std::string out = dir_.Str() + "/mtype.txt";
    if (std::system(("MTOOLS_SKIP_CHECK=1 mtype -i " + image + " '::" + path + "' > " + out +
                     " 2>/dev/null")
                        .c_str()) != 0)
      return "<missing>";
    return ReadAll(out);
  }

  CTempDir dir_;
  std::unique_ptr<CEmuDrive> drive_;
  std::unique_ptr<CHost> host_;
};

TEST_F(LetterFiles, LockUnlockAndPlugKeepFolderAndZoneInStep) {
  CreateOptions o = Options(Family::B);
  o.sizeBytes = 16 << 20;
  Make(o);
  std::string error;
  WriteAll(View() / "written at the letter.txt", "one");
  // A volume lock is a flush point.
  ASSERT_TRUE(drive_->LockVolume(0, 42));
  EXPECT_EQ(Mtype(Export(false), "/written at the letter.txt"), "one");
  // Sector-level change while locked: the zone gets a new content...
  ASSERT_TRUE(drive_->WithController(
      [&](CEmuController& c, EmuState& s) {
        CFatVolume v;
        const fs::path other = fs::path(dir_.Str()) / "other";
        fs::create_directories(other);
        WriteAll(other / "from sectors.txt", "two");
        ASSERT_TRUE(v.Open(ZoneDisk(c, s, 0, false), &error) &&
                    StoreHostTree(v, other.string(), &error))
            << error;
      },
      &error));
  EXPECT_TRUE(fs::exists(View() / "written at the letter.txt")) << "no refresh while locked";
  // ...which shows at the letter after the unlock.
  ASSERT_TRUE(drive_->UnlockVolume(0, 42));
  EXPECT_FALSE(fs::exists(View() / "written at the letter.txt"));
  EXPECT_EQ(ReadAll(View() / "from sectors.txt"), "two");
  // Unplug takes the letter's files away, plug brings them back.
  WriteAll(View() / "before unplug.txt", "three");
  ASSERT_TRUE(drive_->Unplug(&error));
  EXPECT_FALSE(fs::exists(View()));
  ASSERT_TRUE(drive_->Plug(&error));
  EXPECT_EQ(ReadAll(View() / "before unplug.txt"), "three");
  EXPECT_EQ(ReadAll(View() / ".windows-label"), "TESSEL\n") << "Wine's label for the letter";
  EXPECT_EQ(Shell("fsck.fat -n " + Export(false)), 0);
}

TEST_F(LetterFiles, SecurePrivateZoneStoresFilesEnciphered) {
  CreateOptions o = Options(Family::B);
  o.secure = true;
  o.sizeBytes = 16 << 20;
  o.privateBytes = 4 << 20;
  Make(o);
  std::string error;
  uint8_t keyA[16], keyB[16];
  for (int i = 0; i < 16; ++i) keyA[i] = uint8_t(3 * i + 1), keyB[i] = uint8_t(5 * i + 2);
  host_->SetKeys(keyA, keyB);
  ASSERT_TRUE(drive_->WithController(
      [&](CEmuController& c, EmuState& s) {
        CFormatState f;
        ASSERT_TRUE(f.ComputeGeometry(s.units[0].privateSize, "PRIVATE"));
        const std::vector<uint8_t> meta = f.BuildMetadataImage();
        ASSERT_TRUE(c.WriteZone(0, true, 0, uint32_t(meta.size() / 512), meta.data()));
      },
      &error));
  ASSERT_EQ(host_->SwitchZone().status, kStatusGood);
  ASSERT_TRUE(fs::is_directory(View())) << "the formatted private zone shows at the letter";
  const std::string secret = "TOP-SECRET-PLAINTEXT-0123456789";
  WriteAll(View() / "secret.txt", secret);
  ASSERT_TRUE(drive_->LockVolume(0, 7));  // flush
  EXPECT_EQ(Mtype(Export(true), "/secret.txt"), secret) << "readable under the keys";
  EXPECT_EQ(ReadAll(fs::path(dir_.Str()) / "flash.img").find(secret), std::string::npos)
      << "the plaintext is on the flash";
  ASSERT_TRUE(drive_->UnlockVolume(0, 7));
  // Power cycle: keys cleared, the private zone is cipher garbage: no folder.
  ASSERT_TRUE(drive_->Unplug(&error));
  ASSERT_TRUE(drive_->Plug(&error));
  ASSERT_EQ(host_->SwitchZone().status, kStatusGood);
  EXPECT_FALSE(fs::exists(View())) << "an undecipherable zone is no readable volume";
  host_->SetKeys(keyA, keyB);  // the login
  EXPECT_EQ(ReadAll(View() / "secret.txt"), secret);
}

TEST_F(LetterFiles, PowerLossDuringAFlushLosesNothing) {
  CreateOptions o = Options(Family::B);
  o.sizeBytes = 16 << 20;
  Make(o);
  std::string error;
  const fs::path tree = fs::path(dir_.Str()) / "tree";
  MakeTree(tree, false, 4, 5);
  int run = 0;
  for (const char* rule :
       {"vanish op=2A after=0", "vanish op=2A after=2", "vanish op=2A after=5",
        "vanish op=2A after=20", "torn op=2A sectors=1", "torn op=2A after=3 sectors=2"}) {
    SCOPED_TRACE(rule);
    ++run;
    fs::remove_all(View());
    ASSERT_TRUE(drive_->Unplug(&error) && drive_->Plug(&error)) << error;
    for (auto& e : fs::directory_iterator(View()))
      if (e.path().filename().string().rfind(".windows-", 0) != 0)
        RemoveHostTree(e.path().string());
    fs::create_directories(View() / ("run " + std::to_string(run)));
    for (auto& e : fs::directory_iterator(tree)) {
      std::error_code ec;
      fs::copy(e.path(), View() / ("run " + std::to_string(run)) / e.path().filename(),
               fs::copy_options::recursive, ec);
    }
    // copy keeps no times or attributes: the reference is the folder itself
    const fs::path expected = fs::path(dir_.Str()) / "expected";
    RemoveHostTree(expected.string());
    fs::copy(View(), expected, fs::copy_options::recursive);
    fs::remove(expected / ".windows-label");
    fs::remove(expected / ".windows-serial");
    FaultRule r;
    ASSERT_TRUE(CFaultSet::ParseRule(rule, &r, &error)) << error;
    ASSERT_TRUE(drive_->AddFault(r, &error));
    ASSERT_FALSE(drive_->LockVolume(0, 9)) << "the power goes during the flush";
    ASSERT_TRUE(drive_->ClearFaults(&error));
    EmuState s;
    ASSERT_TRUE(drive_->Snapshot(&s, &error));
    ASSERT_FALSE(s.plugged);
    EXPECT_FALSE(fs::exists(View())) << "no letter without the drive";
    ASSERT_TRUE(drive_->Plug(&error));
    ExpectSameTree(expected, View());
    EXPECT_EQ(Shell("fsck.fat -n " + Export(false)), 0);
  }
}

}  // namespace
}  // namespace emu
