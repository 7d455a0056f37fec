// CDosBootDlg: the DOS boot disk (template 170): FAT16 or FAT32 and the
// folder with IO.SYS, MSDOS.SYS and COMMAND.COM; after the warning OK lays
// out the drive, copies and marks the system files and puts the program's
// own file back on the drive. The layout steps are CDosBootWriter's.
#pragma once

#include <string>

#include "boottools/DosBootHost_win.h"
#include "boottools/DosBootLayout.h"
#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"

class CDosBootDlg : public CSkinDialog {
 public:
  explicit CDosBootDlg(HWND owner = nullptr);

  std::string dosFolder;  // bound to the edit
  std::string info;       // bound to the information text
  int fat32 = 0;          // 0: "FAT 16", 1: "FAT 32"

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  bool ProcessMessage(CMsg& m) override;
  void OnOK() override;
  // The system's folder browser; false when cancelled. Tests choose instead.
  virtual bool ChooseFolder(std::string& folder);
  // Opens the drive's root in a normal window (tests look instead).
  virtual void OpenDriveFolder(const std::string& root);
  // The writer's system (tests give another).
  virtual dosboot::IDosBootHost& Host() { return host_; }

 private:
  void OnBrowse();
  void PutProgramBack(char letter);

  CWinDosBootHost host_;
  CSkinButton browse_, ok_, exit_;
};
