#include "filetools/FileEncryptor_win.h"

#include <shlobj.h>
#include <windows.h>

#include <cstring>

#include "filetools/ContainerNames.h"
#include "filetools/ZipComponent.h"

namespace zc = zipcomponent;

CFileEncryptor* g_pEncryptDlg = nullptr;
std::string g_strLastPromptFile;
uint16_t g_nAbandonedFiles = 0;

namespace {

bool Readable(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

void Notify(LONG event, const std::string& path) {
  SHChangeNotify(event, SHCNF_PATHA, path.c_str(), nullptr);
}

// The component for one operation: loaded, bound and instantiated here,
// freed and unloaded when it goes out of scope.
class CZipInstance {
 public:
  CZipInstance() {
    module_ = LoadLibraryA(zc::kLibraryName);
    if (!module_) return;
    table_ = reinterpret_cast<void* const*>(GetProcAddress(module_, zc::kTableName));
    if (table_) handle_ = Call<uint32_t (*)()>(zc::kCreate)();
  }
  ~CZipInstance() {
    if (handle_) Call<uint32_t (*)(uint32_t)>(zc::kFree)(handle_);
    if (module_) FreeLibrary(module_);
  }
  CZipInstance(const CZipInstance&) = delete;
  CZipInstance& operator=(const CZipInstance&) = delete;

  bool Ready() const { return handle_ != 0; }
  uint32_t Text(zc::Entry e, const std::string& s) {
    return Call<uint32_t (*)(uint32_t, const char*)>(e)(handle_, s.c_str());
  }
  uint32_t Flag(zc::Entry e, int32_t v) {
    return Call<uint32_t (*)(uint32_t, int32_t)>(e)(handle_, v);
  }
  uint32_t Run(zc::Entry e) { return Call<uint32_t (*)(uint32_t)>(e)(handle_); }
  uint32_t SetCallback(zc::EventCallback cb) {
    return Call<uint32_t (*)(uint32_t, zc::EventCallback)>(zc::kSetCallback)(handle_, cb);
  }
  uint32_t Query(int32_t (&r)[5]) {
    using Fn = uint32_t (*)(uint32_t, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*);
    return Call<Fn>(zc::kQuery)(handle_, &r[0], &r[1], &r[2], &r[3], &r[4]);
  }

 private:
  template <typename Fn>
  Fn Call(size_t entry) const {
    return reinterpret_cast<Fn>(table_[entry]);
  }
  HMODULE module_ = nullptr;
  void* const* table_ = nullptr;
  uint32_t handle_ = 0;
};

std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".\\") : path.substr(0, cut + 1);
}

}  // namespace

CFileEncryptor::CFileEncryptor(IFileEncryptUi& ui) : ui_(ui) {}

int CFileEncryptor::EncryptFile(const std::string& source, bool replace) {
  const std::string container = ContainerName(source);
  if (Readable(container)) return 0;  // an existing container is never overwritten
  CZipInstance zip;
  if (!zip.Ready()) return 0;
  char tempFolder[256] = {};
  char temp[MAX_PATH] = {};
  std::string work = container;
  if (GetTempPathA(sizeof tempFolder, tempFolder) && GetTempFileNameA(tempFolder, "USZ", 0, temp)) {
    DeleteFileA(temp);
    work = temp;
  }
  zipping = 1;
  zip.SetCallback(&ZipEventCallback);
  zip.Text(zc::kSetArchive, work);
  zip.Flag(zc::kSetKeepFolders, 0);
  // The source goes only once its container is in place (below): the work
  // file may sit on another volume, and a move that fails must not leave
  // the user with neither.
  zip.Flag(zc::kSetRemoveSource, 0);
  zip.Run(zc::kClearSourceFiles);
  zip.Text(zc::kSetSourceFile, source);
  if (!password.empty()) zip.Text(zc::kSetPassword, password);
  if (zip.Run(zc::kMake) != 0) {
    DeleteFileA(work.c_str());
    return 0;
  }
  if (work != container && !MoveFileExA(work.c_str(), container.c_str(), MOVEFILE_COPY_ALLOWED)) {
    DeleteFileA(work.c_str());
    return 0;
  }
  Notify(SHCNE_CREATE, container);
  if (replace && DeleteFileA(source.c_str())) Notify(SHCNE_DELETE, source);
  return 1;
}

int CFileEncryptor::DecryptFile(const std::string& container, bool replace) {
  const std::string target = TargetName(container);
  if (target.empty()) return 0;
  const std::string backup = BackupName(target);
  // An existing file goes to its backup name first; when that fails, the
  // file fails instead of being overwritten.
  bool movedAside = false;
  if (!replace && Readable(target)) {
    if (!MoveFileA(target.c_str(), backup.c_str())) return 0;
    movedAside = true;
  }
  bool restored = false;
  {
    CZipInstance zip;
    if (zip.Ready()) {
      zipping = 0;
      zip.SetCallback(&ZipEventCallback);
      zip.Text(zc::kSetArchive, container);
      zip.Flag(zc::kSetKeepFolders, 0);
      // The container's own folder: what the current directory is after the
      // file choice, without relying on it.
      zip.Text(zc::kSetExtractFolder, FolderOf(container));
      int32_t results[5] = {};
      // Only a container whose one member comes out as the target name.
      if (zip.Query(results) == 0 && results[0] == 1 && results[1] == 1) {
        if (!password.empty()) zip.Text(zc::kSetPassword, password);
        restored = zip.Run(zc::kExtract) == 0 && Readable(target);
      }
    }
  }
  if (!restored) {
    if (movedAside) MoveFileA(backup.c_str(), target.c_str());
    return 0;
  }
  DeleteFileA(container.c_str());
  Notify(SHCNE_CREATE, target);
  Notify(SHCNE_DELETE, container);
  return 1;
}

void CFileEncryptor::ZipEventCallback(int32_t event, uint8_t* record) {
  CFileEncryptor* dlg = g_pEncryptDlg;
  if (!dlg || !record) return;
  char* text = reinterpret_cast<char*>(record + zc::kRecordText);
  if (event == zc::kEventComment) {
    if (dlg->zipping) {
      const size_t n = std::min(dlg->hint.size(), zc::kCommentBufferSize - 1);
      std::memcpy(text, dlg->hint.data(), n);
      text[n] = '\0';
    } else {
      dlg->hint.assign(text, strnlen(text, zc::kCommentBufferSize));
    }
    return;
  }
  if (event != zc::kEventPassword || dlg->zipping) return;
  const std::string file(text, strnlen(text, zc::kNameBufferSize));
  // The same file asked for again: the password just tried was wrong.
  if (file == g_strLastPromptFile)
    dlg->ui_.ShowIncorrectPassword();
  else
    g_strLastPromptFile = file;
  std::string typed;
  int32_t retry = 0;
  if (dlg->ui_.AskPassword(file, dlg->hint, typed)) {
    char* buffer = reinterpret_cast<char*>(record + zc::kRecordPassword);
    const size_t n = std::min(typed.size(), zc::kPasswordBufferSize - 1);
    std::memcpy(buffer, typed.data(), n);
    buffer[n] = '\0';
    dlg->password = typed;
    retry = 1;
  } else {
    ++g_nAbandonedFiles;
  }
  std::memcpy(record + zc::kRecordRetry, &retry, sizeof retry);
}

std::vector<std::string> CFileEncryptor::EncryptBatch(const std::vector<std::string>& files,
                                                      const std::function<bool()>& replaceBox,
                                                      const std::function<void(int)>& bar) {
  std::vector<std::string> failed;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!EncryptFile(files[i], replaceBox())) failed.push_back(files[i]);
    if (bar) bar(static_cast<int>((i + 1) * 64 / files.size()));
  }
  return failed;
}

std::vector<std::string> CFileEncryptor::DecryptBatch(const std::vector<std::string>& files,
                                                      const std::function<bool()>& replaceBox,
                                                      const std::function<void(int)>& bar) {
  g_strLastPromptFile.clear();
  g_nAbandonedFiles = 0;
  std::vector<std::string> failed;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!DecryptFile(files[i], replaceBox())) failed.push_back(files[i]);
    if (bar) bar(static_cast<int>((i + 1) * 64 / files.size()));
  }
  return failed;
}

std::string BatchEndMessage(bool decrypting, const std::vector<std::string>& failed,
                            const std::function<std::string(int)>& text) {
  if (failed.empty() && !(decrypting && g_nAbandonedFiles)) return text(decrypting ? 304 : 303);
  std::string message = text(231);
  constexpr size_t kShown = 5;  // the message box has room for a few names
  for (size_t i = 0; i < failed.size() && i < kShown; ++i) {
    const size_t cut = failed[i].find_last_of("\\/");
    message += (i ? ", " : "\r\n") + failed[i].substr(cut == std::string::npos ? 0 : cut + 1);
  }
  if (failed.size() > kShown) message += ", ...";
  return message;
}
