// The sync plan's file system on Linux (tesselctl and the native tests).
#pragma once

#include <string>

#include "filetools/SyncPlan.h"

class CPosixSyncFileSystem : public ISyncFileSystem {
 public:
  CPosixSyncFileSystem();
  ~CPosixSyncFileSystem() override;
  char Separator() const override { return '/'; }
  std::vector<Entry> List(const std::string& folder) override;
  bool LastWriteTime(const std::string& path, int64_t& time) override;
  std::string FoldCase(const std::string& path) const override;
  void CreateFolder(const std::string& path) override;
  void SetNormalAttributes(const std::string& path) override;
  uint32_t CopyFileOver(const std::string& from, const std::string& to) override;

  // The errno of the last failed copy, for a fuller message.
  int LastErrno() const { return lastErrno_; }

 private:
  void* locale_ = nullptr;  // a UTF-8 locale for folding, when there is one
  int lastErrno_ = 0;
  // The folder of the last time asked for, open: the plan asks for the
  // files of one folder in a row, and a lookup relative to it spares the
  // walk of the whole path each time.
  std::string timeFolder_;
  int timeFolderFd_ = -1;
};

// True when the file system holding `folder` keeps last-write times to 2
// seconds (FAT).
bool KeepsCoarseTimes(const std::string& folder);
