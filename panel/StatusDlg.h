// CStatusDlg (template 227): the About box, with the program's version and
// the firmware version read from the drive's controller.
#pragma once

#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"

class CStatusDlg : public CSkinDialog {
 public:
  explicit CStatusDlg(HWND owner);

 protected:
  bool OnInitDialog() override;

 private:
  CSkinButton ok_;
};
