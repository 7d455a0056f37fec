#include "filetools/SyncFileSystem_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

// Seconds between 1601 and 1970.
constexpr int64_t kUnixEpochInFileTime = 11644473600LL * kFileTimeSecond;

int64_t FileTime(const timespec& t) {
  return kUnixEpochInFileTime + t.tv_sec * kFileTimeSecond + t.tv_nsec / 100;
}

// errno as the system error numbers the closing message knows.
uint32_t SystemError(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return 5;
    case EROFS:
      return 19;
    case ENOSPC:
    case EDQUOT:
      return 112;
    default:
      return 29;  // a write fault
  }
}

}  // namespace

CPosixSyncFileSystem::CPosixSyncFileSystem() {
  locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  locale_ = l;
}

CPosixSyncFileSystem::~CPosixSyncFileSystem() {
  if (locale_) freelocale(static_cast<locale_t>(locale_));
  if (timeFolderFd_ >= 0) close(timeFolderFd_);
}

std::vector<ISyncFileSystem::Entry> CPosixSyncFileSystem::List(const std::string& folder) {
  // A new folder of the walk: the open folder of the last lookups may be gone.
  if (timeFolderFd_ >= 0) close(timeFolderFd_);
  timeFolderFd_ = -1;
  timeFolder_.clear();
  std::vector<Entry> entries;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return entries;
  while (dirent* d = readdir(dir)) {
    if (!std::strcmp(d->d_name, ".") || !std::strcmp(d->d_name, "..")) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), d->d_name, &st, 0) != 0) continue;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    entries.push_back({d->d_name, S_ISDIR(st.st_mode), FileTime(st.st_mtim)});
  }
  closedir(dir);
  return entries;
}

bool CPosixSyncFileSystem::LastWriteTime(const std::string& path, int64_t& time) {
  const size_t cut = path.rfind('/');
  const std::string folder = cut == std::string::npos ? "." : path.substr(0, cut + 1);
  if (folder != timeFolder_) {
    if (timeFolderFd_ >= 0) close(timeFolderFd_);
    timeFolderFd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    timeFolder_ = folder;
  }
  if (timeFolderFd_ < 0) return false;
  struct stat st {};
  const char* name = path.c_str() + (cut == std::string::npos ? 0 : cut + 1);
  if (fstatat(timeFolderFd_, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return false;
  time = FileTime(st.st_mtim);
  return true;
}

std::string CPosixSyncFileSystem::FoldCase(const std::string& path) const {
  bool ascii = true;
  for (unsigned char c : path) ascii = ascii && c < 0x80;
  if (ascii || !locale_) return ISyncFileSystem::FoldCase(path);
  locale_t l = static_cast<locale_t>(locale_);
  std::string folded;
  folded.reserve(path.size());
  std::mbstate_t in{}, out{};
  const char* p = path.data();
  const char* end = p + path.size();
  locale_t old = uselocale(l);
  while (p < end) {
    wchar_t wc;
    size_t n = std::mbrtowc(&wc, p, static_cast<size_t>(end - p), &in);
    if (n == 0 || n > static_cast<size_t>(end - p)) {  // not UTF-8: keep the byte
      folded += *p++;
      in = {};
      continue;
    }
    char buf[8];
    size_t m =
        std::wcrtomb(buf, static_cast<wchar_t>(towlower_l(static_cast<wint_t>(wc), l)), &out);
    if (m == static_cast<size_t>(-1))
      folded.append(p, n);
    else
      folded.append(buf, m);
    p += n;
  }
  uselocale(old);
  return folded;
}

void CPosixSyncFileSystem::CreateFolder(const std::string& path) {
  mkdir(path.c_str(), 0777);
}

void CPosixSyncFileSystem::SetNormalAttributes(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    chmod(path.c_str(), st.st_mode | S_IWUSR);
}

uint32_t CPosixSyncFileSystem::CopyFileOver(const std::string& from, const std::string& to) {
  auto fail = [this](int error) {
    lastErrno_ = error;
    return SystemError(error);
  };
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail(errno);
  struct stat st {};
  fstat(in, &st);
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    int error = errno;
    close(in);
    return fail(error);
  }
  std::vector<char> buf(1 << 20);
  int error = 0;
  for (;;) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0) error = errno;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && !error;) {
      ssize_t w = write(out, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0)
        error = errno;
      else
        done += w;
    }
    if (error) break;
  }
  // The copy keeps the source's last-write time, as the system's copy does.
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (!error && futimens(out, times) != 0) error = errno;
  if (close(out) != 0 && !error) error = errno;
  close(in);
  return error ? fail(error) : 0;
}

bool KeepsCoarseTimes(const std::string& folder) {
  struct statfs s {};
  if (statfs(folder.c_str(), &s) != 0) return false;
  constexpr long kMsdosMagic = 0x4d44;
  return s.f_type == kMsdosMagic;
}
