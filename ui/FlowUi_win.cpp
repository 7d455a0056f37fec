#include "ui/FlowUi_win.h"

#include <shellapi.h>

#include "device/Explorer_win.h"
#include "ui/FormatDlg.h"
#include "ui/MessageDlg.h"
#include "ui/SkinProgress_win.h"

namespace {

// Progress of a worker, reported through the shared wait bar.
class CWaitBarSink : public IProgressSink {
 public:
  void SetRange(int min, int max) override { g_waitProgress.SetRange(min, max); }
  void SetPos(int pos) override { g_waitProgress.SetPos(pos); }
  void SetStep(int step) override { g_waitProgress.SetStep(step); }
  void StepIt() override { g_waitProgress.StepIt(); }
};

}  // namespace

int CWinFlowUi::ShowMessage(MessageKind kind, const std::string& text) {
  return CMessageDlg::Show(owner_, kind, text) == IDOK ? kIdOk : kIdCancel;
}

void CWinFlowUi::RunWithWait(const std::string& text, bool stepping,
                             const std::function<void(IProgressSink&)>& work) {
  CFormatDlg popup(owner_);
  popup.text = text;
  popup.stepping = stepping;
  CWaitBarSink sink;
  popup.RunWithWorker([&] { work(sink); });
}

void CWinFlowUi::CloseExplorerWindows() {
  EnumWindows(&::CloseDriveExplorerWindows, 0);
}

void CWinFlowUi::RefreshExplorerWindows() {
  EnumWindows(&::RefreshExplorerWindows, 0);
}

void CWinFlowUi::OpenFolder(const std::string& path) {
  ShellExecuteA(owner_, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CWinFlowUi::SetWaitCursor(bool on) {
  if (on) {
    if (waitCursorDepth_++ == 0) savedCursor_ = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  } else if (waitCursorDepth_ > 0 && --waitCursorDepth_ == 0) {
    SetCursor(savedCursor_ ? savedCursor_ : LoadCursor(nullptr, IDC_ARROW));
  }
}
