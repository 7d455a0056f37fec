#include "mailui/MailSyncDlg.h"

#include "mailui/MailAccountDlg.h"
#include "mailui/MailCopyDlg.h"
#include "mailui/MailRes.h"
#include "res/ui/UiRes.h"
#include "ui/LoadText.h"

namespace {
constexpr int kKoreanOffset = 1500;
constexpr COLORREF kDirectionColour = 0x292129;
}  // namespace

CMailSyncDlg::CMailSyncDlg(HWND owner, CUSBDisk& disk, const MailLibrary& library)
    : CSkinDialog(IDD_MAILSYNC, owner, IDB_SKIN_DIALOG, kSkinKey), disk_(disk), library_(library) {}

bool CMailSyncDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  ApplyJapaneseFont({IDC_MAILSYNC_LABEL});
  if (LanguageOffset() == kKoreanOffset) {
    LOGFONTA lf{};
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = HANGUL_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS;
    lstrcpynA(lf.lfFaceName, "Gulim", LF_FACESIZE);
    koreanFont_.Reset(CreateFontIndirectA(&lf));
    SendDlgItemMessageA(Handle(), IDC_MAILSYNC_LABEL, WM_SETFONT,
                        reinterpret_cast<WPARAM>(koreanFont_.Get()), FALSE);
  }
  const struct {
    CSkinButton& button;
    int id, bitmap, text;
    bool direction;
  } buttons[] = {
      {toUsb_, IDC_MAILSYNC_TO_USB, IDB_BTN_TO_USB, 168, true},
      {toPc_, IDC_MAILSYNC_TO_PC, IDB_BTN_TO_PC, 169, true},
      {close_, IDCANCEL, IDB_BTN_CLOSE, 151, false},
  };
  for (const auto& b : buttons) {
    b.button.SubclassDlgItem(b.id, Handle());
    b.button.SetImage(b.bitmap, kSkinKey);
    b.button.SetHint(LoadText(b.text));
    b.button.SetSeeThrough();
    if (!b.direction) continue;
    for (int state = 0; state < 6; ++state) b.button.SetStateColour(state, kDirectionColour, false);
    b.button.SetPushOffsetStyle(1, false);
    b.button.SetBorderShown(false);
  }
  SetDlgItemTextA(Handle(), IDC_MAILSYNC_LABEL, LoadText(324).c_str());
  return true;
}

bool CMailSyncDlg::ProcessMessage(CMsg& m) {
  static const CMessageMap<CMailSyncDlg> map{
      ::OnCommand(IDC_MAILSYNC_TO_USB, &CMailSyncDlg::OnToUsb, BN_CLICKED),
      ::OnCommand(IDC_MAILSYNC_TO_PC, &CMailSyncDlg::OnToPc, BN_CLICKED),
  };
  return map.Dispatch(this, m) || CSkinDialog::ProcessMessage(m);
}

void CMailSyncDlg::OnToUsb() {
  CMailCopyDlg dialog(Handle(), disk_, library_);
  dialog.DoModal();
  PostMessageA(Handle(), WM_CLOSE, 0, 0);
}

void CMailSyncDlg::OnToPc() {
  CMailAccountDlg dialog(Handle(), disk_, library_);
  dialog.DoModal();
  PostMessageA(Handle(), WM_CLOSE, 0, 0);
}
