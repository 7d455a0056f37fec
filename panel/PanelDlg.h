// CPanelDlg: the program's main window and the owner of its main loop. A
// small skinned dialog docked at the top right of the screen while the drive
// is plugged in, showing its free space, with the menu, Eject and Hidden
// buttons; it owns the tray icon, the two timers that watch the drive and
// refresh the usage display, the hidden lock window and the settings key.
// Run modally by start-up; when it ends, the program ends.
#pragma once

#include <cstdint>
#include <string>

#include "base/SettingsBlock.h"
#include "base/WinHandles_win.h"
#include "lock/LockWnd.h"
#include "panel/PanelHost_win.h"
#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"
#include "ui/SkinLabel_win.h"
#include "ui/SkinProgress_win.h"

struct CommandRow;

// What the panel needs of the program around it, supplied by start-up: the
// settings store and the restart after an eject or a removal.
class IPanelApp {
 public:
  virtual ~IPanelApp() = default;
  // Opens the settings key into `key` (kept for later writes) and reads the
  // panel's settings; false when the key cannot be opened.
  virtual bool ReadSettings(CSettingsBlock& s, CRegKey& key) = 0;
  // Options OK: the six flags and the language; `PCLock` 0 also stores
  // `LockTime` 0.
  virtual void WriteOptions(HKEY key, CSettingsBlock& s) = 0;
  // Launch mode 1 or 2: stores `serial` as `LockSN` and starts the program
  // again with " -k" or " -r" in the home folder.
  virtual void Restart(uint8_t launchMode, const std::string& serial) = 0;
};

inline constexpr UINT kTrayIconId = 128;
inline constexpr UINT kTrayMessage = WM_USER + 1000;  // 2024
inline constexpr UINT kPollTimer = 0;
inline constexpr UINT kUsageTimer = 1;
inline constexpr UINT kPollPeriodMs = 1000;
inline constexpr UINT kPollAfterDialogMs = 3000;
inline constexpr UINT kUsagePeriodMs = 5000;

class CPanelDlg : public CSkinDialog, public IPanelHost {
 public:
  explicit CPanelDlg(IPanelApp& app);
  ~CPanelDlg() override;

  // IPanelHost
  HWND PanelWindow() const override { return Handle(); }
  void ShowPanel() override;
  void HidePanel() override;
  void UpdateUsage() override;
  void StartTimers(UINT pollPeriodMs) override;
  void StopTimers() override;
  bool WriteProtected() const override { return writeProtected_; }

  // Vista only: the drive holds a ReadyBoost cache (or it cannot be checked
  // for lack of access); the commands that touch the volume then do nothing.
  static bool IsReadyBoostBusy();

  // State, for the tests and the command table.
  bool Visible() const { return visible_; }
  bool OptionsOpen() const { return optionsOpen_; }
  bool LockActive() const { return lockActive_; }
  bool DrivePresent() const { return drivePresent_; }
  bool FirstCommandPending() const { return firstCommandPending_; }
  int PanelWidth() const { return width_; }
  int PanelHeight() const { return height_; }
  HWND LockWindow() const { return lockWnd_.Handle(); }
  HWND UsageLabel() const { return freeLabel_.Handle(); }
  HWND UsageBar() const { return usageBar_.Handle(); }
  const char* FreeLabelFace() const { return freeLabel_.LogFont().lfFaceName; }

  // The panel's own rows of the command table.
  void ToggleUtility();
  void RunOptions();
  void RunAbout();
  void Exit();
  void ToggleWriteProtect();
  void SwitchToUnit0();
  void SwitchToUnit1();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;      // the menu button: the popup menu
  void OnCancel() override;  // Escape: nothing (the panel ends only by Exit)
  bool ProcessMessage(CMsg& m) override;

 private:
  LRESULT OnWindowPosChanging(WPARAM, LPARAM);
  LRESULT OnTimer(WPARAM, LPARAM);
  LRESULT OnClose(WPARAM, LPARAM);
  LRESULT OnCommandMessage(WPARAM, LPARAM);
  LRESULT OnTray(WPARAM, LPARAM);
  void OnEject();
  void OnHidden();
  void OnDriveArrived();
  void OnDriveAbsent();
  void OnLockExpired();
  void RunRow(const CommandRow& row);
  void AddTrayIcon();
  void RemoveTrayIcon();
  void ApplyOptions();
  void ApplyLabelTypeface();
  void SwitchUnit(uint8_t lun);

  IPanelApp& app_;
  CLockWnd lockWnd_;
  CSkinButton eject_;
  CSkinProgress usageBar_;
  CSkinButton hidden_;
  CSkinButton options_;
  CSkinLabel freeLabel_;
  CRegKey settingsKey_;
  int languageOffset_ = 0;
  int height_ = 0, width_ = 0;
  bool visible_ = false;
  bool optionsOpen_ = false;
  bool lockActive_ = false;
  bool drivePresent_ = false;
  bool firstCommandPending_ = true;
  bool writeProtected_ = false;
  bool trayAdded_ = false;
  LOGFONTA templateFont_{};
};
