#include "filetools/SyncPlan.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "filetools/SyncFileSystem_posix.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kBase = 130000000000000000;  // some day in 2012, in file time

// One side of a scenario: relative path -> (content, last write in seconds
// after kBase); a path ending in "/" is a folder.
using Tree = std::map<std::string, std::pair<std::string, int>>;

class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("sync_test_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "pc");
    fs::create_directories(root_ / "usb");
    pc_ = (root_ / "pc").string() + "/";
    usb_ = (root_ / "usb").string() + "/";
  }
  void TearDown() override {
    fs::permissions(root_, fs::perms::all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  static void Make(const std::string& base, const Tree& tree) {
    for (const auto& [path, entry] : tree) {
      if (path.back() == '/') {
        fs::create_directories(base + path);
        continue;
      }
      std::ofstream(base + path, std::ios::binary) << entry.first;
      SetTime(base + path, entry.second);
    }
  }
  static void SetTime(const std::string& path, int seconds) {
    const int64_t t = kBase + int64_t{seconds} * kFileTimeSecond - 11644473600LL * kFileTimeSecond;
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = t / kFileTimeSecond;
    times[0].tv_nsec = times[1].tv_nsec = (t % kFileTimeSecond) * 100;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // "pc-relative marker usb-relative" per item, in list order.
  std::vector<std::string> Plan(bool coarse = false) {
    SyncPlan plan(fs_, coarse);
    plan.Build(pc_, usb_);
    std::vector<std::string> rows;
    for (const SyncItem& i : plan.Items())
      rows.push_back(i.pcPath.substr(pc_.size()) + " " + SyncMarker(i.direction) + " " +
                     i.drivePath.substr(usb_.size()));
    return rows;
  }
  std::vector<std::string> SortedPlan(bool coarse = false) {
    std::vector<std::string> rows = Plan(coarse);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  SyncFailure Sync(bool coarse = false) {
    SyncPlan plan(fs_, coarse);
    plan.Build(pc_, usb_);
    return RunSyncCopy(fs_, plan.Items(), nullptr);
  }

  CPosixSyncFileSystem fs_;
  fs::path root_;
  std::string pc_, usb_;
};

TEST_F(SyncTest, ScenariosListTheWayEachItemGoesAndCopyIt) {
  struct Case {
    const char* what;
    Tree pc, usb;
    std::vector<std::string> rows;             // the plan (one entry: one item)
    std::map<std::string, std::string> after;  // "pc/x" or "usb/x" -> content after the copy
  } cases[] = {
      {"equal times are left alone",
       {{"a.txt", {"pc", 10}}},
       {{"a.txt", {"usb", 10}}},
       {"a.txt = a.txt"},
       {{"pc/a.txt", "pc"}, {"usb/a.txt", "usb"}}},
      {"the newer PC file wins",
       {{"a.txt", {"new", 20}}},
       {{"a.txt", {"old", 10}}},
       {"a.txt => a.txt"},
       {{"usb/a.txt", "new"}}},
      {"the newer drive file wins",
       {{"a.txt", {"old", 10}}},
       {{"a.txt", {"new", 20}}},
       {"a.txt <= a.txt"},
       {{"pc/a.txt", "new"}}},
      {"drive-only items come after every PC item",
       {{"d/", {}}, {"d/p.txt", {"p", 1}}, {"z.txt", {"z", 1}}},
       {{"d/", {}}, {"d/u.txt", {"u", 1}}, {"only/", {}}, {"only/o.txt", {"o", 1}}},
       {},
       {{"pc/d/u.txt", "u"}, {"pc/only/o.txt", "o"}, {"usb/d/p.txt", "p"}, {"usb/z.txt", "z"}}},
      {"a deleted file comes back",
       {},
       {{"gone.txt", {"kept", 5}}},
       {"gone.txt <= gone.txt"},
       {{"pc/gone.txt", "kept"}}},
      {"names that differ in case are one item",
       {{"Read Me.TXT", {"pc", 20}}},
       {{"read me.txt", {"usb", 10}}},
       {"Read Me.TXT => Read Me.TXT"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Make(pc_, c.pc);
    Make(usb_, c.usb);
    std::vector<std::string> rows = SortedPlan();
    if (!c.rows.empty()) {
      EXPECT_EQ(rows, c.rows);
    }
    EXPECT_EQ(Sync().error, 0u);
    for (const auto& [path, content] : c.after) {
      EXPECT_EQ(Read(root_.string() + "/" + path), content) << path;
    }
  }
}

TEST_F(SyncTest, PcTreeComesFirstFoldersBeforeTheirContents) {
  Make(pc_, {{"d/", {}}, {"d/p.txt", {"p", 1}}});
  Make(usb_, {{"d/", {}}, {"d/u.txt", {"u", 1}}, {"x.txt", {"x", 1}}});
  std::vector<std::string> rows = Plan();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "d/ => d/");
  EXPECT_EQ(rows[1], "d/p.txt => d/p.txt");
  // The drive-only items, in the drive's own order, all marked "<=".
  std::sort(rows.begin() + 2, rows.end());
  EXPECT_EQ(rows[2], "d/u.txt <= d/u.txt");
  EXPECT_EQ(rows[3], "x.txt <= x.txt");
}

TEST_F(SyncTest, ReadOnlyDriveFileIsOverwritten) {
  Make(pc_, {{"a.txt", {"new", 20}}});
  Make(usb_, {{"a.txt", {"old", 10}}});
  fs::permissions(usb_ + "a.txt", fs::perms::owner_read);
  EXPECT_EQ(Sync().error, 0u);
  EXPECT_EQ(Read(usb_ + "a.txt"), "new");
}

// A FAT drive keeps times to 2 seconds: within that they are one time, so a
// copy does not come back at the next run; without FAT they differ.
TEST_F(SyncTest, TwoSecondTimesOfFatAreOneTime) {
  Make(pc_, {{"a.txt", {"pc", 11}}, {"b.txt", {"b", 30}}});
  Make(usb_, {{"a.txt", {"usb", 12}}, {"b.txt", {"b", 33}}});
  EXPECT_EQ(SortedPlan(true), (std::vector<std::string>{"a.txt = a.txt", "b.txt <= b.txt"}));
  std::vector<std::string> exact = SortedPlan(false);
  EXPECT_EQ(exact[0], "a.txt <= a.txt");
  EXPECT_FALSE(SameLastWrite(kBase, kBase + 2 * kFileTimeSecond + 1, true));
}

TEST_F(SyncTest, ASecondRunFindsEverythingEqual) {
  Make(pc_, {{"d/", {}}, {"d/p.txt", {"p", 1}}, {"a.txt", {"a", 9}}});
  Make(usb_, {{"a.txt", {"old", 3}}, {"u.txt", {"u", 4}}});
  ASSERT_EQ(Sync().error, 0u);
  for (const std::string& row : Plan()) {
    if (row.back() != '/') {
      EXPECT_NE(row.find(" = "), std::string::npos) << row;
    }
  }
}

// A copy that fails ends the run at that item with its path.
class FailingFs : public CPosixSyncFileSystem {
 public:
  uint32_t error = 19;
  std::vector<std::string> copied;
  uint32_t CopyFileOver(const std::string& from, const std::string&) override {
    copied.push_back(from);
    return error;
  }
};

TEST_F(SyncTest, FirstFailedCopyStopsTheRun) {
  Make(pc_, {{"a.txt", {"a", 1}}, {"b.txt", {"b", 1}}});
  FailingFs failing;
  SyncPlan plan(failing, false);
  plan.Build(pc_, usb_);
  std::vector<int> bar;
  SyncFailure f = RunSyncCopy(failing, plan.Items(), [&](int pos) { bar.push_back(pos); });
  EXPECT_EQ(f.error, 19u);
  EXPECT_EQ(failing.copied.size(), 1u);
  EXPECT_EQ(f.path, plan.Items()[0].drivePath);
  EXPECT_TRUE(bar.empty());
}

TEST(SyncResult, MessagesFollowTheSystemError) {
  auto text = [](int n) { return "<" + std::to_string(n) + ">"; };
  struct Case {
    uint32_t error;
    std::string expected;
  } cases[] = {
      {0, "<219>"}, {5, "E:\\a  <217>"}, {19, "E:\\a  <215>"}, {112, "<216>"}, {2, "E:\\a  <218>"}};
  for (const Case& c : cases)
    EXPECT_EQ(SyncResultMessage(c.error, "E:\\a", text), c.expected) << c.error;
}

TEST(SyncCopy, BarMovesByItemIndex) {
  FailingFs ok;
  ok.error = 0;
  std::vector<SyncItem> items(3, SyncItem{"/p/x", "/u/x", SyncDirection::Equal});
  std::vector<int> bar;
  RunSyncCopy(ok, items, [&](int pos) { bar.push_back(pos); });
  EXPECT_EQ(bar, (std::vector<int>{0, 42, 85, 128}));
}

}  // namespace
