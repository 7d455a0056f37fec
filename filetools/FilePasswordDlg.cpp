#include "filetools/FilePasswordDlg.h"

#include "filetools/FileToolsRes.h"
#include "res/ui/UiRes.h"
#include "ui/LoadText.h"

namespace {
constexpr int kPasswordLimit = 16;
}

CFilePasswordDlg::CFilePasswordDlg(HWND owner)
    : CSkinDialog(IDD_FILE_PASSWORD, owner, IDB_SKIN_SMALL, kSkinKey) {}

void CFilePasswordDlg::DoDataExchange(CDataExchange& dx) {
  dx.Text(IDC_FPW_FILE, fileLine_);
  dx.Text(IDC_FPW_PASSWORD, password);
}

bool CFilePasswordDlg::OnInitDialog() {
  fileLine_ = LoadText(306) + "     " + fileName;
  CSkinDialog::OnInitDialog();
  ApplyJapaneseFont(
      {IDC_FPW_FILE, IDC_FPW_PASSWORD_LABEL, IDC_FPW_HINT_LABEL, IDC_FPW_PASSWORD, IDC_FPW_HINT});
  ok_.SubclassDlgItem(IDOK, Handle());
  ok_.SetImage(IDB_BTN_OK_SMALL, kSkinKey);
  ok_.SetHint(LoadText(150));
  ok_.SetSeeThrough();
  exit_.SubclassDlgItem(IDCANCEL, Handle());
  exit_.SetImage(IDB_BTN_EXIT_SMALL, kSkinKey);
  exit_.SetHint(LoadText(151));
  exit_.SetSeeThrough();
  SetDlgItemTextA(Handle(), IDC_FPW_PASSWORD_LABEL, LoadText(300).c_str());
  SetDlgItemTextA(Handle(), IDC_FPW_HINT_LABEL, LoadText(301).c_str());
  SendDlgItemMessageA(Handle(), IDC_FPW_PASSWORD, EM_LIMITTEXT, kPasswordLimit, 0);
  // The see-through labels changed text and font after the first paint.
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  SetFocus(Item(IDC_FPW_PASSWORD));
  return false;  // the focus is set
}

// The skinned dialog answers its whole surface as caption, so a click on
// the "?" arrives as a non-client click, in screen coordinates; any other
// such click drags the dialog as usual.
bool CFilePasswordDlg::ProcessMessage(CMsg& m) {
  if (m.message == WM_NCLBUTTONDOWN) {
    RECT rc;
    GetWindowRect(Item(IDC_FPW_HINT), &rc);
    const POINT pt{static_cast<short>(LOWORD(m.lParam)), static_cast<short>(HIWORD(m.lParam))};
    if (PtInRect(&rc, pt)) {
      SetDlgItemTextA(Handle(), IDC_FPW_HINT, hint.c_str());
      RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      m.result = 0;
      return true;
    }
  }
  return CSkinDialog::ProcessMessage(m);
}
