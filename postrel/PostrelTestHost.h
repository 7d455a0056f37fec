// A host for running the mail library natively: the emulated Outlook, drive
// letters mapped to folders under a scratch folder, recorded messages and
// wait-cursor calls. Installed for its lifetime.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "components/outlookemu/EmuOutlook.h"
#include "postrel/PostrelHost.h"

class CPostrelTestHost : public IPostrelHost {
 public:
  explicit CPostrelTestHost(std::filesystem::path root)
      : root_(std::move(root)), emu_([this](const std::string& p) { return FilePath(p); }) {
    std::filesystem::create_directories(root_);
    previous_ = PostrelHost();
    SetPostrelHost(this);
  }
  ~CPostrelTestHost() override { SetPostrelHost(previous_); }
  CPostrelTestHost(const CPostrelTestHost&) = delete;
  CPostrelTestHost& operator=(const CPostrelTestHost&) = delete;

  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void BeginWaitCursor() override { ++waitCursorShown; }
  void EndWaitCursor() override { ++waitCursorHidden; }
  std::string ComputerName() override { return computerName; }
  std::string UserName() override { return userName; }
  ol::ApplicationPtr CreateOutlook() override {
    if (outlook) return outlook();
    return outlookInstalled ? emu_.Application() : nullptr;
  }
  std::span<const uint8_t> PstTemplate() override { return pstTemplate; }
  // "X:\a\b" lies in <root>/X/a/b; a path without a drive in <root>.
  std::string FilePath(const std::string& path) override {
    std::string p = path;
    std::filesystem::path base = root_;
    if (p.size() >= 2 && p[1] == ':') {
      base /= std::string(1, p[0]);
      p = p.substr(2);
    }
    for (char& c : p)
      if (c == '\\') c = '/';
    while (!p.empty() && p[0] == '/') p.erase(0, 1);
    return (base / p).string();
  }
  DirResult CreateDir(const std::string& path) override {
    std::error_code ec;
    std::string host = FilePath(path);
    // A drive's root is always there; below it one level at a time, as the
    // system call does: the library walks the path itself.
    if (path.size() >= 2 && path[1] == ':')
      std::filesystem::create_directory(root_ / std::string(1, path[0]), ec);
    if (std::filesystem::create_directory(host, ec)) return DirResult::kCreated;
    return std::filesystem::is_directory(host, ec) ? DirResult::kExists : DirResult::kFailed;
  }
  bool FileExists(const std::string& path) override {
    std::error_code ec;
    return std::filesystem::is_regular_file(FilePath(path), ec);
  }

  bool ReplaceFile(const std::string& from, const std::string& to) override {
    std::error_code ec;
    if (replaceFails) return false;
    std::filesystem::rename(from, to, ec);  // replaces `to`, also on Windows
    return !ec;
  }

  CEmuOutlook& Emu() { return emu_; }
  const std::filesystem::path& Root() const { return root_; }

  std::vector<std::string> messages;
  int waitCursorShown = 0;
  int waitCursorHidden = 0;
  std::string computerName = "PC1";
  std::string userName = "ann";
  bool outlookInstalled = true;
  bool replaceFails = false;  // ReplaceFile fails (the index cannot be put in place)
  // When set, stands in for the emulated Outlook.
  std::function<ol::ApplicationPtr()> outlook;
  std::vector<uint8_t> pstTemplate;

 private:
  std::filesystem::path root_;
  CEmuOutlook emu_;
  IPostrelHost* previous_ = nullptr;
};
