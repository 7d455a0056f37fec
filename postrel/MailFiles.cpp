#include "postrel/MailFiles.h"

#include <cstdio>

#include "postrel/PostrelGlobals.h"
#include "postrel/PostrelHost.h"

std::string DefaultAccountName() {
  IPostrelHost* host = PostrelHost();
  if (!host) return "-";
  return host->ComputerName() + "-" + host->UserName();
}

std::string GetAccountFolder(const char* name) {
  std::string account = (name && *name) ? std::string(name) : DefaultAccountName();
  return g_strDataFolder + account + "\\";
}

std::string GetPstPath(const char* name) {
  return GetAccountFolder(name) + g_strStoreName + ".pst";
}

std::string GetUpiPath(const char* name) {
  return GetAccountFolder(name) + g_strStoreName + ".upi";
}

void MakeDirectories(const std::string& path) {
  IPostrelHost* host = PostrelHost();
  if (!host) return;
  auto isSep = [](char c) { return c == '\\' || c == '/'; };
  size_t pos = 0;
  if (path.size() >= 2 && isSep(path[0]) && isSep(path[1])) {
    pos = 2;  // a network path: its server part is not a folder
  } else if (path.size() >= 3 && path[1] == ':' && isSep(path[2])) {
    pos = 3;  // the drive root exists or nothing does
  }
  // Each folder ends at a separator or at the end of the path.
  for (; pos <= path.size(); ++pos) {
    bool end = pos == path.size() || isSep(path[pos]);
    if (!end || pos == 0 || isSep(path[pos - 1])) continue;
    if (host->CreateDir(path.substr(0, pos)) == IPostrelHost::DirResult::kFailed) return;
  }
}

int WritePstTemplate() {
  IPostrelHost* host = PostrelHost();
  if (!host) return 0;
  auto image = host->PstTemplate();
  if (image.empty()) {
    host->ShowMessage(postrel_text::kCreatePstFailed);
    return 0;
  }
  MakeDirectories(GetAccountFolder(nullptr));
  std::FILE* f = std::fopen(host->FilePath(GetPstPath(nullptr)).c_str(), "wb");
  bool ok = f != nullptr;
  if (f) {
    ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    ok = (std::fclose(f) == 0) && ok;
  }
  if (!ok) {
    host->ShowMessage(postrel_text::kCloseOutlook);
    return 0;
  }
  return 1;
}
