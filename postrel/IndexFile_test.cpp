#include "postrel/IndexFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>

#include "base/Bytes.h"
#include "postrel/MailFiles.h"
#include "postrel/PostrelGlobals.h"
#include "postrel/PostrelTestHost.h"

namespace {

std::string Times(double pc, double usb) {
  uint8_t b[16];
  bytes::Put64LE(b, std::bit_cast<uint64_t>(pc));
  bytes::Put64LE(b + 8, std::bit_cast<uint64_t>(usb));
  return std::string(reinterpret_cast<char*>(b), 16);
}

std::string Record(const std::string& pc, const std::string& usb, double pcTime, double usbTime) {
  return pc + std::string(1, '\0') + usb + std::string(1, '\0') + Times(pcTime, usbTime);
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(IndexList, LaterRecordShadowsEarlierOneButBothStay) {
  CIndexList list;
  IndexRecord* first = list.Add("pc1", "usb", 1.0, 2.0);
  IndexRecord* second = list.Add("pc2", "usb", 3.0, 4.0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(list.Lookup("usb"), second);
  EXPECT_EQ(list.Records().size(), 2u);
  EXPECT_EQ(list.Lookup("other"), nullptr);
  list.Clear();
  EXPECT_EQ(list.Lookup("usb"), nullptr);
  EXPECT_TRUE(list.Records().empty());
}

TEST(IndexList, RefusesMissingIdentifiers) {
  CIndexList list;
  EXPECT_EQ(list.Add(nullptr, "u", 0, 0), nullptr);
  EXPECT_EQ(list.Add("", "u", 0, 0), nullptr);
  EXPECT_EQ(list.Add("p", nullptr, 0, 0), nullptr);
  EXPECT_EQ(list.Add("p", "", 0, 0), nullptr);
  EXPECT_TRUE(list.Records().empty());
}

TEST(IndexParse, HeaderRules) {
  const std::string good = IndexFileHeader(kIndexVersion);
  std::string otherMarker = good;
  otherMarker[7] ^= 1;
  std::string otherMagic = good;
  otherMagic[0] = 'X';
  std::string otherVersion = IndexFileHeader(7);
  struct Case {
    const char* what;
    std::string image;
    bool accepted;
  } cases[] = {
      {"exactly the header", good, true},
      {"header one byte short", good.substr(0, 10), false},
      {"empty file", "", false},
      {"not UPI", otherMagic, false},
      {"another marker", otherMarker, false},
      {"another version is kept, not refused", otherVersion, true},
  };
  for (const Case& c : cases) {
    CIndexList list;
    list.Add("stale", "stale", 0, 0);
    uint32_t version = 0;
    EXPECT_EQ(ParseIndexFile(Bytes(c.image), list, &version), c.accepted) << c.what;
    EXPECT_TRUE(list.Records().empty()) << c.what;
  }
  uint32_t version = 0;
  CIndexList list;
  ParseIndexFile(Bytes(otherVersion), list, &version);
  EXPECT_EQ(version, 7u);
}

TEST(IndexParse, DamageEndsTheRecordsAndKeepsWhatCameBefore) {
  const std::string header = IndexFileHeader(kIndexVersion);
  const std::string r1 = Record("p1", "u1", 1.5, 2.5);
  struct Case {
    const char* what;
    std::string tail;
    size_t records;
  } cases[] = {
      {"two whole records", r1 + Record("p2", "u2", 3, 4), 2},
      {"second id without its NUL", r1 + std::string("p2\0u2", 5), 1},
      {"first id without its NUL", r1 + "p2", 1},
      {"times cut short", r1 + Record("p2", "u2", 3, 4).substr(0, 6 + 15), 1},
      {"empty PC id stops reading", r1 + Record("", "u2", 3, 4) + Record("p3", "u3", 5, 6), 1},
      {"empty drive id stops reading", r1 + Record("p2", "", 3, 4) + Record("p3", "u3", 5, 6), 1},
  };
  for (const Case& c : cases) {
    CIndexList list;
    EXPECT_TRUE(ParseIndexFile(Bytes(header + c.tail), list, nullptr)) << c.what;
    ASSERT_EQ(list.Records().size(), c.records) << c.what;
    const IndexRecord* r = list.Lookup("u1");
    ASSERT_NE(r, nullptr) << c.what;
    EXPECT_EQ(r->strPcEntryID, "p1");
    EXPECT_EQ(r->dtPcModified, 1.5);
    EXPECT_EQ(r->dtUsbModified, 2.5);
  }
}

class IndexFileOnDrive : public ::testing::Test {
 protected:
  IndexFileOnDrive() : host_(std::filesystem::path(::testing::TempDir()) / "postrel-index") {
    std::filesystem::remove_all(host_.Root());
    std::filesystem::create_directories(host_.Root());
    g_strDataFolder = "X:\\Outlook Data\\";
    MakeDirectories(GetAccountFolder(nullptr));
  }
  std::string UpiFile() { return host_.FilePath(GetUpiPath(nullptr)); }
  CPostrelTestHost host_;
};

TEST_F(IndexFileOnDrive, WrittenRecordsReadBackInOrderWithShadowing) {
  CIndexList list;
  list.Add("pcA", "usb1", 1.25, 2.5);
  list.Add("pcB", "usb2", 3.0, 4.0);
  list.Add("pcC", "usb1", 5.0, 6.0);
  CIndexFile file;
  ASSERT_EQ(file.WriteIndexFile(list), 1);

  std::ifstream in(UpiFile(), std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(image.substr(0, 11), std::string("UPI\0\0\1\0\xDE\x95\xAB\x12", 11));
  EXPECT_EQ(image.size(), 11u + 3 * (4 + 5 + 16));  // "pcA\0" "usb1\0" two doubles

  CIndexList back;
  ASSERT_EQ(file.ReadIndexFile(back, nullptr), 1);
  ASSERT_EQ(back.Records().size(), 3u);
  EXPECT_EQ(back.Records()[0]->strPcEntryID, "pcA");
  EXPECT_EQ(back.Records()[2]->strPcEntryID, "pcC");
  EXPECT_EQ(back.Lookup("usb1")->strPcEntryID, "pcC");
  EXPECT_EQ(back.Lookup("usb2")->dtUsbModified, 4.0);
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(IndexFileOnDrive, NullIdentifierIsWrittenAsEmptyAndEndsReading) {
  CIndexFile file;
  ASSERT_EQ(file.Create(true), 1);
  EXPECT_EQ(file.WriteRecord("p1", "u1", 1, 2), 1);
  EXPECT_EQ(file.WriteRecord(nullptr, "u2", 3, 4), 1);
  EXPECT_EQ(file.WriteRecord("p3", "u3", 5, 6), 1);
  ASSERT_EQ(file.Close(), 1);
  CIndexList list;
  EXPECT_EQ(file.ReadIndexFile(list, nullptr), 1);
  EXPECT_EQ(list.Records().size(), 1u);
}

TEST_F(IndexFileOnDrive, UnreadableOrBadFileFailsWithItsMessage) {
  CIndexList list;
  CIndexFile file;
  EXPECT_EQ(file.ReadIndexFile(list, nullptr), 0);  // not there
  std::ofstream(UpiFile(), std::ios::binary) << std::string("UPI\0\0\1\0\xDE\x95\xAB", 10);
  EXPECT_EQ(file.ReadIndexFile(list, nullptr), 0);  // one byte short
  EXPECT_EQ(host_.messages, std::vector<std::string>(2, "Open Personal Folder Index file failed."));
}

TEST_F(IndexFileOnDrive, CreateFailureIsReportedOnlyWhenAsked) {
  std::filesystem::create_directories(UpiFile());  // a folder where the file should be
  CIndexFile file;
  EXPECT_EQ(file.Create(false), 0);
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_EQ(file.Create(true), 0);
  EXPECT_EQ(host_.messages, std::vector<std::string>{"Create Personal Folder Index file failed."});
  EXPECT_EQ(file.WriteRecord("p", "u", 0, 0), 0);
  CIndexList list;
  list.Add("p", "u", 0, 0);
  EXPECT_EQ(file.WriteIndexFile(list), 0);
  EXPECT_EQ(host_.messages.size(), 1u);
}

#ifdef __linux__
// A device that takes no bytes: a record too big for the stream's buffer
// fails at once and leaves the buffer empty, so fclose itself succeeds.
TEST_F(IndexFileOnDrive, FailedWriteIsReportedWhenClosing) {
  std::filesystem::create_symlink("/dev/full", UpiFile());
  CIndexFile file;
  ASSERT_EQ(file.Create(true), 1);
  EXPECT_EQ(file.WriteRecord(std::string(64 * 1024, 'p').c_str(), "u", 1, 2), 0);
  EXPECT_EQ(file.Close(), 0);
}
#endif

}  // namespace
