// Texts of the eleven string tables: string resource 2000 + language offset +
// text number, converted from UTF-16 to the ANSI code page in use (the
// thread's code page on Windows 2000 and later, otherwise the default ANSI
// code page of the thread's locale), so a language displays only where that
// code page covers it. Implemented by the Windows glue (LoadText_win.cpp).
#pragma once

#include <string>

inline constexpr int kTextResourceBase = 2000;

// The text `number` in the language in use (`theDisk.SelectedLanguage`).
// A number the table lacks gives false and leaves `text` as it was.
bool LoadText(int number, std::string& text);
// The same; empty when the table lacks the number.
std::string LoadText(int number);

// The text `number` of the table at language `offset`.
bool LoadTextAt(int offset, int number, std::string& text);

// The program's own strings, outside the language tables: 200 to 207 (the
// files of the copy step) and 300, 301 (the drive's USB identifiers).
bool LoadProgramString(unsigned id, std::string& text);
