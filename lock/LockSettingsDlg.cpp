#include "lock/LockSettingsDlg.h"

#include <commdlg.h>

#include <cstring>

#include "lock/LockRes.h"
#include "lock/LockSession.h"
#include "res/ui/UiRes.h"
#include "ui/LoadText.h"

namespace {

constexpr int kKoreanOffset = 1500;
// Texts of the period list, in `LockTime` order.
constexpr int kPeriodTexts[kLastLockTime + 1] = {100, 104, 105, 106, 107, 108, 109, 110};

std::string ItemText(HWND dialog, int id) {
  char text[256] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

}  // namespace

CLockSettingsDlg::CLockSettingsDlg(CSettingsBlock& settings, HWND owner, bool hidePassword)
    : CSkinDialog(IDD_LOCK_SETTINGS, owner, IDB_SKIN_DIALOG, kSkinKey),
      settings_(settings),
      hidePassword_(hidePassword) {}

bool CLockSettingsDlg::ProcessMessage(CMsg& m) {
  static const CMessageMap<CLockSettingsDlg> map{
      OnCommand(IDC_LOCK_SELECT_FONT, &CLockSettingsDlg::OnSelectFont, BN_CLICKED),
      OnCommand(IDC_LOCK_PERIOD, &CLockSettingsDlg::OnPeriodChosen, CBN_SELENDOK),
  };
  return map.Dispatch(this, m) || CSkinDialog::ProcessMessage(m);
}

void CLockSettingsDlg::DoDataExchange(CDataExchange& dx) {
  dx.Text(IDC_LOCK_PERIOD_LABEL, m_strPeriodLabel);
  dx.Text(IDC_LOCK_TEXT_LABEL, m_strTextLabel);
  dx.Text(IDC_LOCK_TEXT, m_strLockText);
  dx.Text(IDC_LOCK_PASSWORD, m_strPassword);
  dx.Text(IDC_LOCK_PASSWORD_LABEL, m_strPasswordLabel);
}

void CLockSettingsDlg::ApplyLanguageFont() {
  const int offset = LanguageOffset();
  if (offset != kJapaneseOffset && offset != kKoreanOffset) return;
  LOGFONTA lf{};
  lf.lfWeight = FW_NORMAL;
  lf.lfPitchAndFamily = FF_SWISS;
  if (offset == kJapaneseOffset) {
    lf.lfCharSet = SHIFTJIS_CHARSET;
  } else {
    lf.lfCharSet = HANGEUL_CHARSET;
    std::strcpy(lf.lfFaceName, "Gulim");
  }
  languageFont_.Reset(CreateFontIndirectA(&lf));
  for (int id : {IDC_LOCK_PERIOD_LABEL, IDC_LOCK_TEXT_LABEL, IDC_LOCK_POWER_DOWN, IDC_LOCK_PERIOD,
                 IDC_LOCK_TEXT})
    SendMessageA(Item(id), WM_SETFONT, WPARAM(languageFont_.Get()), TRUE);
}

bool CLockSettingsDlg::OnInitDialog() {
  // The texts first, so that the base's exchange puts them into the controls;
  // a text the language table lacks keeps the template's.
  m_strPeriodLabel = ItemText(Handle(), IDC_LOCK_PERIOD_LABEL);
  m_strTextLabel = ItemText(Handle(), IDC_LOCK_TEXT_LABEL);
  m_strPasswordLabel = ItemText(Handle(), IDC_LOCK_PASSWORD_LABEL);
  LoadText(300, m_strPasswordLabel);
  LoadText(101, m_strPeriodLabel);
  LoadText(102, m_strTextLabel);
  m_strLockText = settings_.LockText;
  m_strPassword = settings_.LockPassword;
  CSkinDialog::OnInitDialog();  // region, placement, members into the controls

  ApplyLanguageFont();
  m_btnOK.SubclassDlgItem(IDOK, Handle());
  m_btnOK.SetImage(IDB_BTN_OK, kSkinKey);
  m_btnOK.SetHint(LoadText(150));
  m_btnClose.SubclassDlgItem(IDCANCEL, Handle());
  m_btnClose.SetImage(IDB_BTN_CLOSE, kSkinKey);
  m_btnClose.SetHint(LoadText(151));
  m_btnSelectFont.SubclassDlgItem(IDC_LOCK_SELECT_FONT, Handle());
  m_btnSelectFont.SetImage(IDB_BTN_FONT, kSkinKey);
  m_btnSelectFont.SetHint(LoadText(159));
  for (CSkinButton* b : {&m_btnOK, &m_btnClose, &m_btnSelectFont}) b->SetSeeThrough();

  std::string checkText;
  if (LoadText(103, checkText)) SetDlgItemTextA(Handle(), IDC_LOCK_POWER_DOWN, checkText.c_str());
  if (hidePassword_) {
    ShowWindow(Item(IDC_LOCK_PASSWORD), SW_HIDE);
    ShowWindow(Item(IDC_LOCK_PASSWORD_LABEL), SW_HIDE);
  }

  HWND list = Item(IDC_LOCK_PERIOD);
  for (int number : kPeriodTexts) {
    std::string text = LoadText(number);
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageA(list, CB_SETCURSEL, LockTimeEntry(settings_.LockTime), 0);
  CheckDlgButton(Handle(), IDC_LOCK_POWER_DOWN, BST_UNCHECKED);
  EnableWindow(Item(IDC_LOCK_POWER_DOWN), settings_.LockTime != 0);
  return true;
}

void CLockSettingsDlg::OnPeriodChosen() {
  const LRESULT entry = SendMessageA(Item(IDC_LOCK_PERIOD), CB_GETCURSEL, 0, 0);
  if (entry == 0) CheckDlgButton(Handle(), IDC_LOCK_POWER_DOWN, BST_UNCHECKED);
  EnableWindow(Item(IDC_LOCK_POWER_DOWN), entry > 0);
}

void CLockSettingsDlg::OnSelectFont() {
  LOGFONTA chosen = m_logFont;
  CHOOSEFONTA cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = Handle();
  cf.lpLogFont = &chosen;
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
  if (ChooseFontA(&cf)) m_logFont = chosen;
}

void CLockSettingsDlg::OnOK() {
  if (!UpdateData(true)) return;
  const LRESULT entry = SendMessageA(Item(IDC_LOCK_PERIOD), CB_GETCURSEL, 0, 0);
  if (entry >= 0 && entry <= kLastLockTime) settings_.LockTime = uint8_t(entry);
  m_bPowerDown = IsDlgButtonChecked(Handle(), IDC_LOCK_POWER_DOWN) == BST_CHECKED;
  settings_.LockText = m_strLockText;
  settings_.LockPassword = m_strPassword;
  EndDialog(IDOK);
}
