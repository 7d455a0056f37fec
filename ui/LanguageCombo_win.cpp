#include "ui/LanguageCombo_win.h"

#include "base/Language.h"

void FillLanguageCombo(HWND combo, int offset) {
  for (const char* text : kLanguageListTexts)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  SendMessageA(combo, CB_SETCURSEL, LanguageIndexForOffset(offset), 0);
}

int LanguageComboEntry(HWND combo) {
  const LRESULT selected = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (selected != CB_ERR) return static_cast<int>(selected);
  char typed[64] = {};
  GetWindowTextA(combo, typed, sizeof typed);
  const LRESULT found = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(typed));
  return found == CB_ERR ? -1 : static_cast<int>(found);
}
