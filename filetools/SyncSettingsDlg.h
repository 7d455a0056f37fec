// CSyncSettingsDlg: chooses the folder pair of File Synchronize (template
// 185): a free pair, Favorites or My Documents, each against a folder on
// the drive; remembers the choice in the settings key ("HostSyncPath",
// "USBSyncPath", "USBSyncFavo", "USBSyncDoc"; drive folders relative to the
// root, so they follow the letter) and runs CSyncStatusDlg on OK.
#pragma once

#include <string>

#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"

class CSyncSettingsDlg : public CSkinDialog {
 public:
  explicit CSyncSettingsDlg(HWND owner = nullptr);

  std::string pcFolder, driveFolder;  // bound to the two edits
  std::string hostSyncPath, usbSyncPath, usbSyncFavo, usbSyncDoc;
  int mode = 0;  // 0 free pair, 1 Favorites, 2 My Documents

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  bool ProcessMessage(CMsg& m) override;
  void OnOK() override;
  // Runs the status dialog on the two folders (tests look instead).
  virtual void RunStatus(const std::string& pc, const std::string& drive);

 private:
  void OnFolder();
  void OnFavorites();
  void OnDocuments();
  void OnBrowsePc();
  void OnBrowseDrive();
  void Browse(int edit, int captionText);
  void ReadSettings();
  void SaveSettings();
  std::string DriveRoot() const;

  CSkinButton browsePc_, browseDrive_, ok_, exit_;
};
