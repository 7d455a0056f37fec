// CZipHint: asks for the password hint that a container carries as its
// comment (template 226). The caller reads `hint` however the dialog ended:
// after a cancel it is what it was before, empty for a new dialog.
#pragma once

#include <string>

#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"

class CZipHint : public CSkinDialog {
 public:
  explicit CZipHint(HWND owner = nullptr);
  std::string hint;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;

 private:
  CSkinButton ok_, exit_;
};
