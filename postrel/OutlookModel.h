// The Outlook object model as the mail library sees it: exactly the members it
// calls, nothing more. Two implementations stand behind it: Outlook's COM
// objects through IDispatch (OutlookDispatch_win.cpp) and the emulated Outlook
// (components/outlookemu).
//
// Conventions: a failing call raises COutlookError; a call that succeeds but
// has nothing to give (the end of an enumeration, a missing default folder, a
// folder without subfolders) returns a null pointer. Objects are shared
// references: dropping the last pointer releases the Outlook object.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace ol {

class COutlookError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IItem;
class IItems;
class IFolder;
class IFolders;
class INameSpace;
class IApplication;
using ItemPtr = std::shared_ptr<IItem>;
using ItemsPtr = std::shared_ptr<IItems>;
using FolderPtr = std::shared_ptr<IFolder>;
using FoldersPtr = std::shared_ptr<IFolders>;
using NameSpacePtr = std::shared_ptr<INameSpace>;
using ApplicationPtr = std::shared_ptr<IApplication>;

// Default folder numbers of GetDefaultFolder.
enum DefaultFolder : long {
  kDeletedItems = 3,
  kOutbox = 4,
  kSentItems = 5,
  kInbox = 6,
  kCalendar = 9,
  kContacts = 10,
  kJournal = 11,
  kNotes = 12,
  kTasks = 13,
  kDrafts = 16,
};

// Any Outlook item. Class, EntryID and LastModificationTime are the three
// properties read by name on every kind of item; the time is an OLE
// Automation date.
class IItem {
 public:
  virtual ~IItem() = default;
  virtual long Class() = 0;
  virtual std::string EntryID() = 0;
  virtual double LastModificationTime() = 0;
  // A duplicate of the item in the same folder.
  virtual ItemPtr Copy() = 0;
  // Moves the item into target; the result is the item as it now is there.
  virtual ItemPtr Move(const FolderPtr& target) = 0;
  virtual void Delete() = 0;
};

class IItems {
 public:
  virtual ~IItems() = default;
  virtual ItemPtr GetFirst() = 0;
  virtual ItemPtr GetNext() = 0;
};

class IFolders {
 public:
  virtual ~IFolders() = default;
  virtual FolderPtr GetFirst() = 0;
  virtual FolderPtr GetNext() = 0;
  virtual FolderPtr GetLast() = 0;
  virtual FolderPtr GetPrevious() = 0;
  // Creates a subfolder; without a type it holds what its parent holds.
  virtual FolderPtr Add(const std::string& name, std::optional<long> type) = 0;
};

class IFolder {
 public:
  virtual ~IFolder() = default;
  virtual std::string Name() = 0;
  virtual FolderPtr Parent() = 0;
  virtual FoldersPtr Folders() = 0;
  virtual ItemsPtr Items() = 0;
};

class INameSpace {
 public:
  virtual ~INameSpace() = default;
  // The top-level folders, one per store.
  virtual FoldersPtr Folders() = 0;
  virtual FolderPtr GetDefaultFolder(long folder) = 0;
  // Attaches a personal folder file to the profile.
  virtual void AddStore(const std::string& path) = 0;
  // Detaches the store whose top folder this is.
  virtual void RemoveStore(const FolderPtr& topFolder) = 0;
};

class IApplication {
 public:
  virtual ~IApplication() = default;
  virtual NameSpacePtr GetNamespace(const std::string& type) = 0;
};

}  // namespace ol
