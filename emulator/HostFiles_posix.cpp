#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "emulator/FatVolume.h"
#include "emulator/HostFiles.h"

namespace emu {

namespace {
constexpr const char* kDosAttrib = "user.DOSATTRIB";
}

uint8_t HostAttributes(const std::string& path, bool directory) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  uint8_t a = directory ? 0 : kFatArchive;
  if (!directory && !(st.st_mode & 0222)) a |= kFatReadOnly;
  char buf[32] = {};
  const ssize_t n = getxattr(path.c_str(), kDosAttrib, buf, sizeof buf - 1);
  if (n > 0) a |= static_cast<uint8_t>(std::strtoul(buf, nullptr, 0) & (kFatHidden | kFatSystem));
  return a;
}

bool SetHostAttributes(const std::string& path, bool directory, uint8_t attributes) {
  const uint8_t dos = attributes & (kFatHidden | kFatSystem);
  if (dos) {
    char buf[16];
    const int n = std::snprintf(buf, sizeof buf, "0x%x", dos);
    if (setxattr(path.c_str(), kDosAttrib, buf, static_cast<size_t>(n), 0) != 0) return false;
  } else {
    removexattr(path.c_str(), kDosAttrib);
  }
  if (directory) return true;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  const mode_t mode = (attributes & kFatReadOnly) ? (st.st_mode & ~0222) : (st.st_mode | 0200);
  return chmod(path.c_str(), mode) == 0;
}

int64_t HostModified(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : 0;
}

bool SetHostModified(const std::string& path, int64_t unixSeconds) {
  struct timespec times[2] = {{static_cast<time_t>(unixSeconds), 0},
                              {static_cast<time_t>(unixSeconds), 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool RemoveHostTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);  // the owner may remove read-only files
  return !ec;
}

}  // namespace emu
