// The sync plan's file system on Windows: wide calls on UTF-8 paths.
#pragma once

#include <string>

#include "filetools/SyncPlan.h"

class CWinSyncFileSystem : public ISyncFileSystem {
 public:
  char Separator() const override { return '\\'; }
  std::vector<Entry> List(const std::string& folder) override;
  bool LastWriteTime(const std::string& path, int64_t& time) override;
  std::string FoldCase(const std::string& path) const override;
  void CreateFolder(const std::string& path) override;
  void SetNormalAttributes(const std::string& path) override;
  uint32_t CopyFileOver(const std::string& from, const std::string& to) override;
};

// True when the volume holding `folder` keeps times to 2 seconds (FAT).
bool VolumeKeepsCoarseTimes(const std::string& folder);

// Text conversions between the system code page, UTF-8 and UTF-16.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
std::string Utf8FromAnsi(const std::string& text);
std::string AnsiFromUtf8(const std::string& text);
