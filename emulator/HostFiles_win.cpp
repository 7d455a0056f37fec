#include <windows.h>

#include <filesystem>
#include <system_error>

#include "emulator/FatVolume.h"
#include "emulator/HostFiles.h"

namespace emu {

namespace {

// 100-nanosecond steps from 1601 to 1970.
constexpr int64_t kEpochDelta = 116444736000000000LL;

std::wstring Wide(const std::string& path) {
  return std::filesystem::path(path).wstring();
}

}  // namespace

uint8_t HostAttributes(const std::string& path, bool directory) {
  const DWORD a = GetFileAttributesW(Wide(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return 0;
  uint8_t out = directory ? 0 : kFatArchive;
  if (!directory && (a & FILE_ATTRIBUTE_READONLY)) out |= kFatReadOnly;
  if (a & FILE_ATTRIBUTE_HIDDEN) out |= kFatHidden;
  if (a & FILE_ATTRIBUTE_SYSTEM) out |= kFatSystem;
  return out;
}

bool SetHostAttributes(const std::string& path, bool directory, uint8_t attributes) {
  DWORD a = 0;
  if (!directory && (attributes & kFatReadOnly)) a |= FILE_ATTRIBUTE_READONLY;
  if (attributes & kFatHidden) a |= FILE_ATTRIBUTE_HIDDEN;
  if (attributes & kFatSystem) a |= FILE_ATTRIBUTE_SYSTEM;
  if (!a) a = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesW(Wide(path).c_str(), a) != 0;
}

int64_t HostModified(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &d)) return 0;
  const int64_t t = (static_cast<int64_t>(d.ftLastWriteTime.dwHighDateTime) << 32) |
                    d.ftLastWriteTime.dwLowDateTime;
  return (t - kEpochDelta) / 10000000;
}

bool SetHostModified(const std::string& path, int64_t unixSeconds) {
  HANDLE h = CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const int64_t t = unixSeconds * 10000000 + kEpochDelta;
  FILETIME ft{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
  const BOOL ok = SetFileTime(h, nullptr, &ft, &ft);
  CloseHandle(h);
  return ok != 0;
}

bool RemoveHostTree(const std::string& path) {
  // Windows refuses to delete read-only files: clear them first.
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    SetFileAttributesW(it->path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  std::filesystem::remove_all(path, ec);
  return !ec;
}

}  // namespace emu
