// CFilePasswordDlg: the password prompt for one container (template 162),
// run by the zip component's password event. It shows the file's name and,
// when the "?" is clicked, the container's hint. On OK (result IDOK) the
// caller reads `password`.
#pragma once

#include <string>

#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"

class CFilePasswordDlg : public CSkinDialog {
 public:
  explicit CFilePasswordDlg(HWND owner = nullptr);
  std::string fileName;  // given by the caller
  std::string hint;      // given by the caller
  std::string password;  // typed

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  bool ProcessMessage(CMsg& m) override;

 private:
  std::string fileLine_;
  CSkinButton ok_, exit_;
};
