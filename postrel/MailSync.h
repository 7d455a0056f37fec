// Copying the PC's Outlook folders into the drive's store and bringing the
// drive's changes back. The folder and item routines catch Outlook's errors
// themselves and answer none; CopyMailItem and SyncMailItem answer 1/0.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "postrel/IndexFile.h"
#include "postrel/OutlookModel.h"

// An OLE Automation date, or none when not given.
using OptDate = std::optional<double>;

// The drive store's top folder among the namespace's top-level folders,
// searched from the last.
ol::FolderPtr FindStoreRoot(const ol::NameSpacePtr& ns);
ol::FolderPtr FindOrCreateSubFolder(const ol::FolderPtr& parent, const std::string& name,
                                    long type);
// The type is passed on only for the default folders that hold something
// other than mail (and the Inbox, Drafts); 3, 4 and 5 give a plain folder.
ol::FolderPtr AddSubFolder(const ol::FolderPtr& parent, const std::string& name, long type);

// Empty string / 0 when the item does not answer.
std::string GetItemEntryID(const ol::ItemPtr& item);
double GetItemModifiedTime(const ol::ItemPtr& item);
// Whether Class is one of the item kinds the library moves.
bool IsHandledItemClass(long cls);

// Deletes item for good: moved into bin (the Deleted Items folder of its
// store) and deleted there, since Outlook's Delete of an item elsewhere only
// moves it to Deleted Items. Without a bin, or when that move fails, a plain
// Delete. Errors are swallowed.
void DeleteForGood(const ol::ItemPtr& item, const ol::FolderPtr& bin);

// Copies item into target and records the pair; returns the item as it now is
// in target, or none when nothing was copied (`failed` tells an item that
// should have been copied but could not be from one left out by its class
// or dates). The copy is a duplicate made beside the item and moved into
// target; when the move fails, the duplicate is deleted for good (sourceBin:
// the Deleted Items of the item's store) and nothing is copied.
ol::ItemPtr CopyItem(const ol::ItemPtr& item, const ol::FolderPtr& target, CIndexFile* indexFile,
                     CIndexList* indexList, OptDate from, OptDate to,
                     const ol::FolderPtr& sourceBin = nullptr, bool* failed = nullptr);
// Removes item from items (by identity) and deletes it for good in Outlook
// (see DeleteForGood); 0 when it is not there or does not answer its class.
int DeleteItem(std::vector<ol::ItemPtr>& items, const ol::ItemPtr& item,
               const ol::FolderPtr& bin = nullptr);
// Both walks answer how many items (or folders) could not be copied.
int CopyFolder(const ol::FolderPtr& source, const ol::FolderPtr& target, CIndexFile* indexFile,
               OptDate from, OptDate to, const ol::FolderPtr& sourceBin = nullptr);
// source is a drive folder, target the PC folder it comes back into; the bins
// are the Deleted Items folders of the drive's store and of the PC's.
int SyncFolder(const ol::FolderPtr& source, const ol::FolderPtr& target, CIndexList& indexList,
                const ol::FolderPtr& sourceBin = nullptr, const ol::FolderPtr& targetBin = nullptr);

// The name of the Deleted Items folder under the top of a store made from
// the library's template, whatever the PC's own Deleted Items is called.
inline constexpr char kTemplateDeletedItems[] = "Deleted Items";

// The library's operations (the exported functions forward here).
int InitSyncMailOp(char drive);
int LoginOutlookOp(const char* account);
int LogoutOutlookOp();
int CopyMailItemOp(double from, double to);
int SyncMailItemOp();
