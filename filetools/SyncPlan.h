// Folder synchronisation between a PC folder and a drive folder: the list of
// every folder and file of either side with the way it will be copied, and
// the copy of that list. The newer file wins by last-write time; nothing is
// deleted.
//
// The list holds first the whole PC tree, each folder before its contents,
// in the order the file system returns the entries, then whatever exists only
// on the drive. An item is listed once per PC path compared without regard
// to case; a hashed index of the folded paths keeps that test constant time.
//
// Paths are narrow strings in the file system's own encoding (UTF-8 in both
// implementations); folders end with the separator.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

// Last-write times in 100-nanosecond units since 1601 (the Windows file time).
inline constexpr int64_t kFileTimeSecond = 10'000'000;

class ISyncFileSystem {
 public:
  struct Entry {
    std::string name;
    bool folder = false;
    int64_t lastWrite = 0;
  };
  virtual ~ISyncFileSystem() = default;
  virtual char Separator() const = 0;
  // The entries of `folder` in the file system's order, without "." and "..";
  // nothing when it cannot be read.
  virtual std::vector<Entry> List(const std::string& folder) = 0;
  // The last-write time of the file `path`; false when there is none.
  virtual bool LastWriteTime(const std::string& path, int64_t& time) = 0;
  // `path` in the form that compares without regard to case.
  virtual std::string FoldCase(const std::string& path) const;

  virtual void CreateFolder(const std::string& path) = 0;  // failure ignored
  // Clears read-only and the other attributes; failure ignored.
  virtual void SetNormalAttributes(const std::string& path) = 0;
  // Copies a file over `to` (replacing it), keeping the last-write time; 0
  // or the system error number (5 access denied, 19 write-protected, 112
  // disk full, others).
  virtual uint32_t CopyFileOver(const std::string& from, const std::string& to) = 0;
};

enum class SyncDirection { ToDrive, ToPc, Equal };

// "=>", "<=" or "=".
const char* SyncMarker(SyncDirection direction);

struct SyncItem {
  std::string pcPath, drivePath;
  SyncDirection direction = SyncDirection::Equal;
  bool IsFolder(char separator) const { return !pcPath.empty() && pcPath.back() == separator; }
};

// Two last-write times count as equal when they are, or, with `coarseTimes`
// (one side keeps times to 2 seconds, as FAT does), when they lie at most 2
// seconds apart: a FAT copy of a PC file is rounded up to the next even
// second and would otherwise look newer at every run.
bool SameLastWrite(int64_t a, int64_t b, bool coarseTimes);

class SyncPlan {
 public:
  SyncPlan(ISyncFileSystem& fs, bool coarseTimes) : fs_(fs), coarseTimes_(coarseTimes) {}

  // Both passes: the PC tree, then the drive tree. Roots end with the separator.
  void Build(const std::string& pcRoot, const std::string& driveRoot);
  // One walk; pass 0 walks the PC side, pass 1 the drive side.
  void ListFolderPair(const std::string& folder, const std::string& root,
                      const std::string& otherRoot, int pass);

  const std::vector<SyncItem>& Items() const { return items_; }

 private:
  ISyncFileSystem& fs_;
  bool coarseTimes_;
  std::vector<SyncItem> items_;
  std::unordered_set<std::string> listed_;  // folded PC paths
};

struct SyncFailure {
  uint32_t error = 0;  // 0: every item was copied
  std::string path;    // the target that failed
};

// Copies the items in order; after each one `progress` gets (index x 128) /
// count, and 128 after the last. Stops at the first failed copy.
SyncFailure RunSyncCopy(ISyncFileSystem& fs, const std::vector<SyncItem>& items,
                        const std::function<void(int)>& progress);

// The closing message: `text(number)` gives the language string.
std::string SyncResultMessage(uint32_t error, const std::string& path,
                              const std::function<std::string(int)>& text);
