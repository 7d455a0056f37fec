// The start-up sequence in a fresh Wine prefix: real registry, files, shell
// links and windows; the drive, the dialogs and process starts are recorded.
#include "app/TesselApp_win.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/Settings_win.h"

namespace {

struct Message {
  int kind;
  std::string text;
};

struct Started {
  std::string path, commandLine, folder;
};

class CFakeHost : public IStartupHost {
 public:
  bool aspi = false, aspiReady = true, vista = false, admin = true;
  bool drivePresent = false, logoutWorks = true;
  std::string modulePath;
  std::map<unsigned, std::string> programStrings = {
      {200, "Tessel.exe"},   {201, "Postrel.dll"}, {202, "RodoVezEvod.dll"},
      {203, "XceedZip.dll"}, {204, "EMPTY"},       {205, "EMPTY"},
      {206, "EMPTY"},        {207, "EMPTY"},       {300, "13fe"}};

  std::vector<std::string> calls;
  std::vector<Message> messages;
  std::vector<Started> started;
  std::vector<int> textOffsets;
  uint16_t vendorId = 0;

  bool IsAspiMode() override { return aspi; }
  bool AspiReady() override { return aspiReady; }
  bool IsVista() override { return vista; }
  bool IsUserAdmin() override { return admin; }
  uint16_t BuiltInVendorId() override { return 0x1234; }
  void SetVendorId(uint16_t vid) override { vendorId = vid; }
  void EjectUntilGone() override { calls.push_back("eject"); }
  bool FindDrive() override {
    calls.push_back("find");
    return drivePresent;
  }
  void CloseDevice() override { calls.push_back("close"); }
  bool LogoutFromShortcut() override {
    calls.push_back("logout");
    return logoutWorks;
  }
  void CloseDriveExplorerWindows() override { calls.push_back("close-explorer"); }
  void RefreshExplorerWindows() override { calls.push_back("refresh"); }
  bool Text(int offset, int number, std::string& text) override {
    textOffsets.push_back(offset);
    text = "text " + std::to_string(number);
    return true;
  }
  bool ProgramString(unsigned id, std::string& text) override {
    auto it = programStrings.find(id);
    if (it == programStrings.end()) return false;
    text = it->second;
    return true;
  }
  void ShowMessage(int kind, const std::string& text) override { messages.push_back({kind, text}); }
  void RunLanguageDialog() override { calls.push_back("language"); }
  void RunPanel() override { calls.push_back("panel"); }
  void OpenFolder(const std::string& path) override { calls.push_back("open " + path); }
  std::string ModulePath() override { return modulePath; }
  bool StartProcess(const std::string& path, const std::string& commandLine,
                    const std::string& folder) override {
    started.push_back({path, commandLine, folder});
    return true;
  }

  bool Called(const std::string& what) const {
    for (const auto& c : calls)
      if (c == what) return true;
    return false;
  }
};

std::string Folder(int csidl) {
  char buffer[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer);
  return buffer;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(child);
      else
        DeleteFileA(child.c_str());
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  RemoveDirectoryA(path.c_str());
}

std::string ShortcutTarget(const std::string& link) {
  CoInitialize(nullptr);
  std::string result;
  IShellLinkA* shell = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&shell)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      wchar_t wide[MAX_PATH];
      MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
      if (SUCCEEDED(file->Load(wide, STGM_READ))) {
        char path[MAX_PATH] = {};
        if (SUCCEEDED(shell->GetPath(path, MAX_PATH, nullptr, 0))) result = path;
      }
      file->Release();
    }
    shell->Release();
  }
  CoUninitialize();
  return result;
}

int ValueCount() {
  CRegKey key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
    return -1;
  DWORD count = 0;
  RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                   nullptr, nullptr, nullptr);
  return static_cast<int>(count);
}

// The two keys the Outlook probe reads; nothing else of Office is touched.
void RemoveOutlookKeys() {
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\11.0");
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Outlook\\OMI Account Manager");
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = Folder(CSIDL_APPDATA) + "\\Tessel";
    link_ = Folder(CSIDL_PROGRAMS) + "\\Tesselkit.lnk";
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    drive_ = std::string(temp) + "tessel-drive";
    Clean();
    CreateDirectoryA(drive_.c_str(), nullptr);
    WriteFile(drive_ + "\\Tessel.exe", "program on the drive");
    WriteFile(drive_ + "\\Postrel.dll", "mail library");
    WriteFile(drive_ + "\\XceedZip.dll", "zip component");
    GetCurrentDirectoryA(MAX_PATH, savedCwd_);
    SetCurrentDirectoryA(drive_.c_str());
    host_.modulePath = drive_ + "\\Tessel.exe";
  }
  void TearDown() override {
    SetCurrentDirectoryA(savedCwd_);
    Clean();
  }
  void Clean() {
    RemoveTree(home_);
    RemoveTree(drive_);
    DeleteFileA(link_.c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vorlane");
    RemoveOutlookKeys();
  }
  StartupEnd Run(const std::vector<std::string>& args) {
    CTesselApp app(settings_, state_, host_);
    return app.RunStartup(args);
  }

  std::string home_, link_, drive_;
  char savedCwd_[MAX_PATH] = {};
  CFakeHost host_;
  CSettingsBlock settings_;
  CAppState state_;
};

TEST_F(Startup, FromTheDriveCopiesIntoTheHomeFolderAndHandsOverWithP) {
  EXPECT_EQ(Run({}), StartupEnd::HandedOver);

  EXPECT_EQ(ReadFile(home_ + "\\tmp\\Tessel.exe"), "program on the drive");
  EXPECT_EQ(ReadFile(home_ + "\\Tessel.exe"), "program on the drive");
  EXPECT_EQ(ReadFile(home_ + "\\Postrel.dll"), "mail library");
  EXPECT_EQ(ReadFile(home_ + "\\XceedZip.dll"), "zip component");
  EXPECT_FALSE(Exists(home_ + "\\RodoVezEvod.dll"));  // no source: skipped
  EXPECT_FALSE(Exists(home_ + "\\EMPTY"));
  EXPECT_EQ(ValueCount(), 11);

  ASSERT_EQ(host_.started.size(), 1u);
  EXPECT_EQ(host_.started[0].path, home_ + "\\Tessel.exe");
  EXPECT_EQ(host_.started[0].commandLine, home_ + "\\Tessel.exe -p");
  EXPECT_EQ(host_.started[0].folder, home_);
  EXPECT_FALSE(host_.Called("language"));
  EXPECT_FALSE(host_.Called("panel"));
  EXPECT_FALSE(Exists(link_));  // the first instance ends before the shortcut
  EXPECT_EQ(host_.vendorId, 0x13FE);
}

TEST_F(Startup, CopiesOverReadOnlyFilesAndTakesTesselMainFromTmp) {
  CreateDirectoryA(home_.c_str(), nullptr);
  CreateDirectoryA((home_ + "\\tmp").c_str(), nullptr);
  WriteFile(home_ + "\\Postrel.dll", "old");
  SetFileAttributesA((home_ + "\\Postrel.dll").c_str(), FILE_ATTRIBUTE_READONLY);
  WriteFile(home_ + "\\tmp\\TesselMain.exe", "placed by the installer");
  Run({});
  EXPECT_EQ(ReadFile(home_ + "\\Postrel.dll"), "mail library");
  EXPECT_EQ(GetFileAttributesA((home_ + "\\Postrel.dll").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(ReadFile(home_ + "\\TesselMain.exe"), "placed by the installer");
}

TEST_F(Startup, FromTheHomeFolderNothingIsCopiedButTheHandOverHappens) {
  CreateDirectoryA(home_.c_str(), nullptr);
  host_.modulePath = home_ + "\\Tessel.exe";
  EXPECT_EQ(Run({}), StartupEnd::HandedOver);
  EXPECT_FALSE(Exists(home_ + "\\tmp\\Tessel.exe"));
  EXPECT_FALSE(Exists(home_ + "\\Postrel.dll"));
  ASSERT_EQ(host_.started.size(), 1u);
  EXPECT_EQ(host_.started[0].commandLine, home_ + "\\Tessel.exe -p");
}

TEST_F(Startup, ASecondStartWhileAPanelRunsSaysSoInTheSystemLanguage) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = kRunningWindowClass;
  RegisterClassA(&wc);
  HWND running = CreateWindowA(kRunningWindowClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               wc.hInstance, nullptr);
  ASSERT_NE(running, nullptr);
  settings_.systemLanguageOffset = 4500;
  settings_.SelectedLanguage = 1000;

  EXPECT_EQ(Run({}), StartupEnd::AlreadyRunning);
  DestroyWindow(running);
  UnregisterClassA(kRunningWindowClass, wc.hInstance);

  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, "text 208");
  EXPECT_EQ(host_.textOffsets.back(), 4500);
  EXPECT_TRUE(host_.started.empty());
}

TEST_F(Startup, TheHomeCopyWithPShowsTheLanguageDialogAndWritesTheShortcut) {
  CreateDirectoryA(home_.c_str(), nullptr);
  host_.modulePath = home_ + "\\Tessel.exe";
  EXPECT_EQ(Run({"-p"}), StartupEnd::PanelClosed);
  EXPECT_TRUE(host_.started.empty());
  EXPECT_TRUE(host_.Called("language"));
  EXPECT_TRUE(host_.Called("panel"));
  EXPECT_EQ(state_.launchMode, LAUNCH_NORMAL);
  EXPECT_EQ(ShortcutTarget(link_), home_ + "\\Tessel.exe");
}

TEST_F(Startup, WithPFromTheDriveTheCopyRunsAndTheShortcutNamesTesselMain) {
  EXPECT_EQ(Run({"-p"}), StartupEnd::PanelClosed);
  EXPECT_TRUE(Exists(home_ + "\\Tessel.exe"));
  EXPECT_TRUE(host_.started.empty());
  EXPECT_EQ(ShortcutTarget(link_), home_ + "\\TesselMain.exe");
}

TEST_F(Startup, RestartsSkipTheLanguageDialog) {
  const struct {
    std::vector<std::string> args;
    uint8_t mode;
    bool ejected;
  } cases[] = {{{"-k"}, LAUNCH_EJECTED, true}, {{"-r"}, LAUNCH_REMOVED, false}};
  for (const auto& c : cases) {
    host_.calls.clear();
    EXPECT_EQ(Run(c.args), StartupEnd::PanelClosed);
    EXPECT_EQ(state_.launchMode, c.mode);
    EXPECT_EQ(host_.Called("eject"), c.ejected);
    EXPECT_FALSE(host_.Called("language"));
    EXPECT_TRUE(host_.Called("panel"));
  }
}

TEST_F(Startup, DoNotSelLangSuppressesTheDialog) {
  CreateSettingsWithDefaults();
  CSettingsBlock s;
  s.DoNotSelLang = 1;
  s.SelectedLanguage = 5000;
  WriteLanguageSettings(s);
  Run({"-p"});
  EXPECT_FALSE(host_.Called("language"));
  EXPECT_EQ(settings_.SelectedLanguage, 5000);
}

TEST_F(Startup, LogoutSwitchEndsAtOnce) {
  // "-o" runs the zone's logout (its steps are the zone flow's, tested with
  // the zone) and then refreshes Explorer; nothing after "-o" counts.
  EXPECT_EQ(Run({"-o", "-k", "-p"}), StartupEnd::LoggedOut);
  EXPECT_FALSE(host_.Called("eject"));
  EXPECT_FALSE(host_.Called("panel"));
  EXPECT_EQ(ValueCount(), -1);  // the settings step was never reached
  EXPECT_FALSE(Exists(home_));
  ASSERT_GE(host_.calls.size(), 2u);
  EXPECT_EQ(host_.calls[host_.calls.size() - 2], "logout");
  EXPECT_EQ(host_.calls.back(), "refresh");
}

TEST_F(Startup, EndsEarlyWithoutRightsOrASPI) {
  host_.admin = false;
  EXPECT_EQ(Run({"-p"}), StartupEnd::NotAdmin);
  EXPECT_TRUE(host_.messages.empty());
  EXPECT_EQ(ValueCount(), -1);

  host_.vista = true;  // Vista does not ask for rights
  EXPECT_EQ(Run({"-r"}), StartupEnd::PanelClosed);

  host_.vista = false;
  host_.aspi = true;
  host_.aspiReady = false;
  host_.messages.clear();
  EXPECT_EQ(Run({"-r"}), StartupEnd::AspiFailed);
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(host_.messages[0].text, kAspiFailText);
}

TEST_F(Startup, PresenceFlagsAndTheOutlookProbe) {
  CreateDirectoryA(home_.c_str(), nullptr);
  WriteFile(home_ + "\\RodoVezEvod.dll", "hook");
  WriteFile(home_ + "\\User_Manual.pdf", "manual");
  Run({"-r"});  // copies Postrel.dll and XceedZip.dll from the drive
  EXPECT_EQ(state_.zipPresent, 1);
  EXPECT_EQ(state_.keyHookPresent, 1);
  EXPECT_EQ(state_.manualPresent, 1);
  EXPECT_EQ(state_.mailState, MAIL_NONE);  // no Outlook keys

  CRegKey office;
  RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\11.0", office.Put());
  office.Reset();
  Run({"-r"});
  EXPECT_EQ(state_.mailState, MAIL_READY);

  RemoveOutlookKeys();
  CRegKey accounts;
  RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Outlook\\OMI Account Manager",
                accounts.Put());
  Run({"-r"});
  EXPECT_EQ(state_.mailState, MAIL_NONE);  // the key alone is not enough
  RegSetValueExA(accounts.Get(), "Default Mail Account", 0, REG_SZ,
                 reinterpret_cast<const BYTE*>("00000001"), 9);
  Run({"-r"});
  EXPECT_EQ(state_.mailState, MAIL_READY);

  host_.aspi = true;  // no mail and no key hook on Windows 9x
  Run({"-r"});
  EXPECT_EQ(state_.mailState, MAIL_NONE);
  EXPECT_EQ(state_.keyHookPresent, 0);
}

TEST_F(Startup, APanelClosedByEjectOrRemovalRestartsTheProgram) {
  host_.modulePath = home_ + "\\Tessel.exe";
  EXPECT_FALSE(RestartAfterPanel(host_, LAUNCH_NORMAL, "SN1"));
  EXPECT_TRUE(host_.started.empty());
  const struct {
    uint8_t mode;
    const char* line;
  } cases[] = {{LAUNCH_EJECTED, " -k"}, {LAUNCH_REMOVED, " -r"}};
  for (const auto& c : cases) {
    host_.started.clear();
    CreateSettingsWithDefaults();
    EXPECT_TRUE(RestartAfterPanel(host_, c.mode, "0123456789AB"));
    ASSERT_EQ(host_.started.size(), 1u);
    EXPECT_EQ(host_.started[0].path, home_ + "\\Tessel.exe");
    EXPECT_EQ(host_.started[0].commandLine, home_ + "\\Tessel.exe" + c.line);
    EXPECT_EQ(host_.started[0].folder, home_);
    CRegKey key;
    RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, key.Put());
    char serial[32] = {};
    DWORD size = sizeof serial;
    ASSERT_EQ(RegQueryValueExA(key.Get(), "LockSN", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(serial), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 25u);
    EXPECT_STREQ(serial, "0123456789AB");
  }
}

}  // namespace
