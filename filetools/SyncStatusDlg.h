// CSyncStatusDlg: the list of everything of a PC folder and a drive folder
// with the way each item will be copied (template 188), and the copy on
// "Synchronize". Both folders are full paths in the system code page with
// a trailing "\". The dialog closes itself after the copy.
#pragma once

#include <string>

#include "filetools/SyncFileSystem_win.h"
#include "filetools/SyncPlan.h"
#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"
#include "ui/SkinProgress_win.h"

class CSyncStatusDlg : public CSkinDialog {
 public:
  CSyncStatusDlg(const std::string& pcFolder, const std::string& driveFolder, HWND owner = nullptr);

  const std::vector<SyncItem>& Items() const { return plan_.Items(); }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;  // the copy
  bool ProcessMessage(CMsg& m) override;

 private:
  void FillList();
  void ReportSyncResult(uint32_t error, const std::string& path);

  std::string pcFolder_, driveFolder_;  // UTF-8
  CWinSyncFileSystem files_;
  SyncPlan plan_;
  CSkinButton sync_, exit_;
  CSkinProgress bar_;
  bool copied_ = false;
};

// Whether the pair's times compare to 2 seconds: a folder on the utility
// drive, or a volume that reports FAT (UTF-8 paths).
bool SyncKeepsCoarseTimes(const std::string& pcFolder, const std::string& driveFolder);
