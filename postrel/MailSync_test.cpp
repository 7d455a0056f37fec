// The library's operations natively against the emulated Outlook.
#include "postrel/MailSync.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/Clock.h"
#include "postrel/MailFiles.h"
#include "postrel/PostrelGlobals.h"
#include "postrel/PostrelTestHost.h"
#include "postrel/PstTemplateData.h"

namespace {

constexpr double kDay = 1.0;
constexpr double kSecond = 1.0 / 86400.0;
constexpr double kJan1 = 45658.0;  // 1 January 2025 as an OLE Automation date
constexpr long kMail = 43, kAppointment = 26, kContact = 40, kReport = 46;

class MailOps : public ::testing::Test {
 protected:
  MailOps() : host_(std::filesystem::path(::testing::TempDir()) / "postrel-ops"), scoped_(clock_) {
    std::filesystem::remove_all(host_.Root());
    std::filesystem::create_directories(host_.Root());
    auto embedded = EmbeddedPstTemplate();
    host_.pstTemplate.assign(embedded.begin(), embedded.end());
    EXPECT_EQ(host_.pstTemplate.size(), 32768u);
    SetNow(kJan1 + 100 * kDay);
    EmuStore& pc = host_.Emu().DefaultStore();
    pc.Find("Inbox")->AddItem(kMail, "hello", kJan1 + 1 * kDay);
    pc.Find("Inbox")->AddItem(kMail, "again", kJan1 + 2 * kDay);
    pc.Find("Inbox")->AddItem(kReport, "delivery report", kJan1 + 2 * kDay);
    pc.Find("Calendar")->AddItem(kAppointment, "meeting", kJan1 + 3 * kDay);
    pc.Find("Contacts")->AddItem(kContact, "carol", kJan1 + 4 * kDay);
    pc.Find("Deleted Items")->AddItem(kMail, "thrown away", kJan1 + 5 * kDay);
    EmuFolder& projects = pc.top->AddFolder("Projects", 6);
    projects.AddItem(kMail, "plan", kJan1 + 6 * kDay);
    projects.AddFolder("Archive", 6).AddItem(kMail, "old plan", kJan1 + 7 * kDay);
    EXPECT_EQ(InitSyncMailOp('X'), 0);  // nothing attached yet
    host_.messages.clear();
  }
  ~MailOps() override { g_strDataFolder.clear(); }

  void SetNow(double when) {
    now_ = when;
    host_.Emu().SetNow([this] { return now_; });
  }
  EmuStore& Pc() { return host_.Emu().DefaultStore(); }
  std::string PstFile() { return host_.FilePath(GetPstPath(nullptr)); }
  // The drive's store as it lies on the drive while detached.
  std::shared_ptr<EmuStore> Drive() { return LoadEmuStore(EmuStoreFileOf(PstFile())); }
  void EditDrive(const std::function<void(EmuStore&)>& edit) {
    auto store = Drive();
    ASSERT_TRUE(store);
    edit(*store);
    ASSERT_TRUE(SaveEmuStore(*store, EmuStoreFileOf(PstFile())));
  }
  std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // What the drive holds of the mail: its store's contents and its index.
  std::string DriveFiles() {
    return FileBytes(PstFile()) + FileBytes(EmuStoreFileOf(PstFile())) +
           FileBytes(host_.FilePath(GetUpiPath(nullptr)));
  }
  CIndexList Index() {
    CIndexList list;
    CIndexFile file;
    EXPECT_EQ(file.ReadIndexFile(list, nullptr), 1);
    return list;
  }

  CPostrelTestHost host_;
  CVirtualClock clock_;
  CScopedClock scoped_;
  double now_ = 0;
};

TEST_F(MailOps, InitSetsTheDataFolder) {
  EXPECT_EQ(g_strDataFolder, "X:\\Outlook Data\\");
  EXPECT_EQ(InitSyncMailOp('E'), 0);
  EXPECT_EQ(g_strDataFolder, "E:\\Outlook Data\\");
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(MailOps, LoginAndLogout) {
  ASSERT_EQ(CopyMailItemOp(0, 0), 1) << ::testing::PrintToString(host_.messages);
  for (const char* account : {static_cast<const char*>(nullptr), ""}) {
    EXPECT_EQ(LoginOutlookOp(account), 1);  // the default account PC1-ann
    ASSERT_EQ(host_.Emu().AttachedStores().size(), 1u);
    EXPECT_EQ(host_.Emu().AttachedStores()[0]->file, PstFile());
    EXPECT_EQ(host_.Emu().AttachedStores()[0]->top->name, "~ReriZEZ");
    EXPECT_EQ(LogoutOutlookOp(), 1);
    EXPECT_EQ(LogoutOutlookOp(), 0);
  }
  ASSERT_EQ(LoginOutlookOp(nullptr), 1);
  EXPECT_EQ(InitSyncMailOp('X'), 1);  // detaches what an earlier run left attached
  EXPECT_TRUE(host_.Emu().AttachedStores().empty());
  EXPECT_TRUE(host_.messages.empty());

  EXPECT_EQ(LoginOutlookOp("Nobody-Here"), 0);
  EXPECT_EQ(host_.messages, std::vector<std::string>{"Unable to load user personal folder file."});
}

TEST_F(MailOps, WithoutOutlookEveryFunctionFails) {
  host_.outlookInstalled = false;
  EXPECT_EQ(InitSyncMailOp('X'), 0);
  EXPECT_EQ(LoginOutlookOp(nullptr), 0);
  EXPECT_EQ(LogoutOutlookOp(), 0);
  EXPECT_EQ(CopyMailItemOp(0, 0), 0);
  EXPECT_EQ(SyncMailItemOp(), 0);
  EXPECT_EQ(host_.messages, std::vector<std::string>(5, "Unable to instantiate Outlook."));
  EXPECT_EQ(host_.waitCursorShown, 2);
  EXPECT_EQ(host_.waitCursorHidden, 2);
}

// An Outlook that answers GetNamespace with nothing, or with an error.
class CNoSessionOutlook : public ol::IApplication {
 public:
  explicit CNoSessionOutlook(bool raise) : raise_(raise) {}
  ol::NameSpacePtr GetNamespace(const std::string&) override {
    if (raise_) throw ol::COutlookError("no profile");
    return nullptr;
  }

 private:
  bool raise_;
};

TEST_F(MailOps, WithoutANamespaceEveryFunctionFails) {
  for (bool raise : {false, true}) {
    host_.messages.clear();
    host_.outlook = [raise] { return std::make_shared<CNoSessionOutlook>(raise); };
    EXPECT_EQ(InitSyncMailOp('X'), 0);
    EXPECT_EQ(LoginOutlookOp(nullptr), 0);
    EXPECT_EQ(LogoutOutlookOp(), 0);
    EXPECT_EQ(CopyMailItemOp(0, 0), 0);
    EXPECT_EQ(SyncMailItemOp(), 0);
    // An empty answer is reported; a failing call is not.
    EXPECT_EQ(host_.messages,
              std::vector<std::string>(raise ? 0 : 5, "Could not find MAPI Namespace."));
  }
}

TEST_F(MailOps, WithoutAnInboxCopyAndSyncFailSilently) {
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  const size_t copied = Drive()->ItemCount();
  Pc().defaults.erase(6);
  EXPECT_EQ(CopyMailItemOp(0, 0), 0);
  EXPECT_TRUE(host_.Emu().AttachedStores().empty()) << "nothing is attached for nothing";
  EXPECT_EQ(Drive()->ItemCount(), copied) << "the drive's store is not replaced for nothing";
  EXPECT_EQ(SyncMailItemOp(), 0);
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(MailOps, CopyBuildsTheDriveStoreAndTheIndex) {
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  EXPECT_EQ(host_.waitCursorShown, 1);
  EXPECT_EQ(host_.waitCursorHidden, 1);
  EXPECT_TRUE(host_.Emu().AttachedStores().empty());  // detached at the end
  EXPECT_TRUE(host_.messages.empty());

  auto drive = Drive();
  ASSERT_TRUE(drive);
  EXPECT_EQ(drive->top->name, "~ReriZEZ");
  // Default folders keep their types; Sent Items and Outbox are plain folders;
  // Deleted Items stays behind; a user folder's subfolder is a plain folder.
  struct Expect {
    const char* path;
    long type;
    size_t items;
  } expected[] = {{"Inbox", 6, 2},    {"Outbox", 6, 0},          {"Sent Items", 6, 0},
                  {"Calendar", 9, 1}, {"Contacts", 10, 1},       {"Journal", 11, 0},
                  {"Notes", 12, 0},   {"Tasks", 13, 0},          {"Drafts", 16, 0},
                  {"Projects", 6, 1}, {"Projects/Archive", 6, 1}};
  for (const Expect& e : expected) {
    EmuFolder* f = drive->Find(e.path);
    ASSERT_NE(f, nullptr) << e.path;
    EXPECT_EQ(f->type, e.type) << e.path;
    EXPECT_EQ(f->items.size(), e.items) << e.path;
  }
  // The PC's Deleted Items stays behind: the one on the drive is the
  // template's own, and empty.
  ASSERT_NE(drive->Find("Deleted Items"), nullptr);
  EXPECT_TRUE(drive->Find("Deleted Items")->items.empty());
  EXPECT_EQ(drive->top->folders.size(), 11u);
  EXPECT_EQ(drive->Find("Inbox")->FindItem("delivery report"), nullptr);  // not an item we move

  // The PC keeps exactly what it had: the passing duplicates are gone.
  EXPECT_EQ(Pc().ItemCount(), 8u);
  EXPECT_EQ(Pc().Find("Inbox")->items.size(), 3u);

  // One record per copied item: PC side first.
  CIndexList index = Index();
  ASSERT_EQ(index.Records().size(), 6u);
  const EmuItem* pcHello = Pc().Find("Inbox")->FindItem("hello");
  const EmuItem* driveHello = drive->Find("Inbox")->FindItem("hello");
  const IndexRecord* r = index.Lookup(driveHello->entryId);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->strPcEntryID, pcHello->entryId);
  EXPECT_EQ(r->dtPcModified, pcHello->modified);
  EXPECT_EQ(r->dtUsbModified, driveHello->modified);
  EXPECT_NE(pcHello->entryId, driveHello->entryId);
}

TEST_F(MailOps, DateFilterHasInclusiveBoundsOnlyWithBothDates) {
  EmuFolder& inbox = *Pc().Find("Inbox");
  inbox.items.clear();
  const double from = kJan1 + 10 * kDay + 0.25, to = kJan1 + 20 * kDay + 0.75;
  inbox.AddItem(kMail, "on the first date", from);
  inbox.AddItem(kMail, "on the last date", to);
  inbox.AddItem(kMail, "a second before", from - kSecond);
  inbox.AddItem(kMail, "a second after", to + kSecond);
  struct Case {
    double from, to;
    size_t copied;
  } cases[] = {{from, to, 2}, {0, to, 4}, {from, 0, 4}, {0, 0, 4}};
  for (const Case& c : cases) {
    ASSERT_EQ(CopyMailItemOp(c.from, c.to), 1);
    auto drive = Drive();
    EmuFolder* copied = drive->Find("Inbox");
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->items.size(), c.copied) << c.from << " " << c.to;
    if (c.copied == 2) {
      EXPECT_NE(copied->FindItem("on the first date"), nullptr);
      EXPECT_NE(copied->FindItem("on the last date"), nullptr);
    }
  }
}

TEST_F(MailOps, SecondCopyStartsFromAnEmptyStore) {
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  Pc().Find("Inbox")->items.clear();
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  auto drive = Drive();
  EXPECT_EQ(drive->Find("Inbox")->items.size(), 0u);
  EXPECT_EQ(drive->ItemCount(), 4u);
  EXPECT_EQ(Index().Records().size(), 4u);
}

TEST_F(MailOps, SyncRightAfterCopyCopiesNothing) {
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  const size_t records = Index().Records().size();
  clock_.ClearSleeps();
  ASSERT_EQ(SyncMailItemOp(), 1);
  EXPECT_EQ(Pc().ItemCount(), 8u);
  EXPECT_EQ(Index().Records().size(), records);
  EXPECT_TRUE(host_.Emu().AttachedStores().empty());
  // 300 ms after each top-level folder (ten) and each subfolder (Archive).
  EXPECT_EQ(clock_.Sleeps(), std::vector<uint32_t>(11, 300));
  EXPECT_TRUE(host_.messages.empty());
}

TEST_F(MailOps, DriveChangeReplacesAnUnchangedPcItem) {
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  const std::string oldPcId = Pc().Find("Inbox")->FindItem("hello")->entryId;
  std::string driveId;
  EditDrive([&](EmuStore& s) {
    EmuItem* item = s.Find("Inbox")->FindItem("hello");
    item->subject = "hello, edited";
    item->modified = kJan1 + 200 * kDay;
    driveId = item->entryId;
  });
  SetNow(kJan1 + 300 * kDay);
  ASSERT_EQ(SyncMailItemOp(), 1);

  EmuFolder& inbox = *Pc().Find("Inbox");
  EXPECT_EQ(inbox.FindItem("hello"), nullptr);
  EmuItem* edited = inbox.FindItem("hello, edited");
  ASSERT_NE(edited, nullptr);
  EXPECT_NE(edited->entryId, oldPcId);
  EXPECT_EQ(inbox.items.size(), 3u);

  CIndexList index = Index();
  const IndexRecord* r = index.Lookup(driveId);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->strPcEntryID, edited->entryId);
  EXPECT_EQ(r->dtPcModified, edited->modified);
  EXPECT_EQ(r->dtUsbModified, kJan1 + 200 * kDay);

  ASSERT_EQ(SyncMailItemOp(), 1);  // settled: nothing more to do
  EXPECT_EQ(Pc().Find("Inbox")->items.size(), 3u);
  EXPECT_EQ(Pc().ItemCount(), 8u);
  // The replaced version is deleted for good, not piled up in Deleted Items.
  EXPECT_EQ(Pc().Find("Deleted Items")->items.size(), 1u);
}

TEST_F(MailOps, ChangedOnBothSidesKeepsBoth) {
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  Pc().Find("Inbox")->FindItem("hello")->modified = kJan1 + 150 * kDay;
  EditDrive([](EmuStore& s) {
    EmuItem* item = s.Find("Inbox")->FindItem("hello");
    item->subject = "hello from the drive";
    item->modified = kJan1 + 200 * kDay;
  });
  ASSERT_EQ(SyncMailItemOp(), 1);
  EmuFolder& inbox = *Pc().Find("Inbox");
  EXPECT_NE(inbox.FindItem("hello"), nullptr);
  EXPECT_NE(inbox.FindItem("hello from the drive"), nullptr);
  EXPECT_EQ(inbox.items.size(), 4u);
}

TEST_F(MailOps, NewDriveItemsComeBackAndOthersStayAlone) {
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  std::string newId;
  EditDrive([&](EmuStore& s) {
    newId = s.Find("Contacts")->AddItem(kContact, "dave", kJan1 + 50 * kDay).entryId;
    s.Find("Inbox")->AddItem(kReport, "drive report", kJan1 + 50 * kDay);
    // A folder made on the drive comes back as a plain folder of the PC.
    s.top->AddFolder("Travel", 6).AddItem(kMail, "tickets", kJan1 + 51 * kDay);
  });
  ASSERT_EQ(SyncMailItemOp(), 1);
  EXPECT_NE(Pc().Find("Contacts")->FindItem("dave"), nullptr);
  EXPECT_EQ(Pc().Find("Inbox")->FindItem("drive report"), nullptr);
  ASSERT_NE(Pc().Find("Travel"), nullptr);
  EXPECT_NE(Pc().Find("Travel")->FindItem("tickets"), nullptr);
  EXPECT_EQ(Pc().ItemCount(), 10u);

  CIndexList index = Index();
  EXPECT_NE(index.Lookup(newId), nullptr);
  EXPECT_EQ(index.Records().size(), 8u);
}

TEST_F(MailOps, EmptyDriveFolderAndItsSubfoldersAreSkipped) {
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  EditDrive([](EmuStore& s) {
    EmuFolder& empty = s.top->AddFolder("Empty", 6);
    empty.AddFolder("Inner", 6).AddItem(kMail, "unseen", kJan1);
  });
  ASSERT_EQ(SyncMailItemOp(), 1);
  ASSERT_NE(Pc().Find("Empty"), nullptr);  // found or made before its items are looked at
  EXPECT_EQ(Pc().Find("Empty/Inner"), nullptr);
  EXPECT_EQ(Pc().ItemCount(), 8u);
}

TEST_F(MailOps, MissingIndexMeansEveryDriveItemIsNew) {
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  std::filesystem::remove(host_.FilePath(GetUpiPath(nullptr)));
  ASSERT_EQ(SyncMailItemOp(), 1);
  EXPECT_EQ(host_.messages, std::vector<std::string>{"Open Personal Folder Index file failed."});
  EXPECT_EQ(Pc().ItemCount(), 8u + 6u);
  EXPECT_EQ(Index().Records().size(), 6u);
}

// Outlook makes a personal folder file that is not there as a new store of
// another name, which the library could then never find or detach again: a
// missing file is an attach failure.
TEST_F(MailOps, MissingStoreFileIsAnAttachFailure) {
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  std::filesystem::remove(PstFile());
  EXPECT_EQ(LoginOutlookOp(nullptr), 0);
  EXPECT_EQ(SyncMailItemOp(), 0);
  EXPECT_EQ(host_.messages,
            std::vector<std::string>(2, "Unable to load user personal folder file."));
  EXPECT_TRUE(host_.Emu().AttachedStores().empty());
  EXPECT_FALSE(std::filesystem::exists(PstFile()));
  EXPECT_EQ(Pc().ItemCount(), 8u);
}

// Moves from one store into the other start failing after two items (the
// drive fills up during a copy; the PC's store refuses them during a sync):
// the duplicate each failed item made is gone again, the call answers 0, and
// a sync ends (its drive folder is walked as it was, not as the duplicates
// of the failed items make it).
TEST_F(MailOps, MovesThatFailLeaveNoDuplicateAndNoSuccess) {
  host_.Emu().FailMovesAcrossStoresAfter(2);
  EXPECT_EQ(CopyMailItemOp(0, 0), 0);
  EXPECT_EQ(Pc().ItemCount(), 8u) << "no duplicate left in the PC's folders or Deleted Items";
  EXPECT_EQ(Pc().Find("Inbox")->items.size(), 3u);
  EXPECT_EQ(Drive()->ItemCount(), 2u);
  EXPECT_TRUE(host_.Emu().AttachedStores().empty());

  host_.Emu().FailMovesAcrossStoresAfter(-1);
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  EditDrive([](EmuStore& s) {
    for (int i = 0; i < 4; ++i) s.Find("Inbox")->AddItem(kMail, "new " + std::to_string(i), kJan1);
  });
  const size_t onDrive = Drive()->ItemCount();
  host_.Emu().FailMovesAcrossStoresAfter(2);
  EXPECT_EQ(SyncMailItemOp(), 0);
  EXPECT_EQ(Drive()->ItemCount(), onDrive) << "no duplicate left in the drive's folders";
  EXPECT_TRUE(Drive()->Find("Deleted Items")->items.empty());
  EXPECT_EQ(Pc().ItemCount(), 8u + 2u);
  EXPECT_TRUE(host_.Emu().AttachedStores().empty());

  // What did not come back comes back once the PC takes it.
  host_.Emu().FailMovesAcrossStoresAfter(-1);
  EXPECT_EQ(SyncMailItemOp(), 1);
  EXPECT_EQ(Pc().ItemCount(), 8u + 4u);
}

// The drive store's top folder cannot be found by its name (here the
// library looks for another one): nothing is done, the call says so, and the
// store it attached does not stay in the profile.
TEST_F(MailOps, AStoreWhoseTopIsNotFoundIsDetachedAndFails) {
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  const std::string saved = g_strStoreName;
  g_strStoreName = "Renamed";
  EXPECT_EQ(SyncMailItemOp(), 0);
  EXPECT_TRUE(host_.Emu().AttachedStores().empty()) << "sync";
  EXPECT_EQ(CopyMailItemOp(0, 0), 0);
  EXPECT_TRUE(host_.Emu().AttachedStores().empty()) << "copy";
  g_strStoreName = saved;
  EXPECT_EQ(Pc().ItemCount(), 8u);
  EXPECT_EQ(LogoutOutlookOp(), 0) << "nothing left to detach";
}

// Without Outlook the copy changes nothing on the drive: its store, with
// changes not yet brought back, and its index stay as they were.
TEST_F(MailOps, ACopyWithoutOutlookLeavesTheDriveAsItWas) {
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  EditDrive([](EmuStore& s) { s.Find("Inbox")->AddItem(kMail, "written on the road", kJan1); });
  const std::string before = DriveFiles();
  host_.outlookInstalled = false;
  EXPECT_EQ(CopyMailItemOp(0, 0), 0);
  EXPECT_EQ(DriveFiles(), before);
}

// The index is written beside the old one and put in its place whole: when
// that fails, the old index is still there, and no half-written one.
TEST_F(MailOps, AnIndexThatCannotBeReplacedKeepsTheOldOne) {
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  EditDrive([](EmuStore& s) { s.Find("Inbox")->AddItem(kMail, "news", kJan1); });
  const std::string index = FileBytes(host_.FilePath(GetUpiPath(nullptr)));
  host_.replaceFails = true;
  EXPECT_EQ(SyncMailItemOp(), 0);
  EXPECT_EQ(FileBytes(host_.FilePath(GetUpiPath(nullptr))), index);
  EXPECT_FALSE(std::filesystem::exists(host_.FilePath(GetUpiPath(nullptr)) + ".new"));
}

// Items may come in any order: copy and sync give the same result.
TEST_F(MailOps, ItemsInAnotherOrderGiveTheSameResult) {
  host_.Emu().ShuffleItems(true);
  ASSERT_EQ(CopyMailItemOp(0, 0), 1);
  EXPECT_EQ(Drive()->ItemCount(), 6u);
  EditDrive([](EmuStore& s) {
    EmuItem* item = s.Find("Inbox")->FindItem("again");
    item->subject = "again, edited";
    item->modified = kJan1 + 200 * kDay;
    s.Find("Inbox")->AddItem(kMail, "new", kJan1 + 201 * kDay);
  });
  ASSERT_EQ(SyncMailItemOp(), 1);
  EmuFolder& inbox = *Pc().Find("Inbox");
  EXPECT_EQ(inbox.FindItem("again"), nullptr);
  EXPECT_NE(inbox.FindItem("again, edited"), nullptr);
  EXPECT_NE(inbox.FindItem("new"), nullptr);
  EXPECT_EQ(Pc().ItemCount(), 9u);
}

}  // namespace
