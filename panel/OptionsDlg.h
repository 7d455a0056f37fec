// COptionsDlg (template 145): the behaviour options and the interface
// language. OK reads them into the settings mirror and ends with IDOK; the
// panel stores and applies them. While open, its window is in
// `theDisk.optionsWnd`, so the panel can close it as cancelled.
#pragma once

#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"

class COptionsDlg : public CSkinDialog {
 public:
  explicit COptionsDlg(HWND owner);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnOK() override;
  void OnFinalDestroy(HWND hwnd) override;

 private:
  // The six check boxes in the order 167, 171, 164, 168, 170, 166.
  int pcLock_ = 0, startup_ = 0, prompt_ = 0, panel_ = 0, topmost_ = 0, autorun_ = 0;
  CSkinButton close_, ok_;
  int languageOffset_ = 0;
};
