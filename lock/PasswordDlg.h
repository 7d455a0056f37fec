// The password prompt of a running lock (dialog 222): a plain modal dialog
// with a caption, owned by the lock window. It ends with IDOK only when the
// typed text equals the lock password exactly; a wrong entry empties the
// edit and the prompt stays open. Every 500 ms it takes the foreground and
// puts the focus back into the edit.
#pragma once

#include <string>

#include "ui/Dialog_win.h"

class CPasswordDlg : public CDialog {
 public:
  CPasswordDlg(const std::string& lockPassword, HWND owner);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  bool ProcessMessage(CMsg& m) override;
  void OnOK() override;

 private:
  LRESULT OnTimer(WPARAM, LPARAM);

  const std::string& lockPassword_;
  std::string m_strPassword;
  std::string m_strLabel;
};
