// The language dialog of start-up (template 223): the eleven languages in a
// combo box, a check box that suppresses the dialog at later starts, OK and
// close. OK stores the choice; close or Escape gives English for this run
// and stores nothing.
#pragma once

#include "base/SettingsBlock.h"
#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"

class CLangSelector : public CSkinDialog {
 public:
  // `settings` is the settings block whose language the dialog changes.
  explicit CLangSelector(CSettingsBlock& settings, HWND owner = nullptr);

 protected:
  bool OnInitDialog() override;
  bool ProcessMessage(CMsg& m) override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void OnDontShowClicked();
  CSkinButton ok_;
  CSkinButton close_;
  CSettingsBlock& settings_;
  int languageOffset_ = 0;
};
