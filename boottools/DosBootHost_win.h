// The DOS boot writer's system on Windows: the volume's label and serial,
// file copies through the drive's letter, the local clock, Explorer, the
// cursor and the plain message box.
#pragma once

#include "boottools/DosBootLayout.h"

class CWinDosBootHost : public dosboot::IDosBootHost {
 public:
  bool ReadVolumeInfo(char letter, std::string* label, uint32_t* serial) override;
  bool CopyFileTo(const std::string& from, const std::string& to) override;
  uint32_t LocalFatTime() override;
  void CloseDriveExplorerWindows() override;
  void WaitCursor(bool on) override;
  void ShowPlainMessage(const char* text) override;
};
