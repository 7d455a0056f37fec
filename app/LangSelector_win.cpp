#include "app/LangSelector_win.h"

#include "app/Settings_win.h"
#include "base/Language.h"
#include "res/app/LangSelectorRes.h"
#include "ui/LoadText.h"

CLangSelector::CLangSelector(CSettingsBlock& settings, HWND owner)
    : CSkinDialog(IDD_LANG_SELECTOR, owner, IDB_LANG_SKIN, kSkinKey), settings_(settings) {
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
  ok_.SetImage(IDB_LANG_OK, kSkinKey);
  ok_.SetHint(LoadText(150));
  close_.SubclassDlgItem(IDCANCEL, Handle());
  close_.SetImage(IDB_LANG_CLOSE, kSkinKey);
  close_.SetHint(LoadText(151));
  // Both buttons sit on the skin itself, whatever the system's button face.
  ok_.SetSeeThrough();
  close_.SetSeeThrough();

  HWND combo = Item(IDC_LANG_COMBO);
  for (const char* text : kLanguageListTexts)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  SendMessageA(combo, CB_SETCURSEL, LanguageIndexForOffset(settings_.SelectedLanguage), 0);
  CheckDlgButton(Handle(), IDC_LANG_DONT_SHOW, BST_UNCHECKED);
  return true;
}

void CLangSelector::OnDontShowClicked() {
  settings_.DoNotSelLang = settings_.DoNotSelLang ? 0 : 1;
}

int CLangSelector::ChosenEntry() const {
  HWND combo = Item(IDC_LANG_COMBO);
  const LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (selected != CB_ERR) return static_cast<int>(selected);
  char typed[64] = {};
  GetWindowTextA(combo, typed, sizeof typed);
  const LRESULT found = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(typed));
  return found == CB_ERR ? -1 : static_cast<int>(found);
}

void CLangSelector::OnOK() {
  // Text that names no language keeps the language the dialog started with.
  settings_.SelectedLanguage = LanguageOffsetForIndex(ChosenEntry(), languageOffset_);
  WriteLanguageSettings(settings_);
  EndDialog(IDOK);
}

void CLangSelector::OnCancel() {
  settings_.SelectedLanguage = 0;
  EndDialog(IDCANCEL);
}
