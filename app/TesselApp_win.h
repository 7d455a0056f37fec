// The application object: the start-up sequence of the program, the "-o"
// logout branch, and the end of the program after the panel closes.
//
// What start-up needs from the drive object, the dialogs and the process is
// reached through `IStartupHost`, so the sequence runs in a test with a
// recording host; registry, files, folders, shell links and windows are used
// directly and are real under Wine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/SettingsBlock.h"
#include "ui/Dialog_win.h"

// Message kinds of the one-button message box used by start-up.
inline constexpr int kStartupMessageFailure = 0;
inline constexpr int kStartupMessageSuccess = 1;

inline constexpr const char* kAspiFailText =
    "Initial ASPI fail!. Please try to plug your USB flash drive to computer and run Tessel "
    "again.";
inline constexpr const char* kRunningWindowClass = "PCLockClass";

class IStartupHost {
 public:
  virtual ~IStartupHost() = default;

  // The drive object.
  virtual bool IsAspiMode() = 0;  // access mode ASPI (Windows 9x)
  virtual bool AspiReady() = 0;   // ASPI support status was "complete" when loaded
  virtual bool IsVista() = 0;
  virtual bool IsUserAdmin() = 0;
  virtual uint16_t BuiltInVendorId() = 0;
  virtual void SetVendorId(uint16_t vid) = 0;  // for the drive's identity check
  virtual void EjectUntilGone() = 0;
  virtual bool FindDrive() = 0;
  virtual void CloseDevice() = 0;
  // The zone's logout of the "-o" start (zone/PrivateZone.h): the unit from
  // the current directory, the message, the drive's root opened. True when
  // the zone was logged out.
  virtual bool LogoutFromShortcut() = 0;
  virtual void CloseDriveExplorerWindows() = 0;
  virtual void RefreshExplorerWindows() = 0;

  // Texts: string `number` of the table at `offset`, and the program's own
  // strings (200 to 207, 300). False when there is none.
  virtual bool Text(int offset, int number, std::string& text) = 0;
  virtual bool ProgramString(unsigned id, std::string& text) = 0;

  // The user interface and the process.
  virtual void ShowMessage(int kind, const std::string& text) = 0;
  virtual void RunLanguageDialog() = 0;
  virtual void RunPanel() = 0;
  virtual void OpenFolder(const std::string& path) = 0;
  virtual std::string ModulePath() = 0;
  virtual bool StartProcess(const std::string& path, const std::string& commandLine,
                            const std::string& folder) = 0;
};

// How the start-up sequence ended.
enum class StartupEnd {
  AspiFailed,      // ASPI layer not ready on Windows 9x (message shown)
  NotAdmin,        // no administrator rights: silent end
  LoggedOut,       // "-o": the logout branch ran
  AlreadyRunning,  // another instance owns a "PCLockClass" window
  HandedOver,      // the home copy was started with " -p"
  OleFailed,       // OLE could not be initialised while mail is available
  PanelClosed,     // the panel ran (or start-up reached its end)
};

// The one application object of the program. Its initialisation is the whole
// run: start-up, then the panel's modal loop; the program ends when it returns.
class CTesselApp : public CWinAppBase {
 public:
  CTesselApp(CSettingsBlock& settings, CAppState& state, IStartupHost& host)
      : settings_(settings), state_(state), host_(host) {}

  // Runs start-up with the process's command line; never asks for a message
  // loop afterwards.
  bool InitInstance() override;

  // Runs start-up with `args`, the command line from its second argument on.
  StartupEnd RunStartup(const std::vector<std::string>& args);

  // The paths of this run, filled by step 6 (for tests and the panel).
  const std::string& HomeFolder() const { return home_; }
  const std::string& TargetPath() const { return target_; }

 private:
  void Logout();
  void CopyStep();
  void CreateStartMenuShortcut(bool copyRan);
  void SetPresenceFlags();
  void ProbeOutlook();
  std::string TextOrEmpty(int offset, int number);

  CSettingsBlock& settings_;
  CAppState& state_;
  IStartupHost& host_;
  std::string own_, ownFolder_, currentDir_, home_, target_;
};

// The end of a run whose panel closed because the drive was ejected (launch
// mode 1) or pulled out (2): stores the drive's `serial` as `LockSN` and
// starts the program again from its own path with " -k" or " -r", in the home
// folder. Nothing happens in launch mode 0. False when no restart was started.
bool RestartAfterPanel(IStartupHost& host, uint8_t launchMode, const std::string& serial);

// "%s\Tessel" in the user's application-data folder; empty when the shell
// cannot name that folder.
std::string TesselHomeFolder();

// Writes the shell link `linkPath` pointing at `target`; false on failure.
bool WriteShortcut(const std::string& linkPath, const std::string& target);
