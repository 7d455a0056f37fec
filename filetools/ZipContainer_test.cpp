#include "filetools/ZipContainer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "base/Bytes.h"

namespace fs = std::filesystem;
using zipfile::ZipStatus;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zip_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "out");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes `data` as `name` and packs it into `name`.~sk.
  fs::path Pack(const std::string& name, const std::string& data, const std::string& password,
                const std::string& hint) {
    WriteAll(dir_ / name, data);
    fs::path archive = dir_ / (name + ".~sk");
    zipfile::ZipResult r = zipfile::WriteContainer({dir_ / name, archive, name, password, hint});
    EXPECT_TRUE(r) << r.message;
    return archive;
  }

  fs::path dir_;
};

TEST_F(ZipTest, RoundTripsKeepBytesNameAndHint) {
  struct Case {
    std::string name, data, password, hint;
  } cases[] = {
      {"notes.txt", std::string(100000, 'a') + "tail", "p", "a hint with spaces"},
      {"README", "", "pass word", ""},
      {"r\xC3\xA9sum\xC3\xA9.bin", RandomBytes(300000, 7), "\xD0\xBF\xD0\xB0\xD1\x80",
       "\xE3\x83\x92\xE3\x83\xB3\xE3\x83\x88"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path archive = Pack(c.name, c.data, c.password, c.hint);
    zipfile::ZipReader reader;
    ASSERT_TRUE(reader.Open(archive));
    EXPECT_EQ(reader.MemberCount(), 1u);
    EXPECT_EQ(reader.Comment(), c.hint);
    EXPECT_EQ(reader.MemberFileName(), c.name);
    EXPECT_TRUE(reader.Member().Aes());
    EXPECT_EQ(reader.Member().aesStrength, 3);
    std::string password = c.password;
    zipfile::ZipResult r = reader.Extract(dir_ / "out", password, nullptr);
    ASSERT_TRUE(r) << r.message;
    EXPECT_EQ(ReadAll(dir_ / "out" / fs::path(std::u8string(c.name.begin(), c.name.end()))),
              c.data);
    EXPECT_EQ(Listing(dir_ / "out").size(), 1u);  // no work file left behind
    fs::remove_all(dir_ / "out");
    fs::create_directory(dir_ / "out");
  }
}

TEST_F(ZipTest, WriterRefusesAnEmptyPasswordAndAFolderName) {
  WriteAll(dir_ / "a.txt", "x");
  EXPECT_EQ(zipfile::WriteContainer({dir_ / "a.txt", dir_ / "a.zip", "a.txt", "", ""}).status,
            ZipStatus::WrongPassword);
  EXPECT_EQ(zipfile::WriteContainer({dir_ / "a.txt", dir_ / "a.zip", "x/a.txt", "p", ""}).status,
            ZipStatus::Refused);
  EXPECT_FALSE(fs::exists(dir_ / "a.zip"));
}

// The prompt is asked when the password is missing or wrong, with the
// member's name, until it gives the right one or gives up.
TEST_F(ZipTest, PasswordPromptRetriesAndGivesUp) {
  fs::path archive = Pack("secret.txt", "payload", "right", "the hint");
  struct Case {
    std::string first;
    std::vector<std::string> answers;  // "" = cancel
    ZipStatus expected;
    size_t asked;
  } cases[] = {
      {"right", {}, ZipStatus::Ok, 0},
      {"", {"right"}, ZipStatus::Ok, 1},
      {"wrong", {"worse", "right"}, ZipStatus::Ok, 2},
      {"wrong", {""}, ZipStatus::Abandoned, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " then " + std::to_string(c.answers.size()) + " answers");
    zipfile::ZipReader reader;
    ASSERT_TRUE(reader.Open(archive));
    size_t asked = 0;
    auto prompt = [&](const std::string& member, std::string& next) {
      EXPECT_EQ(member, "secret.txt");
      if (asked >= c.answers.size() || c.answers[asked].empty()) return ++asked, false;
      next = c.answers[asked++];
      return true;
    };
    std::string password = c.first;
    fs::remove_all(dir_ / "out");
    fs::create_directory(dir_ / "out");
    EXPECT_EQ(reader.Extract(dir_ / "out", password, prompt).status, c.expected);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(Listing(dir_ / "out").size(), c.expected == ZipStatus::Ok ? 1u : 0u);
  }
  zipfile::ZipReader reader;
  ASSERT_TRUE(reader.Open(archive));
  std::string wrong = "wrong";
  EXPECT_EQ(reader.Extract(dir_ / "out", wrong, nullptr).status, ZipStatus::WrongPassword);
}

TEST_F(ZipTest, ExistingTargetIsReplacedOnlyWhenAsked) {
  fs::path archive = Pack("doc.txt", "new", "p", "");
  WriteAll(dir_ / "out" / "doc.txt", "old");
  zipfile::ZipReader reader;
  ASSERT_TRUE(reader.Open(archive));
  std::string password = "p";
  EXPECT_EQ(reader.Extract(dir_ / "out", password, nullptr).status, ZipStatus::Exists);
  EXPECT_EQ(ReadAll(dir_ / "out" / "doc.txt"), "old");
  zipfile::ExtractOptions replace;
  replace.replace = true;
  EXPECT_TRUE(reader.Extract(dir_ / "out", password, nullptr, replace));
  EXPECT_EQ(ReadAll(dir_ / "out" / "doc.txt"), "new");
}

// ------------------------------------------------------- hostile archives

struct RawMember {
  std::string name;
  std::string data;     // as stored
  uint16_t method = 0;  // 0 stored, 8 deflate
  uint32_t size = 0;    // declared uncompressed size
  uint32_t crc = 0;
  int64_t localSizeDelta = 0;  // the local header lies about the packed size
};

std::string Deflate(const std::string& plain) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, plain.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

RawMember Stored(const std::string& name, const std::string& data) {
  return {name, data, 0, static_cast<uint32_t>(data.size()),
          static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                      static_cast<uInt>(data.size())))};
}

// A plain zip of unencrypted members, laid out by hand so each field can lie.
std::string BuildZip(const std::vector<RawMember>& members) {
  std::string zip, central;
  auto put16 = [](std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF), s += static_cast<char>(v >> 8);
  };
  auto put32 = [&](std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF), put16(s, static_cast<uint16_t>(v >> 16));
  };
  for (const RawMember& m : members) {
    const uint32_t offset = static_cast<uint32_t>(zip.size());
    put32(zip, 0x04034b50);
    put16(zip, 20), put16(zip, 0), put16(zip, m.method), put16(zip, 0), put16(zip, 0x21);
    put32(zip, m.crc), put32(zip, static_cast<uint32_t>(m.data.size() + m.localSizeDelta)),
        put32(zip, m.size);
    put16(zip, static_cast<uint16_t>(m.name.size())), put16(zip, 0);
    zip += m.name + m.data;
    put32(central, 0x02014b50);
    put16(central, 20), put16(central, 20), put16(central, 0), put16(central, m.method);
    put16(central, 0), put16(central, 0x21);
    put32(central, m.crc), put32(central, static_cast<uint32_t>(m.data.size())),
        put32(central, m.size);
    put16(central, static_cast<uint16_t>(m.name.size())), put16(central, 0), put16(central, 0);
    put16(central, 0), put16(central, 0), put32(central, 0), put32(central, offset);
    central += m.name;
  }
  const uint32_t centralOffset = static_cast<uint32_t>(zip.size());
  zip += central;
  put32(zip, 0x06054b50), put16(zip, 0), put16(zip, 0);
  put16(zip, static_cast<uint16_t>(members.size())),
      put16(zip, static_cast<uint16_t>(members.size()));
  put32(zip, static_cast<uint32_t>(central.size())), put32(zip, centralOffset), put16(zip, 0);
  return zip;
}

TEST_F(ZipTest, HostileArchivesAreRefusedAndLeaveTheFolderAsItWas) {
  const std::string bomb = Deflate(std::string(20 << 20, '\0'));
  RawMember lyingSize = Stored("lie.txt", "0123456789");
  lyingSize.localSizeDelta = 5;
  RawMember bombMember{"bomb.bin", bomb, 8, 1000, 0};
  RawMember bigDeclared = Stored("big.bin", "abc");
  bigDeclared.size = 2 << 20;  // the folder below has 1 MiB free
  bigDeclared.method = 8;
  bigDeclared.data = Deflate("abc");
  std::string truncated = BuildZip({Stored("t.txt", std::string(5000, 't'))});
  truncated.erase(100, 3000);
  std::string zip64 = BuildZip({Stored("z.txt", "z")});
  bytes::Put32LE(reinterpret_cast<uint8_t*>(zip64.data() + zip64.size() - 22 - 1 - 46 + 20),
                 0xFFFFFFFFu);

  struct Case {
    const char* what;
    std::string zip;
    ZipStatus expected;
  } cases[] = {
      {"parent folder", BuildZip({Stored("..\\evil.txt", "x")}), ZipStatus::Refused},
      {"parent folder, slash", BuildZip({Stored("../evil.txt", "x")}), ZipStatus::Refused},
      {"drive letter", BuildZip({Stored("C:\\x", "x")}), ZipStatus::Refused},
      {"absolute path", BuildZip({Stored("/etc/x", "x")}), ZipStatus::Refused},
      {"folder part", BuildZip({Stored("a\\b.txt", "x")}), ZipStatus::Refused},
      {"just dots", BuildZip({Stored("..", "x")}), ZipStatus::Refused},
      {"two members", BuildZip({Stored("a.txt", "a"), Stored("b.txt", "b")}), ZipStatus::Refused},
      {"no members", BuildZip({}), ZipStatus::Refused},
      {"cut in the middle", truncated, ZipStatus::Corrupt},
      {"cut short", BuildZip({Stored("t.txt", "abc")}).substr(0, 60), ZipStatus::NotZip},
      {"sizes that lie", BuildZip({lyingSize}), ZipStatus::Corrupt},
      {"deflate bomb", BuildZip({bombMember}), ZipStatus::Corrupt},
      {"past the free space", BuildZip({bigDeclared}), ZipStatus::NoSpace},
      {"zip64 sizes", zip64, ZipStatus::TooLarge},
      {"not a zip", "just some text, no archive", ZipStatus::NotZip},
  };
  WriteAll(dir_ / "out" / "keep.txt", "untouched");
  zipfile::ExtractOptions options;
  options.freeSpace = [](const fs::path&) -> uint64_t { return 1 << 20; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zipfile::ZipReader reader;
    zipfile::ZipResult r = reader.OpenBytes(c.zip);
    std::string password;
    if (r) r = reader.Extract(dir_ / "out", password, nullptr, options);
    EXPECT_EQ(r.status, c.expected) << r.message;
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(Listing(dir_ / "out"), std::set<std::string>{"keep.txt"});
    EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
  }
  EXPECT_EQ(ReadAll(dir_ / "out" / "keep.txt"), "untouched");
}

TEST_F(ZipTest, AlteredContainerFailsItsCheck) {
  fs::path archive = Pack("data.bin", RandomBytes(5000, 3), "p", "");
  std::string bytes = ReadAll(archive);
  bytes[30 + 8 + 11 + 18 + 100] ^= 1;  // inside the encrypted data
  zipfile::ZipReader reader;
  ASSERT_TRUE(reader.OpenBytes(bytes));
  std::string password = "p";
  EXPECT_EQ(reader.Test(password, nullptr).status, ZipStatus::Corrupt);
}

}  // namespace
