// The flow UI of the program: messages through CMessageDlg, work behind
// CFormatDlg, the shell for Explorer windows and folders.
#pragma once

#include <windows.h>

#include "ui/FlowUi.h"

class CWinFlowUi : public IFlowUi {
 public:
  // `owner`: the window the message boxes and popups belong to (may be null).
  explicit CWinFlowUi(HWND owner = nullptr) : owner_(owner) {}

  int ShowMessage(MessageKind kind, const std::string& text) override;
  void RunWithWait(const std::string& text, bool stepping,
                   const std::function<void(IProgressSink&)>& work) override;
  void CloseExplorerWindows() override;
  void RefreshExplorerWindows() override;
  void OpenFolder(const std::string& path) override;
  void SetWaitCursor(bool on) override;

 private:
  HWND owner_;
  int waitCursorDepth_ = 0;
  HCURSOR savedCursor_ = nullptr;
};
