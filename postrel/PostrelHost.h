// What the mail library needs from the machine it runs on: message boxes, the
// wait cursor, the computer and user names, Outlook's Application object, its
// own embedded template, and files. The DLL installs the Windows host; native
// tests install one over the emulated Outlook and a temporary folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "postrel/OutlookModel.h"

class IPostrelHost {
 public:
  virtual ~IPostrelHost() = default;
  // An OK-only message box, shown while the call is in progress.
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
  // NetBIOS computer name and the logged-on user's name.
  virtual std::string ComputerName() = 0;
  virtual std::string UserName() = 0;
  // Outlook's Application object, created and running; null when it cannot be
  // created, started or asked for its application interface.
  virtual ol::ApplicationPtr CreateOutlook() = 0;
  // The embedded empty personal folder file; empty when the resource is missing.
  virtual std::span<const uint8_t> PstTemplate() = 0;
  // The file-system name of a path as the library builds it ("X:\Outlook
  // Data\..."); the same string on Windows.
  virtual std::string FilePath(const std::string& path) = 0;
  enum class DirResult { kCreated, kExists, kFailed };
  virtual DirResult CreateDir(const std::string& path) = 0;
  // Whether path (as the library builds it) names an existing file, not a
  // folder; the file is not opened.
  virtual bool FileExists(const std::string& path) = 0;
  // Puts the file `from` in the place of `to` in one step, replacing what is
  // there (file-system names, as FilePath gives them); false when it cannot.
  virtual bool ReplaceFile(const std::string& from, const std::string& to) = 0;
};

// The process-wide host; SetPostrelHost(nullptr) leaves none installed, and
// every exported operation then fails.
IPostrelHost* PostrelHost();
void SetPostrelHost(IPostrelHost* host);

// Shows the wait cursor for the lifetime of a scope.
class CWaitCursor {
 public:
  explicit CWaitCursor(IPostrelHost& host) : host_(host) { host_.BeginWaitCursor(); }
  ~CWaitCursor() { host_.EndWaitCursor(); }
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  IPostrelHost& host_;
};
