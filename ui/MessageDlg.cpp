#include "ui/MessageDlg.h"

#include "res/ui/UiRes.h"
#include "ui/LoadText.h"

CMessageDlg::CMessageDlg(HWND owner) : CSkinDialog(IDD_MESSAGE, owner, IDB_SKIN_SMALL, kSkinKey) {
  // The message box keeps its rectangle and closes on a click instead of
  // being dragged.
  applyRegion_ = false;
  dragByBody_ = false;
}

int CMessageDlg::Show(HWND owner, MessageKind kind, const std::string& text) {
  CMessageDlg dlg(owner);
  dlg.kind = kind;
  dlg.text = text;
  return dlg.DoModal() == IDOK ? IDOK : IDCANCEL;
}

void CMessageDlg::DoDataExchange(CDataExchange& dx) {
  dx.Text(IDC_MESSAGE_TEXT, text);
}

bool CMessageDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  ApplyJapaneseFont({IDC_MESSAGE_TEXT});
  ok_.SubclassDlgItem(IDOK, Handle());
  second_.SubclassDlgItem(IDCANCEL, Handle());
  icon_.SubclassDlgItem(IDC_MESSAGE_ICON, Handle());
  ok_.SetImage(IDB_BTN_OK_SMALL, kSkinKey);
  ok_.SetHint(LoadText(150));
  second_.SetImage(IDB_BTN_EXIT_SMALL, kSkinKey);
  second_.SetHint(LoadText(151));
  icon_.SetImage(IDB_BTN_MESSAGE_ICON, 0xFFFFFF);
  icon_.SetSeeThrough();
  // The buttons sit on the skin itself, whatever the system's button face
  // and wherever a larger dialog font moves them.
  ok_.SetSeeThrough();
  second_.SetSeeThrough();
  if (kind != MSG_QUESTION) ShowWindow(second_, SW_HIDE);
  SetFocus(ok_);
  return false;  // the focus is set
}

bool CMessageDlg::ProcessMessage(CMsg& m) {
  static const CMessageMap<CMessageDlg> map{
      ::OnMessage(WM_LBUTTONDOWN, &CMessageDlg::OnLButtonDown),
  };
  return map.Dispatch(this, m) || CSkinDialog::ProcessMessage(m);
}

LRESULT CMessageDlg::OnLButtonDown(WPARAM, LPARAM) {
  Post(WM_CLOSE);  // answered IDCANCEL
  return 0;
}
