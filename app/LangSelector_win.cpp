#include "app/LangSelector_win.h"

#include "app/LangSelectorRes.h"
#include "app/Settings_win.h"
#include "base/Language.h"
#include "res/ui/UiRes.h"
#include "ui/LanguageCombo_win.h"
#include "ui/LoadText.h"

CLangSelector::CLangSelector(CSettingsBlock& settings, HWND owner)
    : CSkinDialog(IDD_LANG_SELECTOR, owner, IDB_SKIN_DIALOG, kSkinKey), settings_(settings) {
  // Without an owner it stays at the template position, the screen's corner.
  placement_ = SkinPlacement::Template;
}

bool CLangSelector::ProcessMessage(CMsg& m) {
  static const CMessageMap<CLangSelector> map{
      OnCommand(IDC_LANG_DONT_SHOW, &CLangSelector::OnDontShowClicked, BN_CLICKED),
  };
  return map.Dispatch(this, m) || CSkinDialog::ProcessMessage(m);
}

bool CLangSelector::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  languageOffset_ = settings_.SelectedLanguage;
  ok_.SubclassDlgItem(IDOK, Handle());
  ok_.SetImage(IDB_BTN_OK, kSkinKey);
  ok_.SetHint(LoadText(150));
  close_.SubclassDlgItem(IDCANCEL, Handle());
  close_.SetImage(IDB_BTN_CLOSE, kSkinKey);
  close_.SetHint(LoadText(151));
  // Both buttons sit on the skin itself, whatever the system's button face.
  ok_.SetSeeThrough();
  close_.SetSeeThrough();

  FillLanguageCombo(Item(IDC_LANG_COMBO), settings_.SelectedLanguage);
  CheckDlgButton(Handle(), IDC_LANG_DONT_SHOW, BST_UNCHECKED);
  return true;
}

void CLangSelector::OnDontShowClicked() {
  settings_.DoNotSelLang = settings_.DoNotSelLang ? 0 : 1;
}

void CLangSelector::OnOK() {
  // Text that names no language keeps the language the dialog started with.
  settings_.SelectedLanguage =
      LanguageOffsetForIndex(LanguageComboEntry(Item(IDC_LANG_COMBO)), languageOffset_);
  WriteLanguageSettings(settings_);
  EndDialog(IDOK);
}

void CLangSelector::OnCancel() {
  settings_.SelectedLanguage = 0;
  EndDialog(IDCANCEL);
}
