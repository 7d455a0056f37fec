#include "panel/OptionsDlg.h"

#include "base/Language.h"
#include "device/USBDisk.h"
#include "panel/PanelRes.h"
#include "res/ui/UiRes.h"
#include "ui/LanguageCombo_win.h"
#include "ui/LoadText.h"

namespace {

// Each check box, its text and the setting it shows.
struct OptionBox {
  int id;
  int text;
  uint8_t CSettingsBlock::*setting;
};
constexpr OptionBox kBoxes[] = {
    {IDC_OPT_PROMPT, 50, &CSettingsBlock::PromptEnable},
    {IDC_OPT_AUTORUN, 51, &CSettingsBlock::Autorun},
    {IDC_OPT_PCLOCK, 56, &CSettingsBlock::PCLock},
    {IDC_OPT_TOPMOST, 53, &CSettingsBlock::AlwaysOnTop},
    {IDC_OPT_STARTUP, 54, &CSettingsBlock::Startup},
    {IDC_OPT_PANEL, 52, &CSettingsBlock::PanelEnable},  // stays hidden
};

}  // namespace

COptionsDlg::COptionsDlg(HWND owner) : CSkinDialog(IDD_OPTIONS, owner, IDB_SKIN_DIALOG, kSkinKey) {}

void COptionsDlg::DoDataExchange(CDataExchange& dx) {
  dx.Check(IDC_OPT_PCLOCK, pcLock_);
  dx.Check(IDC_OPT_STARTUP, startup_);
  dx.Check(IDC_OPT_PROMPT, prompt_);
  dx.Check(IDC_OPT_PANEL, panel_);
  dx.Check(IDC_OPT_TOPMOST, topmost_);
  dx.Check(IDC_OPT_AUTORUN, autorun_);
}

bool COptionsDlg::OnInitDialog() {
  // 2. The boxes from the settings (before the base fills the controls).
  pcLock_ = theDisk.PCLock != 0;
  startup_ = theDisk.Startup != 0;
  prompt_ = theDisk.PromptEnable != 0;
  panel_ = theDisk.PanelEnable != 0;
  topmost_ = theDisk.AlwaysOnTop != 0;
  autorun_ = theDisk.Autorun != 0;
  // 1 and 8: data, region, centred (topmost with "Panel on the Top").
  CSkinDialog::OnInitDialog();
  languageOffset_ = theDisk.SelectedLanguage;

  // 3. Japanese texts need their font.
  ApplyJapaneseFont({IDC_OPT_PROMPT, IDC_OPT_AUTORUN, IDC_OPT_PCLOCK, IDC_OPT_TOPMOST,
                     IDC_OPT_STARTUP, IDC_OPT_PANEL});

  // 4. Buttons.
  ok_.SubclassDlgItem(IDOK, Handle());
  ok_.SetImage(IDB_BTN_OK, kSkinKey);
  ok_.SetHint(LoadText(150));
  close_.SubclassDlgItem(IDCANCEL, Handle());
  close_.SetImage(IDB_BTN_CLOSE, kSkinKey);
  close_.SetHint(LoadText(151));
  ok_.SetSeeThrough();
  close_.SetSeeThrough();

  // 5-6. Texts, and every box but "Panel Enable" shown.
  for (const OptionBox& box : kBoxes) {
    SetDlgItemTextA(Handle(), box.id, LoadText(box.text).c_str());
    if (box.id != IDC_OPT_PANEL) ShowWindow(Item(box.id), SW_SHOW);
  }

  // 7. The language list.
  FillLanguageCombo(Item(IDC_OPT_LANGUAGE), languageOffset_);

  theDisk.optionsWnd = reinterpret_cast<uintptr_t>(Handle());
  return true;
}

void COptionsDlg::OnOK() {
  if (!UpdateData(true)) return;
  theDisk.PromptEnable = prompt_ == 1;
  theDisk.Autorun = autorun_ == 1;
  theDisk.PCLock = pcLock_ == 1;
  theDisk.PanelEnable = panel_ == 1;
  theDisk.AlwaysOnTop = topmost_ == 1;
  theDisk.Startup = startup_ == 1;
  // Text that names no language keeps the one in use.
  theDisk.SelectedLanguage =
      LanguageOffsetForIndex(LanguageComboEntry(Item(IDC_OPT_LANGUAGE)), languageOffset_);
  EndDialog(IDOK);
}

void COptionsDlg::OnFinalDestroy(HWND hwnd) {
  if (theDisk.optionsWnd == reinterpret_cast<uintptr_t>(hwnd)) theDisk.optionsWnd = 0;
  CSkinDialog::OnFinalDestroy(hwnd);
}
