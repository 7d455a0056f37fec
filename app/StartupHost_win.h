// The start-up host of the real program: the drive object `theDisk`, the
// skinned message box and language dialog, and the process itself.
#pragma once

#include "app/TesselApp_win.h"

class CSystemStartupHost : public IStartupHost {
 public:
  bool IsAspiMode() override;
  bool AspiReady() override;
  bool IsVista() override;
  bool IsUserAdmin() override;
  uint16_t BuiltInVendorId() override;
  void SetVendorId(uint16_t vid) override;
  void EjectUntilGone() override;
  bool FindDrive() override;
  void CloseDevice() override;
  bool LogoutFromShortcut() override;
  void CloseDriveExplorerWindows() override;
  void RefreshExplorerWindows() override;
  bool Text(int offset, int number, std::string& text) override;
  bool ProgramString(unsigned id, std::string& text) override;
  void ShowMessage(int kind, const std::string& text) override;
  void RunLanguageDialog() override;
  void RunPanel() override;
  void OpenFolder(const std::string& path) override;
  std::string ModulePath() override;
  bool StartProcess(const std::string& path, const std::string& commandLine,
                    const std::string& folder) override;
};
