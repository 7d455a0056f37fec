#include "base/Language.h"

const char* const kLanguageListTexts[kLanguageCount] = {
    "English",    "Chinese(Taiwan)", "Japanese", "Korean", "Chinese(China)", " Spanish",
    "Portuguese", "Italian",         "French",   "German", "Russian"};

int DefaultLanguageOffset(uint16_t langId, bool passThrough) {
  switch (langId & 0xFF) {
    case 0x04:  // Chinese: only the Taiwan and PRC variants have a table
      if (langId == 0x0404) return 500;
      if (langId == 0x0804) return 2000;
      return 0;
    case 0x07:
      return 4500;
    case 0x0A:
      return 2500;
    case 0x0C:
      return 4000;
    case 0x10:
      return 3500;
    case 0x11:
      return passThrough ? kLanguageOffsetJapanese : 0;
    case 0x12:
      return 1500;
    case 0x16:
      return 3000;
    case 0x19:
      return 5000;
    default:
      return 0;
  }
}

int LanguageOffsetForIndex(int index, int previous) {
  if (index < 0 || index >= kLanguageCount) return previous;
  return index * kLanguageStep;
}

int LanguageIndexForOffset(int offset) {
  if (offset < 0 || offset % kLanguageStep != 0 || offset / kLanguageStep >= kLanguageCount)
    return 0;
  return offset / kLanguageStep;
}
