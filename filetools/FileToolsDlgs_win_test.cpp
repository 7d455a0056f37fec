// The file tools' dialogs under Wine on Xvfb, driven through window
// messages by a script that answers each dialog as it comes up (nested
// modal dialogs included). TESSEL_UI_LANGUAGE gives the language offset;
// ctest runs this program once per screenshot language.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "device/USBDisk.h"
#include "filetools/FileEncryptDlg.h"
#include "filetools/FilePasswordDlg.h"
#include "filetools/FileToolsRes.h"
#include "filetools/SyncSettingsDlg.h"
#include "filetools/SyncStatusDlg.h"
#include "res/ui/UiRes.h"
#include "ui/GuiTest_win.h"
#include "ui/LoadText.h"

namespace {

int Language() {
  const char* v = std::getenv("TESSEL_UI_LANGUAGE");
  return v ? std::atoi(v) : 0;
}

std::string Shot(const std::string& what) {
  switch (Language()) {
    case 1000:
      return what + "-ja";
    case 4500:
      return what + "-de";
    case 5000:
      return what + "-ru";
    default:
      return what + "-en";
  }
}

// The enabled dialog of this thread on top: the one a user would answer.
HWND ActiveDialog() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM p) {
        char cls[16] = {};
        GetClassNameA(h, cls, sizeof cls);
        if (std::string(cls) == "#32770" && IsWindowVisible(h) && IsWindowEnabled(h)) {
          *reinterpret_cast<HWND*>(p) = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Steps run in order, each once a dialog with its control is active.
struct Step {
  int control;
  std::function<void(HWND)> act;
};
std::deque<Step> g_steps;
bool g_inStep = false;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_inStep || g_steps.empty()) return;
  HWND dlg = ActiveDialog();
  if (!dlg || !GetDlgItem(dlg, g_steps.front().control)) return;
  Step step = g_steps.front();
  g_steps.pop_front();
  g_inStep = true;
  PumpFor(100);  // let it paint
  step.act(dlg);
  g_inStep = false;
}

void Click(HWND dlg, int id) {
  PostMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0);
}
// A radio button chosen as a click does it: checked, then its command.
void ChooseRadio(HWND dlg, int id) {
  CheckRadioButton(dlg, IDC_SYNC_FOLDER, IDC_SYNC_FAVORITES, id);
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}
void Type(HWND dlg, int id, const std::string& text) {
  SetDlgItemTextA(dlg, id, text.c_str());
}
std::string TextOf(HWND dlg, int id) {
  char buf[512] = {};
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}

// Runs `run` with the steps; fails when steps are left.
void RunScript(std::deque<Step> steps, const std::function<void()>& run) {
  g_steps = std::move(steps);
  UINT_PTR timer = SetTimer(nullptr, 0, 150, Tick);
  run();
  KillTimer(nullptr, timer);
  EXPECT_TRUE(g_steps.empty()) << g_steps.size() << " steps were not reached";
  g_steps.clear();
}

// The dialog with the file choice answered from a list.
class TestEncryptDlg : public CFileEncryptDlg {
 public:
  std::vector<std::string> choice;
  bool ChooseFiles(bool, std::vector<std::string>& files) override {
    files = choice;
    return !files.empty();
  }
};

class FileToolsDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    theDisk.SelectedLanguage = Language();
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    dir_ = std::string(temp) + "ftdlg_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
    CreateDirectoryA(dir_.c_str(), nullptr);
    Clean();
  }
  void TearDown() override { Clean(); }
  void Clean() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    CreateDirectoryA(dir_.c_str(), nullptr);
  }
  std::string Make(const std::string& name, const std::string& data) {
    std::ofstream(dir_ + name, std::ios::binary | std::ios::trunc) << data;
    return dir_ + name;
  }
  static bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  std::string dir_;
};

TEST_F(FileToolsDialogs, EmptyPasswordIsRefusedAndTheDialogStaysOpen) {
  TestEncryptDlg dlg;
  std::string message;
  bool stillOpen = false;
  RunScript({{IDC_ENC_PASSWORD,
              [&](HWND h) {
                Screenshot(Shot("file-encrypt"));
                EXPECT_EQ(IsDlgButtonChecked(h, IDC_ENC_REPLACE), BST_CHECKED);
                Click(h, IDOK);
              }},
             {IDC_MESSAGE_TEXT,
              [&](HWND h) {
                message = TextOf(h, IDC_MESSAGE_TEXT);
                Click(h, IDOK);
              }},
             {IDC_ENC_PASSWORD,
              [&](HWND h) {
                stillOpen = true;
                Click(h, IDCANCEL);
              }}},
            [&] { dlg.DoModal(); });
  EXPECT_EQ(message, LoadText(245));
  EXPECT_TRUE(stillOpen);
}

// Three files with "Replace the Existing Files" set: the hint dialog
// cancelled (an empty hint), the bar at 64, only the containers left, and
// the batch's message. Then the decryption: the empty password box makes the
// component ask, "?" shows the hint, and a cancelled prompt ends with
// "Operation Incomplete".
TEST_F(FileToolsDialogs, EncryptThenDecryptWithThePrompt) {
  std::vector<std::string> files = {Make("a.txt", "a"), Make("b.txt", "b"), Make("c.txt", "c")};
  std::string endMessage;
  int bar = -1;
  {
    TestEncryptDlg dlg;
    dlg.choice = files;
    RunScript({{IDC_ENC_PASSWORD,
                [&](HWND h) {
                  Type(h, IDC_ENC_PASSWORD, "secret");
                  Click(h, IDOK);
                }},
               {IDC_HINT_EDIT,
                [&](HWND h) {
                  Type(h, IDC_HINT_EDIT, "typed, then cancelled");
                  Screenshot(Shot("zip-hint"));
                  Click(h, IDCANCEL);
                }},
               {IDC_MESSAGE_TEXT,
                [&](HWND h) {
                  endMessage = TextOf(h, IDC_MESSAGE_TEXT);
                  bar = static_cast<int>(SendDlgItemMessageA(GetWindow(h, GW_OWNER),
                                                             IDC_ENC_PROGRESS, PBM_GETPOS, 0, 0));
                  Click(h, IDOK);
                }}},
              [&] { dlg.DoModal(); });
    EXPECT_EQ(dlg.hint, "");
  }
  EXPECT_EQ(endMessage, LoadText(303));
  EXPECT_EQ(bar, 64);
  for (const std::string& f : files) {
    EXPECT_FALSE(Exists(f)) << f;
    EXPECT_TRUE(Exists(f + ".~sk")) << f;
  }

  // Give the first container a hint to show.
  {
    TestEncryptDlg dlg;
    dlg.choice = {Make("d.txt", "d")};
    RunScript({{IDC_ENC_PASSWORD,
                [&](HWND h) {
                  Type(h, IDC_ENC_PASSWORD, "other");
                  Click(h, IDOK);
                }},
               {IDC_HINT_EDIT,
                [&](HWND h) {
                  Type(h, IDC_HINT_EDIT, "the dog's name");
                  Click(h, IDOK);
                }},
               {IDC_MESSAGE_TEXT, [&](HWND h) { Click(h, IDOK); }}},
              [&] { dlg.DoModal(); });
  }

  std::string hintShown, fileLine;
  {
    TestEncryptDlg dlg;
    dlg.choice = {dir_ + "d.txt.~sk", files[0] + ".~sk", files[1] + ".~sk"};
    RunScript({{IDC_ENC_PASSWORD, [&](HWND h) { Click(h, IDC_ENC_DECRYPT); }},
               // d.txt: the box is empty; the prompt, its hint on request.
               {IDC_FPW_PASSWORD,
                [&](HWND h) {
                  fileLine = TextOf(h, IDC_FPW_FILE);
                  RECT rc;
                  GetWindowRect(GetDlgItem(h, IDC_FPW_HINT), &rc);
                  SendMessageA(h, WM_NCLBUTTONDOWN, HTCAPTION,
                               MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
                  hintShown = TextOf(h, IDC_FPW_HINT);
                  Type(h, IDC_FPW_PASSWORD, "other");
                  Screenshot(Shot("file-password"));
                  Click(h, IDOK);
                }},
               // a.txt: "other" is tried first and is wrong; cancel it.
               {IDC_FPW_PASSWORD, [&](HWND h) { Click(h, IDCANCEL); }},
               // b.txt: asked too, answered.
               {IDC_FPW_PASSWORD,
                [&](HWND h) {
                  Type(h, IDC_FPW_PASSWORD, "secret");
                  Click(h, IDOK);
                }},
               {IDC_MESSAGE_TEXT,
                [&](HWND h) {
                  endMessage = TextOf(h, IDC_MESSAGE_TEXT);
                  Screenshot(Shot("decrypt-incomplete"));
                  Click(h, IDOK);
                }}},
              [&] { dlg.DoModal(); });
  }
  EXPECT_EQ(fileLine, LoadText(306) + "     d.txt");
  EXPECT_EQ(hintShown, "the dog's name");
  EXPECT_EQ(endMessage.substr(0, LoadText(231).size()), LoadText(231));
  EXPECT_NE(endMessage.find("a.txt.~sk"), std::string::npos);
  EXPECT_TRUE(Exists(dir_ + "d.txt"));
  EXPECT_TRUE(Exists(files[0] + ".~sk"));
  EXPECT_TRUE(Exists(files[1]));
}

// The list with its markers, the copy and its message.
TEST_F(FileToolsDialogs, SyncStatusListsAndCopies) {
  const std::string pc = dir_ + "pc\\", usb = dir_ + "usb\\";
  CreateDirectoryA(pc.c_str(), nullptr);
  CreateDirectoryA(usb.c_str(), nullptr);
  CreateDirectoryA((pc + "docs").c_str(), nullptr);
  std::ofstream(pc + "docs\\plan.txt") << "plan";
  std::ofstream(pc + "same.txt") << "same";
  std::ofstream(usb + "same.txt") << "same";
  std::ofstream(usb + "only-on-drive.txt") << "drive";
  // Equal times for same.txt.
  for (const std::string& f : {pc + "same.txt", usb + "same.txt"}) {
    HANDLE h = CreateFileA(f.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME t{0x12345678, 0x01D00000};
    SetFileTime(h, nullptr, nullptr, &t);
    CloseHandle(h);
  }
  std::vector<std::string> rows;
  std::string message;
  CSyncStatusDlg dlg(pc, usb);
  RunScript({{IDC_STATUS_LIST,
              [&](HWND h) {
                HWND list = GetDlgItem(h, IDC_STATUS_LIST);
                const int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
                for (int i = 0; i < n; ++i) {
                  std::string row;
                  for (int col = 0; col < 3; ++col) {
                    char buf[512] = {};
                    LVITEMA it{};
                    it.iSubItem = col;
                    it.pszText = buf;
                    it.cchTextMax = sizeof buf;
                    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(i),
                                 reinterpret_cast<LPARAM>(&it));
                    std::string cell = buf;
                    if (col != 1) cell = cell.substr(cell.find(col ? "usb\\" : "pc\\"));
                    row += (col ? " " : "") + cell;
                  }
                  rows.push_back(row);
                }
                Screenshot(Shot("sync-status"));
                Click(h, IDOK);
              }},
             {IDC_MESSAGE_TEXT,
              [&](HWND h) {
                message = TextOf(h, IDC_MESSAGE_TEXT);
                Click(h, IDOK);
              }}},
            [&] { dlg.DoModal(); });
  ASSERT_EQ(rows.size(), 4u);
  std::sort(rows.begin(), rows.begin() + 3);  // the PC side in the file system's order
  EXPECT_EQ(rows[0], "pc\\docs\\ => usb\\docs\\");
  EXPECT_EQ(rows[1], "pc\\docs\\plan.txt => usb\\docs\\plan.txt");
  EXPECT_EQ(rows[2], "pc\\same.txt = usb\\same.txt");
  EXPECT_EQ(rows[3], "pc\\only-on-drive.txt <= usb\\only-on-drive.txt");
  EXPECT_EQ(message, LoadText(219));
  EXPECT_TRUE(Exists(usb + "docs\\plan.txt"));
  EXPECT_TRUE(Exists(pc + "only-on-drive.txt"));
}

// The settings: Favorites with nothing stored offers the drive's folder;
// OK on the free pair runs the list; its "Exit" copies nothing but the
// folders are saved, the drive folder relative to the root.
class TestSyncSettingsDlg : public CSyncSettingsDlg {
 public:
  std::string ranPc, ranDrive;
  void RunStatus(const std::string& pc, const std::string& drive) override {
    ranPc = pc;
    ranDrive = drive;
    CSyncSettingsDlg::RunStatus(pc, drive);
  }
};

TEST_F(FileToolsDialogs, SyncSettingsOfferStoreAndFollowTheLetter) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vorlane\\Tessel", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const char* v : {"HostSyncPath", "USBSyncPath", "USBSyncFavo", "USBSyncDoc"})
    RegDeleteValueA(key, v);
  RegCloseKey(key);
  theDisk.driveLetter = 'C';
  const std::string pc = dir_ + "mine";
  const std::string drive = "C:\\" + dir_.substr(3) + "stick";
  std::string favourites, empty;
  TestSyncSettingsDlg dlg;
  RunScript({{IDC_SYNC_USB_PATH,
              [&](HWND h) {
                ChooseRadio(h, IDC_SYNC_FAVORITES);
                favourites = TextOf(h, IDC_SYNC_USB_PATH);
                ChooseRadio(h, IDC_SYNC_FOLDER);
                Type(h, IDC_SYNC_PC_PATH, "");
                Click(h, IDOK);
              }},
             {IDC_MESSAGE_TEXT,
              [&](HWND h) {
                empty = TextOf(h, IDC_MESSAGE_TEXT);
                Click(h, IDOK);
              }},
             {IDC_SYNC_USB_PATH,
              [&](HWND h) {
                Type(h, IDC_SYNC_PC_PATH, pc);
                Type(h, IDC_SYNC_USB_PATH, drive);
                Screenshot(Shot("sync-settings"));
                Click(h, IDOK);
              }},
             {IDC_STATUS_LIST, [&](HWND h) { Click(h, IDCANCEL); }}},
            [&] { dlg.DoModal(); });
  EXPECT_EQ(favourites, "C:\\Favorites\\");
  EXPECT_EQ(empty, LoadText(220));
  EXPECT_EQ(dlg.ranPc, pc + "\\");
  EXPECT_EQ(dlg.ranDrive, drive + "\\");
  EXPECT_TRUE(Exists(pc)) << "created, one level";
  char buf[256] = {};
  DWORD size = sizeof buf;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vorlane\\Tessel", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  const LONG rc =
      RegQueryValueExA(key, "USBSyncPath", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
  EXPECT_EQ(rc, ERROR_SUCCESS) << size;
  EXPECT_EQ(std::string(buf), drive.substr(3) + "\\");  // relative to the root
  RegCloseKey(key);
  RemoveDirectoryA(pc.c_str());
  RemoveDirectoryA(drive.c_str());
}

}  // namespace
