#include "zone/ZoneDivisionDlg.h"

#include <cstdio>
#include <string>

#include "res/ui/UiRes.h"
#include "ui/LoadText.h"

namespace {

constexpr COLORREF kBarColour = 0xFF32;

}  // namespace

CZoneDivisionDlg::CZoneDivisionDlg(int templateId, HWND owner, ZoneContext& zone,
                                   const Controls& controls)
    : CSkinDialog(templateId, owner, IDB_SKIN_DIALOG, kSkinKey), zone_(zone), c_(controls) {}

bool CZoneDivisionDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  ApplyJapaneseFont({c_.firstLabel, c_.secondLabel, c_.totalLabel});
  ok_.SubclassDlgItem(IDOK, Handle());
  ok_.SetImage(IDB_BTN_OK, kSkinKey);
  ok_.SetHint(LoadText(150));
  ok_.SetSeeThrough();
  exit_.SubclassDlgItem(IDCANCEL, Handle());
  exit_.SetImage(IDB_BTN_CLOSE, kSkinKey);
  exit_.SetHint(LoadText(151));
  exit_.SetSeeThrough();
  progress_.SubclassDlgItem(c_.progress, Handle());
  progress_.SetBarColour(kBarColour);
  SendMessageA(progress_, PBM_SETRANGE32, 0, kShareSteps);
  SendMessageA(progress_, PBM_SETSTEP, 1, 0);
  slider_.SubclassDlgItem(c_.slider, Handle());
  SendMessageA(slider_, TBM_SETRANGE, TRUE, MAKELPARAM(0, kShareSteps));
  SetDlgItemTextA(Handle(), c_.firstLabel, LoadText(c_.firstText).c_str());
  SetDlgItemTextA(Handle(), c_.secondLabel, LoadText(c_.secondText).c_str());
  SetDlgItemTextA(Handle(), c_.totalLabel, LoadText(316).c_str());
  if (!Prepare()) {
    EndDialog(IDCANCEL);
    return false;
  }
  // The labels are see-through: texts and fonts changed after the first
  // paint would be drawn over the template's; paint the whole dialog anew.
  RedrawWindow(Handle(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
  Show(true);
  return true;
}

bool CZoneDivisionDlg::ProcessMessage(CMsg& m) {
  static const CMessageMap<CZoneDivisionDlg> map{
      ::OnMessage(WM_VSCROLL, &CZoneDivisionDlg::OnVScroll),
  };
  if (m.message == WM_COMMAND && HIWORD(m.wParam) == EN_CHANGE) {
    if (LOWORD(m.wParam) == c_.firstEdit) OnFirstChanged();
    if (LOWORD(m.wParam) == c_.secondEdit) OnSecondChanged();
  }
  return map.Dispatch(this, m) || CSkinDialog::ProcessMessage(m);
}

void CZoneDivisionDlg::Show(bool slider) {
  const CZoneDivision& d = Division();
  updating_ = true;
  SetDlgItemInt(Handle(), c_.firstEdit, d.FirstMiB(), FALSE);
  SetDlgItemInt(Handle(), c_.secondEdit, d.SecondMiB(), FALSE);
  char total[16];
  std::snprintf(total, sizeof total, "%u", d.TotalMiB());
  SetDlgItemTextA(Handle(), c_.total, total);
  updating_ = false;
  SendMessageA(progress_, PBM_SETPOS, d.ProgressPos(), 0);
  // The slider's top is its largest second part; a vertical track bar
  // counts from the top.
  if (slider) SendMessageA(slider_, TBM_SETPOS, TRUE, kShareSteps - d.SliderPos());
}

bool CZoneDivisionDlg::EditedValue(int id, uint32_t* mib) {
  if (updating_ || GetFocus() != GetDlgItem(Handle(), id)) return false;
  if (GetWindowTextLengthA(GetDlgItem(Handle(), id)) == 0) return false;
  BOOL ok = FALSE;
  *mib = GetDlgItemInt(Handle(), id, &ok, FALSE);
  return ok != FALSE;
}

void CZoneDivisionDlg::OnFirstChanged() {
  uint32_t mib = 0;
  if (!EditedValue(c_.firstEdit, &mib)) return;
  if (!Division().SetFirstMiB(mib)) {
    zone_.ui.ShowMessage(MSG_FAILURE, LoadText(zonetext::kPublicTooLarge));
    Show(false);  // the old value back
    return;
  }
  Show(true);
}

void CZoneDivisionDlg::OnSecondChanged() {
  uint32_t mib = 0;
  if (!EditedValue(c_.secondEdit, &mib)) return;
  if (!Division().SetSecondMiB(mib)) {
    zone_.ui.ShowMessage(MSG_FAILURE, LoadText(zonetext::kPrivateTooLarge));
    Show(false);
    return;
  }
  Show(true);
}

LRESULT CZoneDivisionDlg::OnVScroll(WPARAM, LPARAM lParam) {
  if (reinterpret_cast<HWND>(lParam) != slider_.Handle()) return 0;
  const int p = kShareSteps - static_cast<int>(SendMessageA(slider_, TBM_GETPOS, 0, 0));
  Division().MoveSlider(p);
  Show(false);
  SendMessageA(progress_, PBM_SETPOS, kShareSteps - p, 0);
  return 0;
}

void CZoneDivisionDlg::OnOK() {
  if (Run() == DialogEnd::Ended) EndDialog(IDOK);
}
