#include "postrel/MailSync.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "base/Clock.h"
#include "postrel/MailFiles.h"
#include "postrel/PostrelGlobals.h"
#include "postrel/PostrelHost.h"

namespace {

// The default folders whose names decide a copied folder's type, in the order
// they are matched; Deleted Items is looked up on its own and never copied.
constexpr long kDefaultFolderTable[] = {ol::kOutbox,   ol::kSentItems, ol::kInbox,
                                        ol::kCalendar, ol::kContacts,  ol::kJournal,
                                        ol::kNotes,    ol::kTasks,     ol::kDrafts};
constexpr long kPlainFolder = 3;
constexpr unsigned kFolderPauseMs = 300;

// Both halves of a reached Outlook: the application is kept alongside the
// namespace so that both are released together when the operation ends.
struct COutlookSession {
  ol::ApplicationPtr app;
  ol::NameSpacePtr ns;
};

COutlookSession ReachOutlook(IPostrelHost& host) {
  COutlookSession s;
  s.app = host.CreateOutlook();
  if (!s.app) {
    host.ShowMessage(postrel_text::kUnableToInstantiate);
    return s;
  }
  try {
    s.ns = s.app->GetNamespace("MAPI");
  } catch (const ol::COutlookError&) {
    return s;  // silently: Outlook answered, but not with a session
  }
  if (!s.ns) host.ShowMessage(postrel_text::kNoMapiNamespace);
  return s;
}

std::string FolderName(const ol::FolderPtr& folder) {
  return folder ? folder->Name() : std::string();
}

// A missing default folder and one Outlook refuses to name are both "none".
std::string DefaultFolderName(const ol::NameSpacePtr& ns, long number) {
  try {
    return FolderName(ns->GetDefaultFolder(number));
  } catch (const ol::COutlookError&) {
    return std::string();
  }
}

// Attaches a personal folder file; false after showing why not. Outlook would
// make a missing file as a new store under a name of its own, which could
// then never be found or detached again, so a missing file is refused here.
bool AttachStore(IPostrelHost& host, const ol::NameSpacePtr& ns, const std::string& path) {
  bool attached = host.FileExists(path);
  if (attached) {
    try {
      ns->AddStore(path);
    } catch (const ol::COutlookError&) {
      attached = false;
    }
  }
  if (!attached) host.ShowMessage(postrel_text::kUnableToLoadPst);
  return attached;
}

int DetachStore(IPostrelHost& host) {
  COutlookSession s = ReachOutlook(host);
  if (!s.ns) return 0;
  ol::FolderPtr top = FindStoreRoot(s.ns);
  if (!top) return 0;
  s.ns->RemoveStore(top);
  return 1;
}

// Runs an exported operation: no host, no error and no exception ever leaves
// the library; all of them mean 0.
template <typename F>
int Guarded(F&& body) {
  IPostrelHost* host = PostrelHost();
  if (!host) return 0;
  try {
    return body(*host);
  } catch (...) {
    return 0;
  }
}

}  // namespace

ol::FolderPtr FindStoreRoot(const ol::NameSpacePtr& ns) {
  try {
    ol::FoldersPtr folders = ns ? ns->Folders() : nullptr;
    if (!folders) return nullptr;
    for (ol::FolderPtr f = folders->GetLast(); f; f = folders->GetPrevious()) {
      if (f->Name() == g_strStoreName) return f;
    }
  } catch (const ol::COutlookError&) {
  }
  return nullptr;
}

ol::FolderPtr FindOrCreateSubFolder(const ol::FolderPtr& parent, const std::string& name,
                                    long type) {
  try {
    ol::FoldersPtr folders = parent ? parent->Folders() : nullptr;
    if (!folders) return nullptr;
    for (ol::FolderPtr f = folders->GetFirst(); f; f = folders->GetNext()) {
      if (f->Name() == name) return f;
    }
  } catch (const ol::COutlookError&) {
    return nullptr;
  }
  return AddSubFolder(parent, name, type);
}

ol::FolderPtr AddSubFolder(const ol::FolderPtr& parent, const std::string& name, long type) {
  try {
    ol::FoldersPtr folders = parent ? parent->Folders() : nullptr;
    if (!folders) return nullptr;
    std::optional<long> typed;
    switch (type) {
      case ol::kInbox:
      case ol::kCalendar:
      case ol::kContacts:
      case ol::kJournal:
      case ol::kNotes:
      case ol::kTasks:
      case ol::kDrafts:
        typed = type;
        break;
      default:
        break;
    }
    return folders->Add(name, typed);
  } catch (const ol::COutlookError&) {
    return nullptr;
  }
}

std::string GetItemEntryID(const ol::ItemPtr& item) {
  try {
    return item ? item->EntryID() : std::string();
  } catch (const ol::COutlookError&) {
    return std::string();
  }
}

double GetItemModifiedTime(const ol::ItemPtr& item) {
  try {
    return item ? item->LastModificationTime() : 0.0;
  } catch (const ol::COutlookError&) {
    return 0.0;
  }
}

bool IsHandledItemClass(long cls) {
  switch (cls) {
    case 26:  // appointment
    case 53:  // appointment (meeting request)
    case 40:  // contact
    case 42:  // journal entry
    case 43:  // mail
    case 44:  // note
    case 45:  // post
    case 48:  // task
    case 49:  // task (request)
    case 69:  // distribution list
      return true;
    default:
      return false;
  }
}

void DeleteForGood(const ol::ItemPtr& item, const ol::FolderPtr& bin) {
  if (!item) return;
  if (bin) {
    try {
      if (ol::ItemPtr inBin = item->Move(bin)) {
        inBin->Delete();
        return;
      }
    } catch (const ol::COutlookError&) {
    }
  }
  try {
    item->Delete();
  } catch (const ol::COutlookError&) {
  }
}

ol::ItemPtr CopyItem(const ol::ItemPtr& item, const ol::FolderPtr& target, CIndexFile* indexFile,
                     CIndexList* indexList, OptDate from, OptDate to,
                     const ol::FolderPtr& sourceBin, bool* failed) {
  bool localFailed = false;
  if (!failed) failed = &localFailed;
  *failed = false;
  if (!item) return nullptr;
  auto fail = [&] {
    *failed = true;
    return nullptr;
  };
  if (!target) return fail();
  long cls;
  try {
    cls = item->Class();
  } catch (const ol::COutlookError&) {
    return fail();
  }
  if (!IsHandledItemClass(cls)) return nullptr;
  try {
    std::string sourceId = item->EntryID();
    double sourceTime = item->LastModificationTime();
    if (from && to && (sourceTime < *from || sourceTime > *to)) return nullptr;

    // Copy first and move the duplicate, so the source item stays where it is.
    ol::ItemPtr duplicate = item->Copy();
    if (!duplicate) return fail();
    ol::ItemPtr moved;
    try {
      moved = duplicate->Move(target);
    } catch (const ol::COutlookError&) {
      // A full or vanished target: the duplicate must not stay beside the
      // item, where it would be one more item of the source (and, during a
      // synchronisation, a "new" drive item copied again).
    }
    if (!moved) {
      DeleteForGood(duplicate, sourceBin);
      return fail();
    }
    std::string targetId = moved->EntryID();
    double targetTime = moved->LastModificationTime();

    if (indexFile)
      indexFile->WriteRecord(sourceId.c_str(), targetId.c_str(), sourceTime, targetTime);
    if (indexList) {
      // Records are keyed by the drive side: here the source.
      if (IndexRecord* r = indexList->Lookup(sourceId)) {
        r->strPcEntryID = targetId;
        r->dtPcModified = targetTime;
        r->dtUsbModified = sourceTime;
      } else {
        indexList->Add(targetId.c_str(), sourceId.c_str(), targetTime, sourceTime);
      }
    }
    return moved;
  } catch (const ol::COutlookError&) {
    return fail();
  }
}

int DeleteItem(std::vector<ol::ItemPtr>& items, const ol::ItemPtr& item, const ol::FolderPtr& bin) {
  auto it = std::find(items.begin(), items.end(), item);
  if (it == items.end()) return 0;
  try {
    item->Class();
  } catch (const ol::COutlookError&) {
    return 0;
  }
  items.erase(it);
  DeleteForGood(item, bin);
  return 1;
}

int CopyFolder(const ol::FolderPtr& source, const ol::FolderPtr& target, CIndexFile* indexFile,
               OptDate from, OptDate to, const ol::FolderPtr& sourceBin) {
  if (!source || !target) return 1;
  int failures = 0;
  try {
    // Every copy leaves a passing duplicate in source: collect before copying.
    std::vector<ol::ItemPtr> items;
    if (ol::ItemsPtr list = source->Items()) {
      for (ol::ItemPtr i = list->GetFirst(); i; i = list->GetNext()) items.push_back(std::move(i));
    }
    for (const ol::ItemPtr& i : items) {
      bool failed = false;
      CopyItem(i, target, indexFile, nullptr, from, to, sourceBin, &failed);
      failures += failed;
    }
    items.clear();

    if (ol::FoldersPtr subs = source->Folders()) {
      for (ol::FolderPtr sub = subs->GetFirst(); sub; sub = subs->GetNext()) {
        ol::FolderPtr into = FindOrCreateSubFolder(target, sub->Name(), kPlainFolder);
        failures += CopyFolder(sub, into, indexFile, from, to, sourceBin);
      }
    }
  } catch (const ol::COutlookError&) {
    ++failures;
  }
  return failures;
}

int SyncFolder(const ol::FolderPtr& source, const ol::FolderPtr& target, CIndexList& indexList,
               const ol::FolderPtr& sourceBin, const ol::FolderPtr& targetBin) {
  if (!source || !target) return 1;
  int failures = 0;
  try {
    if (ol::ItemsPtr sourceItems = source->Items()) {
      // Collected before copying, as in CopyFolder: every copy passes through
      // the drive folder as a duplicate, which a live walk would meet as one
      // more new item.
      std::vector<ol::ItemPtr> driveItems;
      for (ol::ItemPtr i = sourceItems->GetFirst(); i; i = sourceItems->GetNext())
        driveItems.push_back(std::move(i));
      if (driveItems.empty()) return 0;  // an empty drive folder: its subfolders are left alone too

      std::vector<ol::ItemPtr> pcItems;
      std::unordered_map<std::string, ol::ItemPtr> pcById;
      if (ol::ItemsPtr targetItems = target->Items()) {
        for (ol::ItemPtr i = targetItems->GetFirst(); i; i = targetItems->GetNext()) {
          pcById.emplace(GetItemEntryID(i), i);
          pcItems.push_back(std::move(i));
        }
      }

      for (const ol::ItemPtr& item : driveItems) {
        std::string sourceId = GetItemEntryID(item);
        ol::ItemPtr replaced;
        if (IndexRecord* r = indexList.Lookup(sourceId)) {
          if (GetItemModifiedTime(item) == r->dtUsbModified) continue;  // unchanged on the drive
          // Changed on the drive: its PC copy gives way only when the PC has
          // not changed it since; otherwise both versions are kept.
          auto pc = pcById.find(r->strPcEntryID);
          if (pc != pcById.end() && GetItemModifiedTime(pc->second) == r->dtPcModified) {
            replaced = pc->second;
            pcById.erase(pc);
          }
        }
        // The old version goes only once the new one is there, and for good:
        // the PC has not changed it since, so nothing is lost, and Deleted
        // Items does not fill with every replaced version.
        bool failed = false;
        if (CopyItem(item, target, nullptr, &indexList, std::nullopt, std::nullopt, sourceBin,
                     &failed) &&
            replaced)
          DeleteItem(pcItems, replaced, targetBin);
        failures += failed;
      }
    }

    if (ol::FoldersPtr subs = source->Folders()) {
      for (ol::FolderPtr sub = subs->GetFirst(); sub; sub = subs->GetNext()) {
        ol::FolderPtr into = FindOrCreateSubFolder(target, sub->Name(), kPlainFolder);
        failures += SyncFolder(sub, into, indexList, sourceBin, targetBin);
        Clock().SleepMs(kFolderPauseMs);  // gives Outlook room between folders
      }
    }
  } catch (const ol::COutlookError&) {
    ++failures;
  }
  return failures;
}

int InitSyncMailOp(char drive) {
  return Guarded([&](IPostrelHost& host) {
    char folder[32];
    std::snprintf(folder, sizeof folder, "%c:\\Outlook Data\\", drive);
    g_strDataFolder = folder;
    return DetachStore(host);
  });
}

int LoginOutlookOp(const char* account) {
  return Guarded([&](IPostrelHost& host) {
    COutlookSession s = ReachOutlook(host);
    if (!s.ns) return 0;
    return AttachStore(host, s.ns, GetPstPath(account)) ? 1 : 0;
  });
}

int LogoutOutlookOp() {
  return Guarded([](IPostrelHost& host) { return DetachStore(host); });
}

namespace {

std::vector<std::string> TopFolderNames(const ol::NameSpacePtr& ns) {
  std::vector<std::string> names;
  try {
    if (ol::FoldersPtr folders = ns->Folders())
      for (ol::FolderPtr f = folders->GetFirst(); f; f = folders->GetNext())
        names.push_back(f->Name());
  } catch (const ol::COutlookError&) {
  }
  return names;
}

// The top folder of the store attached since `before` was taken: the last
// top folder that the earlier list does not account for.
ol::FolderPtr AttachedRoot(const ol::NameSpacePtr& ns, std::vector<std::string> before) {
  try {
    ol::FoldersPtr folders = ns->Folders();
    if (!folders) return nullptr;
    std::vector<ol::FolderPtr> now;
    for (ol::FolderPtr f = folders->GetFirst(); f; f = folders->GetNext()) now.push_back(f);
    std::vector<ol::FolderPtr> fresh;
    for (const ol::FolderPtr& f : now) {
      auto known = std::find(before.begin(), before.end(), f->Name());
      if (known != before.end())
        before.erase(known);
      else
        fresh.push_back(f);
    }
    return fresh.empty() ? nullptr : fresh.back();
  } catch (const ol::COutlookError&) {
    return nullptr;
  }
}

// The drive's store, attached by this operation, whose top folder the library
// cannot find by its name (renamed, say) or cannot walk: nothing was done, and
// the store does not stay in the profile.
int GiveUpAttached(const ol::NameSpacePtr& ns, const ol::FolderPtr& top,
                   const std::vector<std::string>& before) {
  try {
    if (ol::FolderPtr root = top ? top : AttachedRoot(ns, before)) ns->RemoveStore(root);
  } catch (const ol::COutlookError&) {
  }
  return 0;
}

// The Deleted Items folder under a store's top folder, made from the template.
ol::FolderPtr TemplateBin(const ol::FolderPtr& top) {
  try {
    if (ol::FoldersPtr folders = top->Folders())
      for (ol::FolderPtr f = folders->GetFirst(); f; f = folders->GetNext())
        if (f->Name() == kTemplateDeletedItems) return f;
  } catch (const ol::COutlookError&) {
  }
  return nullptr;
}

ol::FolderPtr DefaultFolder(const ol::NameSpacePtr& ns, long number) {
  try {
    return ns->GetDefaultFolder(number);
  } catch (const ol::COutlookError&) {
    return nullptr;
  }
}

}  // namespace

int CopyMailItemOp(double fromDate, double toDate) {
  OptDate from = fromDate != 0.0 ? OptDate(fromDate) : std::nullopt;
  OptDate to = toDate != 0.0 ? OptDate(toDate) : std::nullopt;
  return Guarded([&](IPostrelHost& host) {
    CWaitCursor wait(host);
    // Outlook and the PC's folders first: the drive's store and index are
    // replaced only once the copy can take place, or its unsynchronised
    // changes would be lost for nothing.
    COutlookSession s = ReachOutlook(host);
    if (!s.ns) return 0;
    std::vector<std::string> defaultNames;
    for (long number : kDefaultFolderTable) defaultNames.push_back(DefaultFolderName(s.ns, number));
    std::string deletedName = DefaultFolderName(s.ns, ol::kDeletedItems);
    ol::FolderPtr pcBin = DefaultFolder(s.ns, ol::kDeletedItems);

    ol::FolderPtr inbox = s.ns->GetDefaultFolder(ol::kInbox);
    ol::FolderPtr pcTop = inbox ? inbox->Parent() : nullptr;
    ol::FoldersPtr pcFolders = pcTop ? pcTop->Folders() : nullptr;
    if (!pcFolders) return 0;

    if (!WritePstTemplate()) return 0;
    CIndexFile index;
    if (!index.Create(true)) return 0;

    const std::vector<std::string> before = TopFolderNames(s.ns);
    if (!AttachStore(host, s.ns, GetPstPath(nullptr))) return 0;
    ol::FolderPtr targetTop = FindStoreRoot(s.ns);
    if (!targetTop || !targetTop->Folders()) return GiveUpAttached(s.ns, targetTop, before);
    int failures = 0;

    for (ol::FolderPtr folder = pcFolders->GetFirst(); folder; folder = pcFolders->GetNext()) {
      std::string name = folder->Name();
      if (name == deletedName) continue;
      long type = kPlainFolder;
      for (size_t i = 0; i < defaultNames.size(); ++i) {
        if (defaultNames[i] == name) {
          type = kDefaultFolderTable[i];
          break;
        }
      }
      failures +=
          CopyFolder(folder, FindOrCreateSubFolder(targetTop, name, type), &index, from, to, pcBin);
    }

    s.ns->RemoveStore(targetTop);
    // An item that could not be copied makes the copy incomplete: no success.
    const int closed = index.Close();
    return failures ? 0 : closed;
  });
}

int SyncMailItemOp() {
  return Guarded([](IPostrelHost& host) {
    CIndexList list;
    CWaitCursor wait(host);
    COutlookSession s = ReachOutlook(host);
    if (!s.ns) return 0;

    std::string deletedName = DefaultFolderName(s.ns, ol::kDeletedItems);
    ol::FolderPtr pcBin = DefaultFolder(s.ns, ol::kDeletedItems);
    ol::FolderPtr inbox = s.ns->GetDefaultFolder(ol::kInbox);
    ol::FolderPtr pcTop = inbox ? inbox->Parent() : nullptr;
    if (!pcTop) return 0;

    CIndexFile index;
    index.ReadIndexFile(list, nullptr);  // a missing index means every drive item is new

    const std::vector<std::string> before = TopFolderNames(s.ns);
    if (!AttachStore(host, s.ns, GetPstPath(nullptr))) return 0;
    ol::FolderPtr sourceTop = FindStoreRoot(s.ns);
    if (!sourceTop) return GiveUpAttached(s.ns, nullptr, before);
    ol::FolderPtr driveBin = TemplateBin(sourceTop);
    int failures = 0;
    if (ol::FoldersPtr folders = sourceTop->Folders()) {
      for (ol::FolderPtr folder = folders->GetFirst(); folder; folder = folders->GetNext()) {
        std::string name = folder->Name();
        // The drive store's own Deleted Items keeps the template's name even
        // where the PC's has another: neither comes back as a folder.
        if (name == deletedName || name == kTemplateDeletedItems) continue;
        failures += SyncFolder(folder, FindOrCreateSubFolder(pcTop, name, kPlainFolder), list,
                               driveBin, pcBin);
        Clock().SleepMs(kFolderPauseMs);
      }
    }

    // Detached even when the index could not be written, so the drive's store
    // is not left in the profile.
    int written = index.WriteIndexFile(list);
    s.ns->RemoveStore(sourceTop);
    return failures ? 0 : written;
  });
}
