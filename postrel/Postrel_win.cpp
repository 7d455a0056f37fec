// Postrel.dll: the exported functions and the Windows host under them.
#include "postrel/Postrel.h"

#include <windows.h>

#include <cstdio>

#include "postrel/MailSync.h"
#include "postrel/OutlookDispatch_win.h"
#include "postrel/PostrelHost.h"

namespace {

constexpr WORD kTemplateResourceId = 1000;
constexpr const char* kTemplateResourceType = "SyncMail";
constexpr const char* kMessageCaption = "Mail Synchronize";

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&ThisModule), &module);
  return module;
}

class CWinPostrelHost : public IPostrelHost {
 public:
  // With POSTREL_MESSAGE_LOG naming a file, messages are appended to it, one
  // a line, instead of being shown: tests and unattended demo runs.
  void ShowMessage(const std::string& text) override {
    char log[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("POSTREL_MESSAGE_LOG", log, sizeof log);
    if (n > 0 && n < sizeof log) {
      if (std::FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%s\n", text.c_str());
        std::fclose(f);
      }
      return;
    }
    MessageBoxA(GetActiveWindow(), text.c_str(), kMessageCaption, MB_OK);
  }
  void BeginWaitCursor() override {
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    if (waitDepth_++ == 0) restore_ = previous;
  }
  void EndWaitCursor() override {
    if (waitDepth_ > 0 && --waitDepth_ == 0) SetCursor(restore_);
  }
  std::string ComputerName() override {
    char name[16] = {};
    DWORD size = sizeof name;
    return GetComputerNameA(name, &size) ? std::string(name) : std::string();
  }
  std::string UserName() override {
    char name[261] = {};
    DWORD size = sizeof name;
    return GetUserNameA(name, &size) ? std::string(name) : std::string();
  }
  ol::ApplicationPtr CreateOutlook() override { return CreateOutlookApplication(); }
  std::span<const uint8_t> PstTemplate() override {
    HMODULE module = ThisModule();
    HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(kTemplateResourceId), kTemplateResourceType);
    DWORD size = res ? SizeofResource(module, res) : 0;
    HGLOBAL loaded = size ? LoadResource(module, res) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return {};
    return {static_cast<const uint8_t*>(data), size};
  }
  std::string FilePath(const std::string& path) override { return path; }
  DirResult CreateDir(const std::string& path) override {
    if (CreateDirectoryA(path.c_str(), nullptr)) return DirResult::kCreated;
    return GetLastError() == ERROR_ALREADY_EXISTS ? DirResult::kExists : DirResult::kFailed;
  }
  bool FileExists(const std::string& path) override {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool ReplaceFile(const std::string& from, const std::string& to) override {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  }

 private:
  int waitDepth_ = 0;
  HCURSOR restore_ = nullptr;
};

CWinPostrelHost& Host() {
  static CWinPostrelHost host;
  SetPostrelHost(&host);
  return host;
}

}  // namespace

int InitSyncMail(char drive) {
  Host();
  return InitSyncMailOp(drive);
}

int LoginOutlook(char* account) {
  Host();
  return LoginOutlookOp(account);
}

int LogoutOutlook() {
  Host();
  return LogoutOutlookOp();
}

int CopyMailItem(double from, double to) {
  Host();
  return CopyMailItemOp(from, to);
}

int SyncMailItem() {
  Host();
  return SyncMailItemOp();
}
