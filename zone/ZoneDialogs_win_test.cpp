// The private zone's dialogs under Wine on Xvfb, on an emulated secure drive,
// driven through window messages: login with a wrong and a right password,
// the hint, the new password, the resize with its edits kept in step, the
// wrong-password warning and the erasure behind the wait popup, and the
// partition. The language comes from TESSEL_UI_LANGUAGE (ctest runs the
// program once per screenshot language under its locale); every dialog
// leaves a screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "device/USBDisk.h"
#include "emulator/EmuDrive.h"
#include "emulator/EmulatorChannel.h"
#include "res/ui/UiRes.h"
#include "ui/GuiTest_win.h"
#include "ui/LoadText.h"
#include "zone/LoginDlg.h"
#include "zone/USBlunDlg.h"
#include "zone/ZoneRes.h"

namespace {

int Language() {
  const char* v = std::getenv("TESSEL_UI_LANGUAGE");
  return v ? std::atoi(v) : 0;
}

std::string Tag() {
  switch (Language()) {
    case 1000:
      return "ja";
    case 4500:
      return "de";
    case 5000:
      return "ru";
    default:
      return "en";
  }
}

std::string ItemText(HWND dlg, int id) {
  char text[512] = {};
  GetDlgItemTextA(dlg, id, text, sizeof text);
  return text;
}

// Answers the windows that open inside a dialog's flows (message boxes, the
// new-password and resize dialogs, the wait popup): each visible dialog of
// this thread is handed once to the handler of its kind, found by a
// control only that kind has.
class CAutoPilot {
 public:
  struct Kind {
    int control;
    std::function<void(HWND)> handle;
  };
  explicit CAutoPilot(std::vector<Kind> kinds) : kinds_(std::move(kinds)) {
    self_ = this;
    timer_ = SetTimer(nullptr, 0, 50, &Tick);
  }
  ~CAutoPilot() {
    KillTimer(nullptr, timer_);
    self_ = nullptr;
  }
  std::vector<std::string> messages;  // texts of the message boxes answered

  // The default answer of a message box: its text recorded, OK pressed.
  void AnswerMessage(HWND box) {
    messages.push_back(ItemText(box, IDC_MESSAGE_TEXT));
    PostMessageA(box, WM_COMMAND, IDOK, 0);
  }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!self_) return;
    EnumThreadWindows(GetCurrentThreadId(), &Visit, 0);
  }
  static BOOL CALLBACK Visit(HWND h, LPARAM) {
    if (!IsWindowVisible(h)) return TRUE;
    for (HWND seen : self_->seen_)
      if (seen == h) return TRUE;
    for (const Kind& k : self_->kinds_) {
      if (GetDlgItem(h, k.control)) {
        self_->seen_.push_back(h);
        k.handle(h);
        return FALSE;
      }
    }
    return TRUE;
  }
  static CAutoPilot* self_;
  std::vector<Kind> kinds_;
  std::vector<HWND> seen_;
  UINT_PTR timer_ = 0;
};
CAutoPilot* CAutoPilot::self_ = nullptr;

class ZoneDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    theDisk.SelectedLanguage = Language();
    dir_ = (std::filesystem::current_path() / "emulated-drives" /
            ("zone-dialogs-" + Tag() + "-" + std::to_string(std::random_device()())))
               .string();
    emu::CreateOptions o;
    o.family = emu::Family::B;
    o.secure = true;
    o.sizeBytes = 64ull << 20;
    o.privateBytes = 16ull << 20;
    o.serial = "EMU-ZONE-DIALOGS-00000001";
    std::string error;
    ASSERT_TRUE(emu::CEmuDrive::Create(dir_, o, &error)) << error;
    channel_ = OpenEmulatorChannel(dir_);
    ASSERT_NE(channel_, nullptr);
    SetDeviceChannel(channel_.get());
    theDisk.currentLun = 0;
  }
  void TearDown() override {
    theDisk.CloseDevice();
    SetDeviceChannel(nullptr);
    channel_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool ZoneOpen() {
    const bool open = theDisk.FindDrive() && theDisk.IsPrivateZoneOpen(0);
    theDisk.CloseDevice();
    return open;
  }
  void Click(HWND dlg, int id) { PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
  void Type(HWND dlg, int id, const char* text) {
    SetFocus(GetDlgItem(dlg, id));
    SetDlgItemTextA(dlg, id, text);
  }

  std::string dir_;
  std::unique_ptr<IDeviceChannel> channel_;
};

TEST_F(ZoneDialogs, LoginHintNewPasswordAndResize) {
  const std::string tag = Tag();
  bool newPasswordShown = false, resizeShown = false;
  std::string publicAfterEdit, totalShown, waitText;
  std::unique_ptr<CAutoPilot> pilot;
  pilot = std::make_unique<CAutoPilot>(std::vector<CAutoPilot::Kind>{
      {IDC_MESSAGE_TEXT,
       [&](HWND box) {
         if (pilot->messages.empty()) Screenshot("zone-message-" + tag);
         // The question before a resize is answered OK as well.
         pilot->AnswerMessage(box);
       }},
      {IDC_NEWPW_AGAIN,
       [&](HWND dlg) {
         newPasswordShown = true;
         Screenshot("zone-newpassword-" + tag);
         Type(dlg, IDC_NEWPW_PASSWORD, "zone pw");
         Type(dlg, IDC_NEWPW_AGAIN, "zone pw");
         Type(dlg, IDC_NEWPW_HINT, "abcdefghijklmnopqrstuvwxyz1234");
         Click(dlg, IDOK);
       }},
      {IDC_RESIZE_PRIVATE,
       [&](HWND dlg) {
         resizeShown = true;
         totalShown = ItemText(dlg, IDC_RESIZE_TOTAL);
         Type(dlg, IDC_RESIZE_PRIVATE, "30");  // the public edit follows
         publicAfterEdit = ItemText(dlg, IDC_RESIZE_PUBLIC);
         Screenshot("zone-resize-" + tag);
         Click(dlg, IDOK);
       }},
      {IDC_WAIT_TEXT, [&](HWND popup) { waitText = ItemText(popup, IDC_WAIT_TEXT); }},
  });

  CLoginDlg dialog(nullptr, theDisk);
  std::string hintShown;
  const INT_PTR result = DriveModal(
      [&] { return dialog.DoModal(); }, [&] { return dialog.Handle(); },
      [&](HWND dlg) {
        Screenshot("zone-login-" + tag);
        // The empty password of a new secure drive opens the new-password dialog.
        Click(dlg, IDC_LOGIN_NEWPASSWORD);
        PumpFor(1500);
        Click(dlg, IDC_LOGIN_HINT);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_LOGIN_HINT, STN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDC_LOGIN_HINT)));
        hintShown = ItemText(dlg, IDC_LOGIN_HINT);
        Screenshot("zone-login-hint-" + tag);
        Type(dlg, IDC_LOGIN_PASSWORD, "zone pw");
        Click(dlg, IDC_LOGIN_RESIZE);
        PumpFor(8000);
        Type(dlg, IDC_LOGIN_PASSWORD, "wrong");
        Click(dlg, IDOK);
        PumpFor(1000);
        Type(dlg, IDC_LOGIN_PASSWORD, "zone pw");
        Click(dlg, IDOK);
      },
      60000);
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(newPasswordShown);
  EXPECT_TRUE(resizeShown);
  EXPECT_EQ(totalShown, "64");
  EXPECT_EQ(publicAfterEdit, "34");
  EXPECT_EQ(hintShown, "abcdefghijklmn\r\nopqrstuvwxyz12\r\n34");
  EXPECT_EQ(waitText, LoadText(238));
  const std::vector<std::string> want = {LoadText(236), LoadText(204), LoadText(207),
                                         LoadText(201), LoadText(212)};
  EXPECT_EQ(pilot->messages, want);
  EXPECT_TRUE(ZoneOpen());
  ASSERT_TRUE(theDisk.FindDrive());
  uint8_t s[512];
  ASSERT_TRUE(theDisk.ReadConfig(s, theDisk.configSelector));
  EXPECT_EQ(s[60 + 9] << 24 | s[60 + 10] << 16 | s[60 + 11] << 8 | s[60 + 12], 30 * 2048);
  theDisk.CloseDevice();
}

TEST_F(ZoneDialogs, TheFifthWrongPasswordWarnsAndTheSixthErases) {
  const std::string tag = Tag();
  bool waitSeen = false;
  std::unique_ptr<CAutoPilot> pilot;
  pilot = std::make_unique<CAutoPilot>(std::vector<CAutoPilot::Kind>{
      {IDC_MESSAGE_TEXT,
       [&](HWND box) {
         if (pilot->messages.size() == 4) Screenshot("zone-five-wrong-" + tag);
         pilot->AnswerMessage(box);
       }},
      {IDC_WAIT_TEXT,
       [&](HWND) {
         waitSeen = true;
         Screenshot("zone-erase-wait-" + tag);
       }},
  });
  CLoginDlg dialog(nullptr, theDisk);
  DriveModal([&] { return dialog.DoModal(); }, [&] { return dialog.Handle(); },
             [&](HWND dlg) {
               for (int i = 0; i < 6; ++i) {
                 Type(dlg, IDC_LOGIN_PASSWORD, "wrong");
                 Click(dlg, IDOK);
                 PumpFor(i < 5 ? 600 : 4000);
               }
               Click(dlg, IDCANCEL);
             },
             60000);
  ASSERT_EQ(pilot->messages.size(), 5u);
  EXPECT_EQ(pilot->messages[0], LoadText(201));
  EXPECT_EQ(pilot->messages[4], kFiveWrongWarning);  // the login button's own text
  EXPECT_TRUE(waitSeen);
}

TEST_F(ZoneDialogs, PartitionIntoTwoUnits) {
  const std::string tag = Tag();
  std::unique_ptr<CAutoPilot> pilot;
  pilot = std::make_unique<CAutoPilot>(std::vector<CAutoPilot::Kind>{
      {IDC_MESSAGE_TEXT, [&](HWND box) { pilot->AnswerMessage(box); }},
  });
  CWinFlowUi ui(nullptr);
  CWinZoneHost host;
  ZoneContext zone{theDisk, ui, host};
  CUSBlunDlg dialog(nullptr, zone);
  std::string unit1;
  const INT_PTR result =
      DriveModal([&] { return dialog.DoModal(); }, [&] { return dialog.Handle(); },
                 [&](HWND dlg) {
                   Type(dlg, IDC_PARTITION_UNIT0, "24");
                   unit1 = ItemText(dlg, IDC_PARTITION_UNIT1);
                   Screenshot("zone-partition-" + tag);
                   Click(dlg, IDOK);
                 },
                 30000);
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(unit1, "40");
  const std::vector<std::string> want = {LoadText(204), LoadText(232)};
  EXPECT_EQ(pilot->messages, want);
}

}  // namespace
