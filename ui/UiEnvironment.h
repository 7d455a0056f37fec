// What the toolkit reads from the rest of the program: the language offset
// of new dialogs, the topmost setting and the language texts. The
// application installs its sources at start-up (CWinAppBase does it from the
// settings block); until then dialogs are English and not topmost.
#pragma once

#include <string>

struct UiEnvironment {
  int (*languageOffset)() = nullptr;       // `SelectedLanguage`
  bool (*alwaysOnTop)() = nullptr;         // `AlwaysOnTop`
  std::string (*loadText)(int) = nullptr;  // `LoadText(number)`
};

void SetUiEnvironment(const UiEnvironment& env);

int UiLanguageOffset();
bool UiAlwaysOnTop();
// The language text `number`; without a text source, the English texts the
// toolkit itself shows ("OK", "Exit"), else empty.
std::string UiText(int number);

// Language offset whose dialogs get a Shift-JIS font.
inline constexpr int kUiJapaneseOffset = 1000;
