// CMessageDlg: the program's message box (template 149, skin 147): an icon,
// the message and one button (failure, success) or two (question). The
// result is IDOK for the OK button, IDCANCEL for the second button, a click
// on the background or Escape. It replaces the system's message box
// everywhere.
#pragma once

#include <cstdint>
#include <string>

#include "ui/FlowUi.h"
#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"

class CMessageDlg : public CSkinDialog {
 public:
  explicit CMessageDlg(HWND owner = nullptr);

  uint8_t kind = MSG_FAILURE;
  std::string text;

  // Runs a message box of `kind` with `text`; IDOK or IDCANCEL.
  static int Show(HWND owner, MessageKind kind, const std::string& text);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  bool ProcessMessage(CMsg& m) override;

 private:
  LRESULT OnLButtonDown(WPARAM, LPARAM);

  CSkinButton second_, ok_, icon_;
};
