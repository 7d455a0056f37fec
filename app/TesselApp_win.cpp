#include "app/TesselApp_win.h"

#include <objbase.h>
#include <ole2.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <windows.h>
#include <cstdlib>

#include "app/Settings_win.h"
#include "app/StartupPlan.h"
#include "base/WinHandles_win.h"

namespace {

constexpr int kTextAlreadyRunning = 208;
constexpr unsigned kStringFirstFile = 200;
constexpr unsigned kStringLastFile = 207;
constexpr unsigned kStringVendorId = 300;

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string CurrentDirectory() {
  char buffer[MAX_PATH] = {};
  const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

std::string SpecialFolder(int csidl) {
  char buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer)))
    return std::string();
  return buffer;
}

}  // namespace

std::string TesselHomeFolder() {
  const std::string appData = SpecialFolder(CSIDL_APPDATA);
  return appData.empty() ? std::string() : appData + "\\Tessel";
}

bool WriteShortcut(const std::string& linkPath, const std::string& target) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return false;
  bool saved = false;
  if (SUCCEEDED(link->SetPath(target.c_str()))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      wchar_t wide[MAX_PATH] = {};
      if (MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide, MAX_PATH) > 0)
        saved = SUCCEEDED(file->Save(wide, TRUE));
      file->Release();
    }
  }
  link->Release();
  return saved;
}

bool RestartAfterPanel(IStartupHost& host, uint8_t launchMode, const std::string& serial) {
  const char* restart = RestartSwitch(launchMode);
  if (!restart) return false;
  WriteLockSN(serial);
  const std::string own = host.ModulePath();
  return host.StartProcess(own, own + restart, TesselHomeFolder());
}

std::string CTesselApp::TextOrEmpty(int offset, int number) {
  std::string text;
  host_.Text(offset, number, text);
  return text;
}

bool CTesselApp::InitInstance() {
  std::vector<std::string> args;
  for (int i = 1; i < __argc; ++i) args.emplace_back(__argv[i]);
  RunStartup(args);
  return false;
}

StartupEnd CTesselApp::RunStartup(const std::vector<std::string>& args) {
  // 1-2. The message box is the host's; ASPI must be ready on Windows 9x.
  if (host_.IsAspiMode() && !host_.AspiReady()) {
    host_.ShowMessage(kStartupMessageFailure, kAspiFailText);
    return StartupEnd::AspiFailed;
  }

  // 3. Vendor identifier.
  std::string vendor;
  host_.ProgramString(kStringVendorId, vendor);
  host_.SetVendorId(ParseVendorId(vendor, host_.BuiltInVendorId()));

  // 4. Rights.
  if (!host_.IsVista() && !host_.IsAspiMode() && !host_.IsUserAdmin()) return StartupEnd::NotAdmin;

  // 5. Switches.
  const SwitchOutcome switches = ProcessSwitches(args, [this] { host_.EjectUntilGone(); });
  if (switches.logout) {
    Logout();
    return StartupEnd::LoggedOut;
  }
  state_.launchMode = switches.launchMode;

  // 6. Paths. The home folder and its "tmp" are made when missing: the copy
  // step and the restart need both.
  own_ = host_.ModulePath();
  ownFolder_ = FolderOf(own_);
  currentDir_ = CurrentDirectory();
  home_ = TesselHomeFolder();
  // Without a home folder there is nowhere to copy to: the program stays
  // where it is rather than writing into the root of the current drive.
  target_ = home_.empty() ? own_ : ::TargetPath(home_, own_);
  if (!home_.empty()) {
    CreateDirectoryA(home_.c_str(), nullptr);
    CreateDirectoryA((home_ + "\\tmp").c_str(), nullptr);
  }

  // 7. Settings key.
  CreateSettingsWithDefaults();

  // 8. Copy step, unless this is the home copy already.
  const bool copyRan = lstrcmpiA(own_.c_str(), target_.c_str()) != 0;
  if (copyRan) CopyStep();

  // 9. Hand-over.
  if (!switches.restart) {
    if (FindWindowA(kRunningWindowClass, nullptr)) {
      host_.ShowMessage(kStartupMessageFailure,
                        TextOrEmpty(settings_.systemLanguageOffset, kTextAlreadyRunning));
      return StartupEnd::AlreadyRunning;
    }
    host_.StartProcess(target_, target_ + " -p", home_);
    return StartupEnd::HandedOver;
  }

  // 10. Language.
  ReadLanguageSettings(settings_);
  if (settings_.DoNotSelLang == 0 && state_.launchMode == LAUNCH_NORMAL) host_.RunLanguageDialog();

  // 11. Start-menu shortcut.
  CreateStartMenuShortcut(copyRan);

  // 12-13. Optional libraries and Outlook.
  SetPresenceFlags();
  if (state_.mailState == MAIL_READY) ProbeOutlook();

  // 14. OLE, for the mail library.
  const bool ole = state_.mailState == MAIL_READY;
  if (ole && FAILED(OleInitialize(nullptr))) return StartupEnd::OleFailed;

  // 15. The panel is the program's main loop.
  host_.RunPanel();
  if (ole) OleUninitialize();
  return StartupEnd::PanelClosed;
}

void CTesselApp::CopyStep() {
  std::vector<std::string> names;
  for (unsigned id = kStringFirstFile; id <= kStringLastFile; ++id) {
    std::string name;
    host_.ProgramString(id, name);
    names.push_back(name);
  }
  for (const CopyJob& job : CopySteps(names, ownFolder_, currentDir_, home_)) {
    if (!Exists(job.from)) continue;
    if (job.clearAttributes && Exists(job.to))
      SetFileAttributesA(job.to.c_str(), FILE_ATTRIBUTE_NORMAL);
    CopyFileA(job.from.c_str(), job.to.c_str(), FALSE);
  }
}

void CTesselApp::CreateStartMenuShortcut(bool copyRan) {
  const HRESULT com = CoInitialize(nullptr);
  const std::string programs = SpecialFolder(CSIDL_PROGRAMS);
  if (!programs.empty())
    WriteShortcut(programs + "\\Tesselkit.lnk", copyRan ? home_ + "\\TesselMain.exe" : target_);
  if (SUCCEEDED(com)) CoUninitialize();
}

void CTesselApp::SetPresenceFlags() {
  const bool aspi = host_.IsAspiMode();
  state_.zipPresent = Exists(home_ + "\\XceedZip.dll");
  state_.mailState = Exists(home_ + "\\Postrel.dll") && !aspi ? MAIL_READY : MAIL_NONE;
  state_.keyHookPresent = Exists(home_ + "\\RodoVezEvod.dll") && !aspi;
  state_.manualPresent = Exists(home_ + "\\User_Manual.pdf");
}

void CTesselApp::ProbeOutlook() {
  CRegKey office;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\11.0", 0, KEY_READ,
                    office.Put()) == ERROR_SUCCESS)
    return;
  CRegKey accounts;
  char account[1024];
  DWORD size = sizeof account;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Outlook\\OMI Account Manager",
                    0, KEY_READ, accounts.Put()) != ERROR_SUCCESS ||
      RegQueryValueExA(accounts.Get(), "Default Mail Account", nullptr, nullptr,
                       reinterpret_cast<BYTE*>(account), &size) != ERROR_SUCCESS)
    state_.mailState = MAIL_NONE;
}

void CTesselApp::Logout() {
  // Messages of this branch use the stored language.
  ReadLanguageSettings(settings_);
  host_.LogoutFromShortcut();
  host_.RefreshExplorerWindows();
}
