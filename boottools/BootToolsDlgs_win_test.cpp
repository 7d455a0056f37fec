// The boot tools' dialogs under Wine on Xvfb, driven through window
// messages: the autorun dialog in its three modes and its OK rules, and the
// DOS boot dialog end to end on an emulated drive (folder chosen, warning
// answered, "DOS Boot OK", the system files marked). TESSEL_UI_LANGUAGE gives
// the language offset; ctest runs this program once per screenshot language.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>

#include "boottools/AutorunDlg.h"
#include "boottools/BootToolsRes.h"
#include "boottools/DosBootDlg.h"
#include "boottools/FatFileWriter.h"
#include "device/USBDisk.h"
#include "emulator/EmuDrive.h"
#include "emulator/EmulatorChannel.h"
#include "res/ui/UiRes.h"
#include "ui/GuiTest_win.h"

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
  PumpFor(100);
  step.act(dlg);
  g_inStep = false;
}

void RunScript(std::deque<Step> steps, const std::function<void()>& run) {
  g_steps = std::move(steps);
  UINT_PTR timer = SetTimer(nullptr, 0, 150, Tick);
  run();
  KillTimer(nullptr, timer);
  EXPECT_TRUE(g_steps.empty()) << g_steps.size() << " steps were not reached";
  g_steps.clear();
}

void Click(HWND dlg, int id) {
  SendMessageA(GetDlgItem(dlg, id), BM_CLICK, 0, 0);
}
std::string TextOf(HWND dlg, int id) {
  char buf[512] = {};
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  return buf;
}
bool ReadOnly(HWND dlg, int id) {
  return (GetWindowLongA(GetDlgItem(dlg, id), GWL_STYLE) & ES_READONLY) != 0;
}

class FakeAutorunHost : public autorun::IAutorunHost {
 public:
  bool PathExists(const std::string& p) override { return p != "e:\\gone.exe"; }
  bool ReadFilePrefix(const std::string&, size_t, std::vector<uint8_t>*) override { return false; }
  bool ClassesRootDefault(const std::string&, std::string*) override { return false; }
  std::string CurrentDirectory() override { return "C:\\"; }
  bool StartProcess(const std::string& line, const std::string&) override {
    started.push_back(line);
    return true;
  }
  std::vector<std::string> started;
};

class TestAutorunDlg : public CAutorunDlg {
 public:
  std::vector<std::string> choice;
  FakeAutorunHost host;

 protected:
  bool ChooseFiles(std::vector<std::string>& files) override {
    files = choice;
    return !files.empty();
  }
  autorun::IAutorunHost& Host() override { return host; }
};

class BootToolsDialogs : public ::testing::Test {
 protected:
  void SetUp() override { theDisk.SelectedLanguage = Language(); }
};

TEST_F(BootToolsDialogs, AutorunDialogModesAndOk) {
  TestAutorunDlg dlg;
  dlg.job = "HTTP://Example.COM/Start";
  dlg.choice = {"E:\\setup.exe", "E:\\gone.exe"};
  RunScript({{IDC_AR_EDIT,
              [&](HWND d) {
                EXPECT_EQ(IsDlgButtonChecked(d, IDC_AR_WWW), BST_CHECKED);
                EXPECT_EQ(TextOf(d, IDC_AR_EDIT), "HTTP://Example.COM/Start");
                EXPECT_FALSE(ReadOnly(d, IDC_AR_EDIT));
                Screenshot(Shot("autorun-www"));
                Click(d, IDC_AR_FILES);  // empties the edit, read-only
                EXPECT_EQ(TextOf(d, IDC_AR_EDIT), "");
                EXPECT_TRUE(ReadOnly(d, IDC_AR_EDIT));
                Click(d, IDC_AR_SELECT);
                EXPECT_EQ(TextOf(d, IDC_AR_EDIT), "\"E:\\setup.exe\" \"E:\\gone.exe\" ");
                Screenshot(Shot("autorun-files"));
                Click(d, IDC_AR_TEST);  // the listed file that exists starts
                Click(d, IDC_AR_INF);
                EXPECT_EQ(TextOf(d, IDC_AR_EDIT), "Autorun.inf");
                EXPECT_TRUE(ReadOnly(d, IDC_AR_EDIT));
                Screenshot(Shot("autorun-inf"));
                Click(d, IDC_AR_WWW);
                EXPECT_EQ(TextOf(d, IDC_AR_EDIT), "http://");
                SetDlgItemTextA(d, IDC_AR_EDIT, "www.example.com");
                Click(d, IDOK);
              }}},
            [&] { EXPECT_EQ(dlg.DoModal(), IDOK); });
  EXPECT_EQ(dlg.job, "http://www.example.com");
  EXPECT_EQ(dlg.host.started, std::vector<std::string>{"\"e:\\setup.exe\""});
}

// The DOS boot dialog on an emulated drive. The writer's host copies the
// system files through the FAT writer (the build's Wine prefix has no letter
// for the emulated drive); the end-to-end run through the letter is the
// driver's.
class EmulatedCopyHost : public CWinDosBootHost {
 public:
  bool ReadVolumeInfo(char, std::string* label, uint32_t* serial) override {
    return dosboot::ReadVolumeIdentity(theDisk, label, serial);
  }
  bool CopyFileTo(const std::string& from, const std::string& to) override {
    std::ifstream in(from, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (!theDisk.FindDrive() || !theDisk.LockVolume()) return false;
    const bool ok = dosboot::WriteRootFile(theDisk, to.substr(3), data, LocalFatTime());
    theDisk.UnlockVolume();
    theDisk.CloseDevice();
    return ok;
  }
};

class TestDosBootDlg : public CDosBootDlg {
 public:
  std::string folder;
  std::vector<std::string> opened;
  EmulatedCopyHost host;

 protected:
  bool ChooseFolder(std::string& f) override {
    f = folder;
    return !f.empty();
  }
  void OpenDriveFolder(const std::string& root) override { opened.push_back(root); }
  dosboot::IDosBootHost& Host() override { return host; }
};

TEST_F(BootToolsDialogs, DosBootOnTheEmulatedDrive) {
  const std::string base = (std::filesystem::current_path() / "dosboot-gui").string() + "-" +
                           std::to_string(std::random_device()());
  const std::string dir = base + "-drive", dos = base + "-dos";
  std::filesystem::create_directories(dos);
  for (const char* name : {"IO.sys", "MSDOS.sys", "COMMAND.com"})
    std::ofstream(dos + "\\" + name, std::ios::binary) << "system file " << name;
  emu::CreateOptions o;
  o.sizeBytes = 128ull << 20;  // FAT32 from 65 MiB
  std::string error;
  ASSERT_TRUE(emu::CEmuDrive::Create(dir, o, &error)) << error;
  std::unique_ptr<IDeviceChannel> channel = OpenEmulatorChannel(dir);
  ASSERT_NE(channel, nullptr);
  SetDeviceChannel(channel.get());
  theDisk.accessMode = theDisk.DetectAccessMode();

  TestDosBootDlg dlg;
  dlg.folder = dos;
  std::vector<std::string> messages;
  RunScript({{IDC_DB_FOLDER,
              [&](HWND d) {
                EXPECT_EQ(IsDlgButtonChecked(d, IDC_DB_FAT16), BST_CHECKED);
                Click(d, IDOK);  // no folder yet: nothing happens
                EXPECT_TRUE(IsWindowVisible(d));
                Click(d, IDC_DB_BROWSE);
                EXPECT_EQ(TextOf(d, IDC_DB_FOLDER), dos);
                Screenshot(Shot("dosboot"));
                Click(d, IDC_DB_FAT32);
                PostMessageA(GetDlgItem(d, IDOK), BM_CLICK, 0, 0);
              }},
             {IDC_MESSAGE_TEXT,  // the warning
              [&](HWND d) {
                Screenshot(Shot("dosboot-warning"));
                PostMessageA(GetDlgItem(d, IDOK), BM_CLICK, 0, 0);
              }},
             {IDC_MESSAGE_TEXT,  // the outcome
              [&](HWND d) {
                messages.push_back(TextOf(d, IDC_MESSAGE_TEXT));
                Screenshot(Shot("dosboot-done"));
                PostMessageA(GetDlgItem(d, IDOK), BM_CLICK, 0, 0);
              }}},
            [&] { dlg.DoModal(); });
  ASSERT_EQ(messages.size(), 1u);
  if (Language() == 0) {
    EXPECT_NE(messages[0].find("DOS Boot OK"), std::string::npos) << messages[0];
  }
  EXPECT_EQ(dlg.opened, std::vector<std::string>{std::string(1, theDisk.driveLetter) + ":\\"});

  ASSERT_TRUE(theDisk.FindDrive());
  uint8_t mbr[512], root[512];
  ASSERT_TRUE(theDisk.ReadSectors(mbr, 0, 1));
  EXPECT_EQ(mbr[450], 0x0C);  // FAT32 was chosen
  dosboot::Layout l;
  ASSERT_TRUE(dosboot::PlanLayout(theDisk.ReadCapacity() - 63, false, &l));
  ASSERT_TRUE(theDisk.ReadSectors(root, l.rootLba, 1));
  theDisk.CloseDevice();
  int marked = 0;
  for (int e = 0; e < 16; ++e) {
    for (const char* name : {"IO      SYS", "MSDOS   SYS", "COMMAND COM"}) {
      if (std::memcmp(root + 32 * e, name, 11) != 0) continue;
      EXPECT_EQ(root[32 * e + 11], 0x07) << name;
      ++marked;
    }
  }
  EXPECT_EQ(marked, 3);

  SetDeviceChannel(nullptr);
  channel.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::remove_all(dos, ec);
}

}  // namespace
