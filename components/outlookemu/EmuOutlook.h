// The emulated Outlook: an in-memory profile with Outlook's semantics as the
// mail library relies on them, behind the same object model seam as the real
// Outlook (postrel/OutlookModel.h).
//
// - The profile has a default store ("Personal Folders") with the typed
//   default folders; GetDefaultFolder finds them by number.
// - EntryIDs are unique per store and new for every Copy and Move. Copy
//   leaves a duplicate in the same folder (modified "now"); Move takes the
//   item out of its folder and returns it as it now is in the target, keeping
//   its modification time; a moved or deleted item answers nothing any more.
// - Delete of an item moves it to its store's Deleted Items; only inside
//   Deleted Items (or in a store without one) does it delete for good.
// - Folders.Add refuses a name that exists; without a type the new folder
//   holds what its parent holds.
// - AddStore attaches a personal folder file (its message store must be
//   readable); its top folder shows the store's display name. A file that
//   does not exist is created, as Outlook does, as an empty store named
//   "Personal Folders" when its folder exists. A store attached from a
//   fresh file shows the template's folders: "Deleted Items" under its top.
//   The
//   store's contents live in "<file>.emustore" beside it, and the attached
//   file carries a 16-byte stamp at its end naming that store, so attaching
//   the same file again gives back what was copied into it, while a file
//   freshly replaced (no stamp) starts an empty store. RemoveStore writes the
//   contents back and detaches.
//
// The emulator must outlive every object it handed out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "postrel/OutlookModel.h"

struct EmuStore;
struct EmuFolder;

struct EmuItem {
  long cls = 43;
  std::string entryId;
  double modified = 0;
  std::string subject;
  EmuFolder* folder = nullptr;  // null once moved or deleted
};

struct EmuFolder {
  std::string name;
  long type = 6;  // the default-folder number of what it holds (6: mail)
  EmuFolder* parent = nullptr;
  EmuStore* store = nullptr;
  std::vector<std::unique_ptr<EmuFolder>> folders;
  std::vector<std::shared_ptr<EmuItem>> items;

  EmuFolder() = default;
  // Items still referenced from outside answer nothing once their folder is gone.
  ~EmuFolder();
  EmuFolder(const EmuFolder&) = delete;
  EmuFolder& operator=(const EmuFolder&) = delete;

  EmuFolder* Sub(const std::string& childName) const;
  EmuFolder& AddFolder(const std::string& childName, long childType);
  // A new item with a fresh EntryID of this store.
  EmuItem& AddItem(long itemClass, const std::string& itemSubject, double itemModified);
  EmuItem* FindItem(const std::string& itemSubject) const;
};

struct EmuStore {
  std::string displayName;
  uint64_t uid = 0;
  uint64_t nextId = 0;
  std::unique_ptr<EmuFolder> top;
  std::map<long, EmuFolder*> defaults;
  std::string file;  // the attached file (host path); empty for the default store
  bool attached = true;

  EmuStore();
  std::string NewEntryID();
  // Where Delete puts an item; null when the store has no Deleted Items.
  EmuFolder* Bin() const;
  // A folder by its path below the top folder, parts separated by '/'.
  EmuFolder* Find(const std::string& path) const;
  size_t ItemCount() const;
};

// A default store as a new profile has it: "Personal Folders" with Deleted
// Items, Inbox, Outbox, Sent Items, Calendar, Contacts, Journal, Notes,
// Tasks and Drafts.
std::shared_ptr<EmuStore> NewDefaultStore();
bool SaveEmuStore(const EmuStore& store, const std::string& path);
std::shared_ptr<EmuStore> LoadEmuStore(const std::string& path);
// The file that holds the contents of an attached personal folder file.
std::string EmuStoreFileOf(const std::string& pstPath);
// The display name of the message store in a personal folder file; empty
// when the file does not say.
std::string PstStoreDisplayName(std::span<const uint8_t> file);

class CEmuOutlook {
 public:
  // Maps the paths AddStore is given to host paths (identity when empty).
  using PathMap = std::function<std::string(const std::string&)>;
  explicit CEmuOutlook(PathMap map = {});
  ~CEmuOutlook();
  CEmuOutlook(const CEmuOutlook&) = delete;
  CEmuOutlook& operator=(const CEmuOutlook&) = delete;

  ol::ApplicationPtr Application();

  EmuStore& DefaultStore() { return *default_; }
  const std::shared_ptr<EmuStore>& DefaultStorePtr() const { return default_; }
  void SetDefaultStore(std::shared_ptr<EmuStore> store) { default_ = std::move(store); }
  EmuFolder* DefaultFolder(long number) const;
  const std::vector<std::shared_ptr<EmuStore>>& AttachedStores() const { return attached_; }
  // The current time as an OLE Automation date; tests fix it.
  double Now() const { return now_(); }
  void SetNow(std::function<double()> now) { now_ = std::move(now); }
  // Writes every attached store back to its file.
  void Flush();

  // What a real Outlook may do and the library must cope with (tests):
  // after `moves` more moves from one store into another, every such move
  // fails as into a full or vanished store (-1: none fails); Items hand out
  // a folder's items in another order than they were added.
  void FailMovesAcrossStoresAfter(int moves) { movesLeft_ = moves; }
  bool TakeMoveAcrossStores() {
    if (movesLeft_ < 0) return true;
    if (movesLeft_ == 0) return false;
    --movesLeft_;
    return true;
  }
  void ShuffleItems(bool on) { shuffle_ = on; }
  bool ItemsShuffled() const { return shuffle_; }

  // Used by the seam objects.
  std::string HostPath(const std::string& path) const { return map_ ? map_(path) : path; }
  void Attach(const std::string& path);
  void Detach(EmuFolder* top);

 private:
  PathMap map_;
  std::function<double()> now_;
  std::shared_ptr<EmuStore> default_;
  std::vector<std::shared_ptr<EmuStore>> attached_;
  int movesLeft_ = -1;
  bool shuffle_ = false;
};

// OLE Automation date of a Unix time in seconds.
double OleDateFromUnix(double seconds);
