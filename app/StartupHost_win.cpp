#include "app/StartupHost_win.h"

#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

#include "app/LangSelector_win.h"
#include "app/Settings_win.h"
#include "device/Explorer_win.h"
#include "device/USBDisk.h"
#include "panel/PanelDlg.h"
#include "ui/LoadText.h"
#include "ui/MessageDlg.h"
#include "zone/PrivateZone.h"
#include "zone/ZoneHost_win.h"

bool CSystemStartupHost::IsAspiMode() {
  return theDisk.accessMode == AccessAspi;
}

bool CSystemStartupHost::AspiReady() {
  return aspi::SupportStatus(theDisk.aspiSupportInfo) == aspi::kStatusComplete;
}

bool CSystemStartupHost::IsVista() {
  return theDisk.isVista != 0;
}

bool CSystemStartupHost::IsUserAdmin() {
  return IsUserAnAdmin() != FALSE;
}

uint16_t CSystemStartupHost::BuiltInVendorId() {
  return USB_VENDOR_ID;
}

void CSystemStartupHost::SetVendorId(uint16_t vid) {
  theDisk.expectedVid = vid;
}

void CSystemStartupHost::EjectUntilGone() {
  theDisk.EjectUntilGone();
}

bool CSystemStartupHost::FindDrive() {
  return theDisk.FindDrive();
}

void CSystemStartupHost::CloseDevice() {
  theDisk.CloseDevice();
}

namespace {

// The flow UI of the "-o" start: the host's own message box and shell calls.
class CStartupFlowUi : public IFlowUi {
 public:
  explicit CStartupFlowUi(IStartupHost& host) : host_(host) {}
  int ShowMessage(MessageKind kind, const std::string& text) override {
    host_.ShowMessage(kind, text);
    return kIdOk;
  }
  void RunWithWait(const std::string&, bool,
                   const std::function<void(IProgressSink&)>& work) override {
    struct : IProgressSink {
      void SetRange(int, int) override {}
      void SetPos(int) override {}
      void SetStep(int) override {}
      void StepIt() override {}
    } sink;
    work(sink);
  }
  void CloseExplorerWindows() override { host_.CloseDriveExplorerWindows(); }
  void RefreshExplorerWindows() override { host_.RefreshExplorerWindows(); }
  void OpenFolder(const std::string& path) override { host_.OpenFolder(path); }
  void SetWaitCursor(bool) override {}

 private:
  IStartupHost& host_;
};

}  // namespace

bool CSystemStartupHost::LogoutFromShortcut() {
  CStartupFlowUi ui(*this);
  CWinZoneHost zoneHost;
  ZoneContext zone{theDisk, ui, zoneHost};
  return ::LogoutFromShortcut(zone);
}

void CSystemStartupHost::CloseDriveExplorerWindows() {
  EnumWindows(::CloseDriveExplorerWindows, 0);
}

void CSystemStartupHost::RefreshExplorerWindows() {
  EnumWindows(::RefreshExplorerWindows, 0);
}

bool CSystemStartupHost::Text(int offset, int number, std::string& text) {
  return LoadTextAt(offset, number, text);
}

bool CSystemStartupHost::ProgramString(unsigned id, std::string& text) {
  return LoadProgramString(id, text);
}

void CSystemStartupHost::ShowMessage(int kind, const std::string& text) {
  CMessageDlg box(nullptr);
  box.kind = static_cast<uint8_t>(kind);
  box.text = text;
  box.DoModal();
}

void CSystemStartupHost::RunLanguageDialog() {
  CLangSelector dialog(theDisk);
  dialog.DoModal();
}

namespace {

// The settings store and the restart, as the panel asks for them.
class CPanelAppHost : public IPanelApp {
 public:
  explicit CPanelAppHost(IStartupHost& host) : host_(host) {}
  bool ReadSettings(CSettingsBlock& s, CRegKey& key) override { return ReadPanelSettings(s, key); }
  void WriteOptions(HKEY key, CSettingsBlock& s) override { WriteOptionsSettings(key, s); }
  void Restart(uint8_t launchMode, const std::string& serial) override {
    RestartAfterPanel(host_, launchMode, serial);
  }

 private:
  IStartupHost& host_;
};

}  // namespace

void CSystemStartupHost::RunPanel() {
  CPanelAppHost app(*this);
  CPanelDlg panel(app);
  panel.DoModal();
}

void CSystemStartupHost::OpenFolder(const std::string& path) {
  ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

std::string CSystemStartupHost::ModulePath() {
  char path[1024] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

bool CSystemStartupHost::StartProcess(const std::string& path, const std::string& commandLine,
                                      const std::string& folder) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  std::string line = commandLine;
  if (!CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}
