// Interface languages: offsets, the default taken from the system language,
// and the mapping between the language lists' entries and offsets.
// Portable; the Windows glue (LoadText, CLangSelector) builds on it.
#pragma once

#include <cstdint>

// Language offsets are multiples of this step; the index of a language in the
// language lists is its offset divided by it.
inline constexpr int kLanguageStep = 500;
inline constexpr int kLanguageCount = 11;
inline constexpr int kLanguageOffsetJapanese = 1000;

// Texts of the two language lists (language dialog, Options), in list order.
// The blank before "Spanish" is part of the text.
extern const char* const kLanguageListTexts[kLanguageCount];

// The language offset for the system's default language identifier `langId`.
// Japanese needs the pass-through access mode (Windows 2000 and later): the
// ANSI code page of a Japanese Windows 9x does not show our Japanese table.
int DefaultLanguageOffset(uint16_t langId, bool passThrough);

// The offset chosen by list entry `index`. The combo box takes typed text, and
// text that matches no entry selects none (index -1); any index outside the
// list keeps `previous`, so only the eleven entries can ever become the
// language.
int LanguageOffsetForIndex(int index, int previous);

// The list entry for `offset`; offsets that are no language give entry 0.
int LanguageIndexForOffset(int offset);
