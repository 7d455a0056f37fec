// Postrel.dll as Tessel uses it: loaded through its import library, called
// with COM initialised, against the emulated Outlook's COM server (registered
// for Outlook's class by this fixture only, and removed again) or against no
// Outlook at all. Wine 8 looks classes up in the machine's classes only, so
// the registration goes there; the prefix is the build's own test prefix.
#include <objbase.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "components/outlookemu/EmuOutlook.h"
#include "postrel/IndexFile.h"
#include "postrel/Postrel.h"

namespace {

const char kOutlookClassKey[] = "CLSID\\{0006F03A-0000-0000-C000-000000000046}";
constexpr double kJan1 = 45658.0;

std::string WinPath(std::string unixPath) {
  for (char& c : unixPath)
    if (c == '/') c = '\\';
  return "Z:" + unixPath;
}

std::string TempFolder() {
  char buf[MAX_PATH];
  GetTempPathA(sizeof buf, buf);
  return std::string(buf) + "postrel-dll-test\\";
}

std::string AccountFolder() {
  char computer[16] = {}, user[261] = {};
  DWORD n = sizeof computer, u = sizeof user;
  GetComputerNameA(computer, &n);
  GetUserNameA(user, &u);
  return std::string("C:\\Outlook Data\\") + computer + "-" + user + "\\";
}

bool TemplateEmbedded() {
  HMODULE dll = GetModuleHandleA("Postrel.dll");
  return dll && FindResourceA(dll, MAKEINTRESOURCEA(1000), "SyncMail");
}

class PostrelDll : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    std::filesystem::remove_all(TempFolder());
    std::filesystem::create_directories(TempFolder());
    std::filesystem::remove_all("C:\\Outlook Data");
    log_ = TempFolder() + "messages.txt";
    profile_ = TempFolder() + "profile.emustore";
    SetEnvironmentVariableA("POSTREL_MESSAGE_LOG", log_.c_str());
    SetEnvironmentVariableA("TESSEL_OUTLOOK_PROFILE", profile_.c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kOutlookClassKey);
  }
  void TearDown() override {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, kOutlookClassKey);
    CoUninitialize();
    std::error_code ec;
    std::filesystem::remove_all("C:\\Outlook Data", ec);
  }

  void RegisterEmulatedOutlook() {
    HKEY key;
    std::string sub = std::string(kOutlookClassKey) + "\\InprocServer32";
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, sub.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    std::string dll = WinPath(OUTLOOKEMU_DLL);
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                   static_cast<DWORD>(dll.size() + 1));
    const char model[] = "Apartment";
    RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model),
                   sizeof model);
    RegCloseKey(key);
  }

  std::vector<std::string> Messages() {
    std::vector<std::string> lines;
    {
      std::ifstream in(log_);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    std::filesystem::remove(log_);
    return lines;
  }

  std::string log_, profile_;
};

TEST_F(PostrelDll, ExportsTheFiveFunctionsUnderTheirCompilerNames) {
  HMODULE dll = GetModuleHandleA("Postrel.dll");
  ASSERT_NE(dll, nullptr);  // loaded through the import library
  for (const char* name : {"_Z12InitSyncMailc", "_Z12LoginOutlookPc", "_Z13LogoutOutlookv",
                           "_Z12CopyMailItemdd", "_Z12SyncMailItemv"})
    EXPECT_NE(GetProcAddress(dll, name), nullptr) << name;
  EXPECT_EQ(GetProcAddress(dll, "InitSyncMail"), nullptr);
}

TEST_F(PostrelDll, WithoutOutlookEveryFunctionAnswersZero) {
  char account[] = "Someone-PC";
  EXPECT_EQ(InitSyncMail('C'), 0);
  EXPECT_EQ(LoginOutlook(account), 0);
  EXPECT_EQ(LoginOutlook(nullptr), 0);
  EXPECT_EQ(LogoutOutlook(), 0);
  EXPECT_EQ(CopyMailItem(0.0, 0.0), 0);
  EXPECT_EQ(SyncMailItem(), 0);
  std::vector<std::string> expected(6, "Unable to instantiate Outlook.");
  if (!TemplateEmbedded()) expected[4] = "Create Outlook personal file failed.";
  EXPECT_EQ(Messages(), expected);
}

TEST_F(PostrelDll, WithoutOutlookTheCopyWritesNothingOnTheDrive) {
  if (!TemplateEmbedded()) GTEST_SKIP() << "this build has no personal folder template";
  EXPECT_EQ(InitSyncMail('C'), 0);
  EXPECT_EQ(CopyMailItem(0.0, 0.0), 0);  // the drive's store and index are not replaced for nothing
  EXPECT_FALSE(std::filesystem::exists(AccountFolder() + "~ReriZEZ.pst"));
  EXPECT_FALSE(std::filesystem::exists(AccountFolder() + "~ReriZEZ.upi"));
}

TEST_F(PostrelDll, CopyAndSyncThroughTheComServer) {
  if (!TemplateEmbedded()) GTEST_SKIP() << "this build has no personal folder template";
  {
    auto pc = NewDefaultStore();
    pc->Find("Inbox")->AddItem(43, "hello", kJan1 + 1);
    pc->Find("Inbox")->AddItem(43, "again", kJan1 + 2);
    pc->Find("Calendar")->AddItem(26, "meeting", kJan1 + 3);
    pc->Find("Deleted Items")->AddItem(43, "thrown away", kJan1 + 4);
    pc->top->AddFolder("Projects", 6).AddFolder("Archive", 6).AddItem(43, "old plan", kJan1 + 5);
    ASSERT_TRUE(SaveEmuStore(*pc, profile_));
  }
  RegisterEmulatedOutlook();
  const std::string pst = AccountFolder() + "~ReriZEZ.pst";

  EXPECT_EQ(InitSyncMail('C'), 0);  // nothing attached yet
  ASSERT_EQ(CopyMailItem(kJan1 + 2, kJan1 + 5), 1) << ::testing::PrintToString(Messages());
  {
    // The embedded template byte for byte, with the stamp the emulated
    // Outlook puts at the end of a file it attached.
    auto read = [](const std::string& path) {
      std::ifstream in(path, std::ios::binary);
      return std::vector<char>((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    };
    std::vector<char> written = read(pst);
    ASSERT_EQ(written.size(), 32768u + 16u);
    written.resize(32768);
    EXPECT_EQ(written, read(WinPath(PST_TEMPLATE_FILE)));
  }
  auto drive = LoadEmuStore(EmuStoreFileOf(pst));
  ASSERT_TRUE(drive);
  EXPECT_EQ(drive->top->name, "~ReriZEZ");
  ASSERT_NE(drive->Find("Inbox"), nullptr);
  EXPECT_EQ(drive->Find("Inbox")->items.size(), 1u);  // "again"; "hello" is before the period
  EXPECT_EQ(drive->Find("Calendar")->type, 9);
  ASSERT_NE(drive->Find("Projects/Archive"), nullptr);
  EXPECT_EQ(drive->Find("Projects/Archive")->items.size(), 1u);
  // The PC's Deleted Items stays behind; the drive's is the template's own.
  ASSERT_NE(drive->Find("Deleted Items"), nullptr);
  EXPECT_TRUE(drive->Find("Deleted Items")->items.empty());

  {
    // Closed again before the sync, which puts a new index in its place.
    CIndexList index;
    std::ifstream in(AccountFolder() + "~ReriZEZ.upi", std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    ASSERT_TRUE(ParseIndexFile(image, index, nullptr));
    EXPECT_EQ(index.Records().size(), 3u);
  }

  EXPECT_EQ(SyncMailItem(), 1);  // nothing changed: nothing comes back
  auto pc = LoadEmuStore(profile_);
  ASSERT_TRUE(pc);
  EXPECT_EQ(pc->ItemCount(), 5u);

  {
    auto edit = LoadEmuStore(EmuStoreFileOf(pst));
    edit->Find("Inbox")->AddItem(43, "written on the road", kJan1 + 9);
    EmuItem* again = edit->Find("Inbox")->FindItem("again");
    again->subject = "again, edited";
    again->modified = kJan1 + 10;
    ASSERT_TRUE(SaveEmuStore(*edit, EmuStoreFileOf(pst)));
  }
  EXPECT_EQ(SyncMailItem(), 1);  // the new item comes back, the edited one replaces its PC copy
  pc = LoadEmuStore(profile_);
  EXPECT_NE(pc->Find("Inbox")->FindItem("written on the road"), nullptr);
  EXPECT_NE(pc->Find("Inbox")->FindItem("again, edited"), nullptr);
  EXPECT_EQ(pc->Find("Inbox")->FindItem("again"), nullptr);
  EXPECT_EQ(pc->ItemCount(), 6u);

  char empty[] = "";
  EXPECT_EQ(LoginOutlook(empty), 1);
  // Outlook holds an attached store's file open: a copy cannot write the
  // template over it, says so, and leaves the drive's store as it is.
  const size_t onDrive = LoadEmuStore(EmuStoreFileOf(pst))->ItemCount();
  EXPECT_EQ(CopyMailItem(0.0, 0.0), 0);
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"Please close Outlook application, then try again."});
  EXPECT_EQ(LoadEmuStore(EmuStoreFileOf(pst))->ItemCount(), onDrive);
  EXPECT_EQ(LogoutOutlook(), 1);
  EXPECT_EQ(LogoutOutlook(), 0);
  char nobody[] = "Nobody-Here";
  EXPECT_EQ(LoginOutlook(nobody), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Unable to load user personal folder file."});
}

}  // namespace
