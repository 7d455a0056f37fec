// The language combo box of the language dialog and of Options: the eleven
// entries of the language list, and the entry chosen in it.
#pragma once

#include <windows.h>

// Fills `combo` with the language list and selects the entry of `offset`.
void FillLanguageCombo(HWND combo, int offset);

// The entry the combo box shows: the selected one, or the entry whose text
// was typed (ignoring case); -1 for text that names no language.
int LanguageComboEntry(HWND combo);
