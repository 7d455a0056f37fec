#include "lock/LockSettingsStore_win.h"

#include <cstring>

namespace {

class CNoLockSettingsStore : public ILockSettingsStore {
 public:
  void ReadFont(LOGFONTA& font, int logPixelsY) override { DefaultLockFont(font, logPixelsY); }
  void WriteLockSettings(const CSettingsBlock&, const LOGFONTA&, bool) override {}
};

CNoLockSettingsStore g_none;
ILockSettingsStore* g_store = nullptr;

}  // namespace

ILockSettingsStore& LockSettingsStore() {
  return g_store ? *g_store : g_none;
}

void SetLockSettingsStore(ILockSettingsStore* store) {
  g_store = store;
}

void DefaultLockFont(LOGFONTA& font, int logPixelsY) {
  std::memset(&font, 0, sizeof font);
  font.lfHeight = -MulDiv(72, logPixelsY, 72);
  font.lfWeight = 700;
  font.lfItalic = 0xFF;
  font.lfPitchAndFamily = 0x22;
  std::strcpy(font.lfFaceName, "Arial");
  font.lfOutPrecision = 3;
  font.lfClipPrecision = 2;
  font.lfQuality = 1;
}
