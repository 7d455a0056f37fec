#include "filetools/ZipHint_win.h"

#include "filetools/FileToolsRes.h"
#include "res/ui/UiRes.h"
#include "ui/LoadText.h"

CZipHint::CZipHint(HWND owner) : CSkinDialog(IDD_ZIP_HINT, owner, IDB_SKIN_SMALL, kSkinKey) {}

void CZipHint::DoDataExchange(CDataExchange& dx) {
  dx.Text(IDC_HINT_EDIT, hint);
}

bool CZipHint::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  ApplyJapaneseFont({IDC_HINT_LABEL, IDC_HINT_EDIT});
  ok_.SubclassDlgItem(IDOK, Handle());
  ok_.SetImage(IDB_BTN_OK_SMALL, kSkinKey);
  ok_.SetHint(LoadText(150));
  ok_.SetSeeThrough();
  exit_.SubclassDlgItem(IDCANCEL, Handle());
  exit_.SetImage(IDB_BTN_EXIT_SMALL, kSkinKey);
  exit_.SetHint(LoadText(151));
  exit_.SetSeeThrough();
  SetDlgItemTextA(Handle(), IDC_HINT_LABEL, LoadText(301).c_str());
  // The see-through labels changed text and font after the first paint.
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  SetFocus(Item(IDC_HINT_EDIT));
  return false;  // the focus is set
}
