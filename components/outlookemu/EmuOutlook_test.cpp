// The emulated Outlook keeps the promises the mail library relies on.
#include "components/outlookemu/EmuOutlook.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "postrel/pst/PstWriter.h"

namespace {

std::filesystem::path Scratch(const char* name) {
  auto dir = std::filesystem::path(::testing::TempDir()) / "outlookemu" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string WriteStoreFile(const std::filesystem::path& dir, const std::string& storeName) {
  pst::TemplateOptions options;
  options.storeName = storeName;
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(pst::BuildEmptyStore(options, image, error)) << error;
  std::string path = (dir / "store.pst").string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  return path;
}

ol::FolderPtr TopNamed(const ol::NameSpacePtr& ns, const std::string& name) {
  ol::FoldersPtr tops = ns->Folders();
  for (ol::FolderPtr f = tops->GetFirst(); f; f = tops->GetNext())
    if (f->Name() == name) return f;
  return nullptr;
}

ol::FolderPtr SubNamed(const ol::FolderPtr& parent, const std::string& name) {
  ol::FoldersPtr subs = parent->Folders();
  for (ol::FolderPtr f = subs->GetFirst(); f; f = subs->GetNext())
    if (f->Name() == name) return f;
  return nullptr;
}

TEST(EmuOutlook, DefaultFoldersAndTheirTop) {
  CEmuOutlook emu;
  ol::NameSpacePtr ns = emu.Application()->GetNamespace("MAPI");
  EXPECT_THROW(emu.Application()->GetNamespace("other"), ol::COutlookError);
  ol::FolderPtr inbox = ns->GetDefaultFolder(ol::kInbox);
  ASSERT_TRUE(inbox);
  EXPECT_EQ(inbox->Name(), "Inbox");
  EXPECT_EQ(inbox->Parent()->Name(), "Personal Folders");
  EXPECT_EQ(inbox->Parent()->Parent(), nullptr);
  EXPECT_EQ(ns->GetDefaultFolder(ol::kDeletedItems)->Name(), "Deleted Items");
  EXPECT_EQ(ns->GetDefaultFolder(99), nullptr);
  // Walking back from the last top folder ends after the first.
  ol::FoldersPtr tops = ns->Folders();
  EXPECT_EQ(tops->GetLast()->Name(), "Personal Folders");
  EXPECT_EQ(tops->GetPrevious(), nullptr);
}

TEST(EmuOutlook, CopyMoveAndDeleteMakeNewIdentities) {
  CEmuOutlook emu;
  emu.SetNow([] { return 50000.0; });
  emu.DefaultFolder(ol::kInbox)->AddItem(43, "hello", 45000.0);
  ol::NameSpacePtr ns = emu.Application()->GetNamespace("MAPI");
  ol::FolderPtr inbox = ns->GetDefaultFolder(ol::kInbox);
  ol::FolderPtr notes = ns->GetDefaultFolder(ol::kNotes);
  ol::ItemPtr item = inbox->Items()->GetFirst();
  const std::string id = item->EntryID();

  ol::ItemPtr copy = item->Copy();
  EXPECT_NE(copy->EntryID(), id);
  EXPECT_EQ(copy->LastModificationTime(), 50000.0);
  EXPECT_EQ(emu.DefaultFolder(ol::kInbox)->items.size(), 2u);  // beside the original

  ol::ItemPtr moved = copy->Move(notes);
  EXPECT_NE(moved->EntryID(), id);
  EXPECT_EQ(emu.DefaultFolder(ol::kInbox)->items.size(), 1u);
  EXPECT_EQ(emu.DefaultFolder(ol::kNotes)->items.size(), 1u);
  EXPECT_THROW(copy->Delete(), ol::COutlookError);  // it is not there any more
  EXPECT_THROW(copy->EntryID(), ol::COutlookError);

  moved->Delete();
  EXPECT_TRUE(emu.DefaultFolder(ol::kNotes)->items.empty());
  EXPECT_EQ(item->EntryID(), id);
  EXPECT_EQ(item->LastModificationTime(), 45000.0);
}

TEST(EmuOutlook, ItemsOfAReplacedStoreAnswerNothing) {
  CEmuOutlook emu;
  emu.DefaultFolder(ol::kInbox)->AddItem(43, "hello", 45000.0);
  ol::ItemPtr item =
      emu.Application()->GetNamespace("MAPI")->GetDefaultFolder(ol::kInbox)->Items()->GetFirst();
  emu.SetDefaultStore(NewDefaultStore());
  EXPECT_THROW(item->EntryID(), ol::COutlookError);
}

TEST(EmuOutlook, FoldersAddIsTypedOrInheritsAndRefusesDuplicates) {
  CEmuOutlook emu;
  ol::NameSpacePtr ns = emu.Application()->GetNamespace("MAPI");
  ol::FolderPtr calendar = ns->GetDefaultFolder(ol::kCalendar);
  calendar->Folders()->Add("Holidays", std::nullopt);
  ns->GetDefaultFolder(ol::kInbox)->Parent()->Folders()->Add("Addresses", 10);
  EXPECT_EQ(emu.DefaultFolder(ol::kCalendar)->Sub("Holidays")->type, 9);
  EXPECT_EQ(emu.DefaultStore().Find("Addresses")->type, 10);
  EXPECT_THROW(calendar->Folders()->Add("Holidays", std::nullopt), ol::COutlookError);
}

TEST(EmuOutlook, AttachedStoreShowsItsNameAndKeepsWhatWasCopiedIn) {
  auto dir = Scratch("attach");
  std::string file = WriteStoreFile(dir, "Holiday Mail");
  {
    CEmuOutlook emu;
    ol::NameSpacePtr ns = emu.Application()->GetNamespace("MAPI");
    ns->AddStore(file);
    ns->AddStore(file);  // twice is once
    ol::FolderPtr top = ns->Folders()->GetLast();
    ASSERT_EQ(top->Name(), "Holiday Mail");
    ol::FolderPtr trip = top->Folders()->Add("Trip", std::nullopt);
    emu.DefaultFolder(ol::kInbox)->AddItem(43, "tickets", 45000.0);
    ns->GetDefaultFolder(ol::kInbox)->Items()->GetFirst()->Copy()->Move(trip);
    ns->RemoveStore(top);
    EXPECT_EQ(TopNamed(ns, "Holiday Mail"), nullptr);
    EXPECT_THROW(trip->Name(), ol::COutlookError);  // detached
    EXPECT_THROW(ns->RemoveStore(top), ol::COutlookError);
  }
  {
    CEmuOutlook emu;  // another session: the file brings its contents along
    ol::NameSpacePtr ns = emu.Application()->GetNamespace("MAPI");
    ns->AddStore(file);
    ol::FolderPtr trip = SubNamed(TopNamed(ns, "Holiday Mail"), "Trip");
    ASSERT_TRUE(trip);
    EXPECT_TRUE(trip->Items()->GetFirst());
    ns->RemoveStore(TopNamed(ns, "Holiday Mail"));
  }
  {
    WriteStoreFile(dir, "Holiday Mail");  // replaced by a fresh file: empty again
    CEmuOutlook emu;
    ol::NameSpacePtr ns = emu.Application()->GetNamespace("MAPI");
    ns->AddStore(file);
    EXPECT_EQ(SubNamed(TopNamed(ns, "Holiday Mail"), "Trip"), nullptr);
  }
}

TEST(EmuOutlook, AddStoreRefusesWhatIsNoPersonalFolderFile) {
  auto dir = Scratch("refuse");
  std::ofstream(dir / "zeros.pst", std::ios::binary) << std::string(32768, '\0');
  std::string damaged = WriteStoreFile(dir, "x");
  {
    std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0);
    f.put('?');
  }
  CEmuOutlook emu;
  ol::NameSpacePtr ns = emu.Application()->GetNamespace("MAPI");
  for (auto path :
       {dir / "no folder" / "missing.pst", dir / "zeros.pst", std::filesystem::path(damaged)})
    EXPECT_THROW(ns->AddStore(path.string()), ol::COutlookError) << path;
  EXPECT_TRUE(emu.AttachedStores().empty());
  EXPECT_THROW(ns->RemoveStore(ns->GetDefaultFolder(ol::kInbox)), ol::COutlookError);

  // A missing file in an existing folder is made, as Outlook makes it: a new
  // store under a name of its own.
  ns->AddStore((dir / "new.pst").string());
  ASSERT_EQ(emu.AttachedStores().size(), 1u);
  EXPECT_EQ(ns->Folders()->GetLast()->Name(), "Personal Folders");
  EXPECT_TRUE(std::filesystem::exists(dir / "new.pst"));
}

TEST(EmuOutlook, StoreFilesRoundTrip) {
  auto dir = Scratch("files");
  auto store = NewDefaultStore();
  store->Find("Inbox")
      ->AddFolder("two words\nand a line", 6)
      .AddItem(45, "subject \\ with\nbreaks", 45000.125);
  store->Find("Contacts")->AddItem(40, "", 1.0 / 3.0);
  ASSERT_TRUE(SaveEmuStore(*store, (dir / "s.emustore").string()));
  auto back = LoadEmuStore((dir / "s.emustore").string());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->uid, store->uid);
  EXPECT_EQ(back->defaults.at(10)->name, "Contacts");
  EmuFolder* odd = back->Find("Inbox")->Sub("two words\nand a line");
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->items.at(0)->subject, "subject \\ with\nbreaks");
  EXPECT_EQ(odd->items.at(0)->modified, 45000.125);
  EXPECT_EQ(odd->items.at(0)->entryId, store->Find("Inbox")->folders[0]->items[0]->entryId);
  EXPECT_EQ(back->Find("Contacts")->items.at(0)->modified, 1.0 / 3.0);
  // New ids continue after the loaded ones.
  EXPECT_NE(back->NewEntryID(), odd->items[0]->entryId);
  EXPECT_EQ(LoadEmuStore((dir / "none").string()), nullptr);
}

}  // namespace
