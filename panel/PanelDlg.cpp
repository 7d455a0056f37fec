#include "panel/PanelDlg.h"

#include <shellapi.h>

#include <cstdio>

#include "device/ControllerIds.h"
#include "device/Explorer_win.h"
#include "device/USBDisk.h"
#include "lock/StartupEntry_win.h"
#include "panel/MenuLayout.h"
#include "panel/OptionsDlg.h"
#include "panel/PanelCommands_win.h"
#include "panel/PanelRes.h"
#include "panel/PopupMenuWnd.h"
#include "panel/PromptWnd.h"
#include "panel/StatusDlg.h"
#include "panel/WelcomeWnd.h"
#include "res/ui/UiRes.h"
#include "ui/LoadText.h"

namespace {

constexpr int kTextUtility = 0;
constexpr int kTextOption = 1;
constexpr int kTextExit = 2;
constexpr int kTextAbout = 7;
constexpr int kTextOptionsHint = 152;
constexpr int kTextEjectHint = 153;
constexpr int kTextHiddenHint = 154;
constexpr int kTextTrayTip = 155;
constexpr int kTextNotFormatted = 244;
constexpr int kTextUsable = 302;

constexpr COLORREF kPanelButtonKey = 0x8F8F7B;
constexpr COLORREF kPanelButtonBack = 0x292129;
constexpr COLORREF kUsageBarColour = 0x00FF32;
constexpr int kUsageRange = 128;
// Light text on the dark skin of the theme.
constexpr COLORREF kFreeTextColour = 0xF8F5F2;

constexpr COLORREF kMenuBackground = 0xFF9696;
constexpr BYTE kMenuJapaneseCharset = SHIFTJIS_CHARSET;  // 128

std::string MenuText(int offset) {
  return LoadText(offset);
}

}  // namespace

CPanelDlg::CPanelDlg(IPanelApp& app)
    : CSkinDialog(IDD_PANEL, nullptr, IDB_SKIN_PANEL, kSkinKey), app_(app) {
  // The panel places itself: docked by ShowPanel, hidden otherwise.
  placement_ = SkinPlacement::Template;
}

CPanelDlg::~CPanelDlg() {
  RemoveTrayIcon();
  if (theDisk.panelWnd == reinterpret_cast<uintptr_t>(Handle())) theDisk.panelWnd = 0;
}

bool CPanelDlg::ProcessMessage(CMsg& m) {
  static const CMessageMap<CPanelDlg> map{
      OnMessage(WM_WINDOWPOSCHANGING, &CPanelDlg::OnWindowPosChanging),
      OnMessage(WM_TIMER, &CPanelDlg::OnTimer),
      OnMessage(WM_CLOSE, &CPanelDlg::OnClose),
      OnMessage(kTrayMessage, &CPanelDlg::OnTray),
      OnMessage(WM_COMMAND, &CPanelDlg::OnCommandMessage),
  };
  return map.Dispatch(this, m) || CSkinDialog::ProcessMessage(m);
}

bool CPanelDlg::OnInitDialog() {
  // 1. Base initialisation (data, region); the window is known to the drive object.
  CSkinDialog::OnInitDialog();
  AddTrayIcon();
  optionsOpen_ = false;
  theDisk.panelWnd = reinterpret_cast<uintptr_t>(Handle());
  languageOffset_ = theDisk.SelectedLanguage;
  // The title names the program on its taskbar button (the panel has no caption).
  SetText(LoadText(kTextTrayTip).c_str());

  // 2. The free-space label.
  freeLabel_.SubclassDlgItem(IDC_PANEL_FREE, Handle());
  templateFont_ = freeLabel_.LogFont();
  freeLabel_.SetSeeThrough(true);
  freeLabel_.SetTextColour(kFreeTextColour);
  ApplyLabelTypeface();

  // 3. Settings.
  app_.ReadSettings(theDisk, settingsKey_);
  SetStartupEntry(theDisk.Startup != 0);

  // 4. The lock window, hidden, marks the running instance.
  lockWnd_.Create();

  // 6-7. Buttons.
  options_.SubclassDlgItem(IDOK, Handle());
  options_.SetImage(IDB_BTN_OPTIONS, kPanelButtonKey);
  options_.SetSeeThrough();
  for (int slot = 0; slot < 6; ++slot) options_.SetStateColour(slot, kPanelButtonBack);
  options_.SetPushOffsetStyle(1);
  options_.FitToImage();
  options_.SetBorderShown(false);
  options_.SetHint(LoadText(kTextOptionsHint));
  const struct {
    CSkinButton& button;
    int id, bitmap, hint;
  } small[] = {{eject_, IDC_PANEL_EJECT, IDB_BTN_EJECT, kTextEjectHint},
               {hidden_, IDC_PANEL_HIDDEN, IDB_BTN_HIDDEN, kTextHiddenHint}};
  for (const auto& b : small) {
    b.button.SubclassDlgItem(b.id, Handle());
    b.button.SetImage(b.bitmap, kSkinKey);
    b.button.SetHint(LoadText(b.hint));
    b.button.SetSeeThrough();
    for (int slot : {0, 2, 4}) b.button.SetStateColour(slot, kPanelButtonBack);
    b.button.SetBorderShown(false);
  }

  // 8. Size.
  RECT rc;
  GetWindowRect(Handle(), &rc);
  width_ = rc.right - rc.left;
  height_ = rc.bottom - rc.top;

  // 9. Usage bar.
  usageBar_.SubclassDlgItem(IDC_PANEL_USAGE, Handle());
  usageBar_.Send(PBM_SETRANGE32, 0, kUsageRange);
  usageBar_.Send(PBM_SETSTEP, 1);
  usageBar_.SetBarColour(kUsageBarColour);
  usageBar_.Send(PBM_SETPOS, 0);
  UpdateData(false);

  // 10. Presence.
  if (theDisk.CheckDrive(false)) {
    drivePresent_ = true;
    visible_ = false;
    Post(WM_COMMAND, ID_DRIVE_ARRIVED);
  } else {
    drivePresent_ = false;
    visible_ = true;
    Post(WM_COMMAND, ID_DRIVE_ABSENT);
  }

  // 11. A notice: the plug-in prompt after a restart, the welcome otherwise.
  if (theDisk.launchMode != LAUNCH_NORMAL) {
    if (theDisk.PromptEnable) {
      CPromptWnd prompt(Handle());
      prompt.DoModal();
    }
  } else {
    CWelcomeWnd welcome(Handle());
    welcome.DoModal();
  }
  theDisk.launchMode = LAUNCH_NORMAL;
  return true;
}

void CPanelDlg::ApplyLabelTypeface() {
  if (languageOffset_ == kJapaneseOffset)
    freeLabel_.SetTypeface("System", SHIFTJIS_CHARSET);
  else if (freeLabel_.LogFont().lfCharSet == SHIFTJIS_CHARSET)
    freeLabel_.SetTypeface(templateFont_.lfFaceName, templateFont_.lfCharSet);
}

LRESULT CPanelDlg::OnWindowPosChanging(WPARAM, LPARAM lp) {
  // A hidden panel stays hidden: nothing but ShowPanel (which does not send
  // this message) may show it, not even the dialog manager after its start.
  auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
  if (!visible_ && pos && pos->hwnd == reinterpret_cast<HWND>(theDisk.panelWnd))
    pos->flags &= ~UINT(SWP_SHOWWINDOW);
  return Default();
}

void CPanelDlg::ShowPanel() {
  const int x = GetSystemMetrics(SM_CXSCREEN) - width_ - 1;
  SetWindowPos(Handle(), theDisk.AlwaysOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, x, 0, 0, 0,
               SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOSENDCHANGING);
  visible_ = true;
}

void CPanelDlg::HidePanel() {
  SetWindowPos(Handle(), HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW | SWP_NOSENDCHANGING);
  visible_ = false;
}

void CPanelDlg::StartTimers(UINT pollPeriodMs) {
  SetTimer(Handle(), kPollTimer, pollPeriodMs, nullptr);
  SetTimer(Handle(), kUsageTimer, kUsagePeriodMs, nullptr);
}

void CPanelDlg::StopTimers() {
  KillTimer(Handle(), kUsageTimer);
  KillTimer(Handle(), kPollTimer);
}

void CPanelDlg::UpdateUsage() {
  if (!theDisk.FindDrive()) return;
  using FreeSpaceFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto query = kernel ? reinterpret_cast<FreeSpaceFn>(
                            reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")))
                      : nullptr;
  if (!query) {
    theDisk.CloseDevice();
    return;
  }
  const char root[] = {theDisk.driveLetter, ':', '\\', 0};
  ULARGE_INTEGER available{}, total{}, freeBytes{};
  std::string text;
  if (query(root, &available, &total, &freeBytes)) {
    theDisk.freeSpaceOk = 1;
    usageBar_.Send(PBM_SETPOS, WPARAM(UsageBarPosition(total.QuadPart, freeBytes.QuadPart)));
    char number[32];
    std::snprintf(number, sizeof number, " %uM", unsigned(UsageFreeMiB(freeBytes.QuadPart)));
    text = LoadText(kTextUsable) + number;
  } else {
    theDisk.freeSpaceOk = 0;
    text = LoadText(kTextNotFormatted);
  }
  freeLabel_.ShowText(text);
  theDisk.CloseDevice();
}

bool CPanelDlg::IsReadyBoostBusy() {
  if (!theDisk.isVista) return false;
  char path[] = "?:\\ReadyBoost.sfcache";
  path[0] = theDisk.driveLetter;
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
  return GetLastError() == ERROR_ACCESS_DENIED;
}

LRESULT CPanelDlg::OnTimer(WPARAM wp, LPARAM) {
  if (wp == kPollTimer) {
    if (theDisk.CheckDrive(drivePresent_)) {
      if (drivePresent_) {
        // Pulled out: this instance ends and its restart decides about a lock.
        theDisk.launchMode = LAUNCH_REMOVED;
        Post(WM_COMMAND, ID_EXIT);
      } else {
        Post(WM_COMMAND, ID_DRIVE_ARRIVED);
      }
    }
  } else if (wp == kUsageTimer) {
    UpdateUsage();
  }
  return Default();
}

LRESULT CPanelDlg::OnCommandMessage(WPARAM wp, LPARAM) {
  const UINT id = LOWORD(wp);
  switch (id) {
    case IDOK:  // the menu button
      OnOK();
      break;
    case IDCANCEL:
      break;
    case IDC_PANEL_EJECT:
      OnEject();
      break;
    case IDC_PANEL_HIDDEN:
      OnHidden();
      break;
    case ID_DRIVE_ARRIVED:
      OnDriveArrived();
      break;
    case ID_DRIVE_ABSENT:
      OnDriveAbsent();
      break;
    case ID_LOCK_EXPIRED:
      OnLockExpired();
      break;
    default:
      if (const CommandRow* row = FindCommandRow(id)) RunRow(*row);
      break;
  }
  firstCommandPending_ = false;
  return 0;
}

void CPanelDlg::RunRow(const CommandRow& row) {
  if (!row.Built()) return;
  if ((row.run & kRunUnlessBusy) && IsReadyBoostBusy()) return;
  const bool timers = (row.run & kRunModalWithTimers) != 0;
  if (timers) StopTimers();
  if (row.handler)
    row.handler(*this);
  else
    (this->*row.own)();
  if (timers) StartTimers(kPollAfterDialogMs);
}

void CPanelDlg::OnDriveArrived() {
  drivePresent_ = true;
  if (lockActive_) lockActive_ = false;
  if (theDisk.lockActive) theDisk.lockActive = 0;
  theDisk.FindDrive();
  writeProtected_ = theDisk.Family() != FAMILY_C && theDisk.IsWriteProtected(theDisk.currentLun);
  theDisk.CloseDevice();
  if (!visible_ && theDisk.PanelEnable) {
    UpdateUsage();
    ShowPanel();
  }
  StartTimers(kPollPeriodMs);
  if (firstCommandPending_) return;
  if (theDisk.Autorun && !theDisk.AutorunJob.empty()) {
    Post(WM_COMMAND, ID_RUN_AUTORUN_JOB);
  } else if (theDisk.PromptEnable) {
    CPromptWnd prompt(Handle());
    prompt.DoModal();
  }
}

void CPanelDlg::OnDriveAbsent() {
  drivePresent_ = false;
  if (visible_) HidePanel();
  if (theDisk.LockTime != 0) {
    if (!firstCommandPending_) StopTimers();
    lockActive_ = true;
    theDisk.lockActive = 1;
    if (lockWnd_.Handle()) PostMessageA(lockWnd_.Handle(), WM_COMMAND, ID_LOCK_START, 0);
  } else if (firstCommandPending_) {
    SetTimer(Handle(), kPollTimer, kPollPeriodMs, nullptr);
  } else {
    KillTimer(Handle(), kUsageTimer);
  }
}

void CPanelDlg::OnLockExpired() {
  lockActive_ = false;
  theDisk.lockActive = 0;
  StartTimers(kPollPeriodMs);
}

void CPanelDlg::OnEject() {
  if (theDisk.mailState == MAIL_LOGGED_IN) {
    // The mail library's logout is the menu's "Mail Synchronize Logout".
    if (const CommandRow* row = FindCommandRow(ID_MAIL_LOGOUT); row && row->Built()) RunRow(*row);
    theDisk.mailState = MAIL_READY;
  }
  EnumWindows(::CloseDriveExplorerWindows, 0);
  theDisk.launchMode = LAUNCH_EJECTED;
  Post(WM_COMMAND, ID_EXIT);
}

void CPanelDlg::OnHidden() {
  if (visible_) HidePanel();
}

void CPanelDlg::ToggleUtility() {
  if (!theDisk.driveLetter) return;
  if (visible_)
    HidePanel();
  else
    ShowPanel();
}

void CPanelDlg::Exit() {
  KillTimer(Handle(), kPollTimer);
  KillTimer(Handle(), kUsageTimer);
  if (theDisk.accessMode == AccessAspi) {
    OnClose(0, 0);
    return;
  }
  // Every top-level window of this thread is asked to close; the panel's
  // close handler ends the program.
  EnumWindows(::RefreshExplorerWindows, static_cast<LPARAM>(GetCurrentThreadId()));
}

LRESULT CPanelDlg::OnClose(WPARAM, LPARAM) {
  RemoveTrayIcon();
  settingsKey_.Reset();
  if (lockWnd_.Handle()) PostMessageA(lockWnd_.Handle(), WM_CLOSE, 0, 0);
  if (theDisk.launchMode != LAUNCH_NORMAL)
    app_.Restart(theDisk.launchMode, std::string(theDisk.serial, 25));
  EndDialog(IDCANCEL);
  return 0;
}

void CPanelDlg::OnCancel() {}

void CPanelDlg::AddTrayIcon() {
  NOTIFYICONDATAA nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = Handle();
  nid.uID = kTrayIconId;
  nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  nid.uCallbackMessage = kTrayMessage;
  nid.hIcon = LoadIconA(UiInstance(), MAKEINTRESOURCEA(IDI_TESSEL));
  lstrcpynA(nid.szTip, LoadText(kTextTrayTip).c_str(), 128);
  trayAdded_ = Shell_NotifyIconA(NIM_ADD, &nid) != FALSE;
}

void CPanelDlg::RemoveTrayIcon() {
  if (!trayAdded_) return;
  NOTIFYICONDATAA nid{};
  nid.cbSize = sizeof nid;
  nid.hWnd = Handle();
  nid.uID = kTrayIconId;
  Shell_NotifyIconA(NIM_DELETE, &nid);
  trayAdded_ = false;
}

LRESULT CPanelDlg::OnTray(WPARAM, LPARAM lp) {
  if (lp != WM_LBUTTONUP && lp != WM_RBUTTONUP) return 0;
  HMENU menu = CreatePopupMenu();
  if (!menu) return 0;
  if (theDisk.PanelEnable)
    AppendMenuA(menu, MF_STRING | (visible_ ? MF_CHECKED : 0), ID_UTILITY,
                LoadText(kTextUtility).c_str());
  AppendMenuA(menu, MF_STRING | (optionsOpen_ ? MF_CHECKED : 0), ID_OPTION,
              LoadText(kTextOption).c_str());
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, ID_ABOUT, LoadText(kTextAbout).c_str());
  AppendMenuA(menu, MF_STRING, ID_EXIT, LoadText(kTextExit).c_str());
  POINT pt;
  GetCursorPos(&pt);
  SetForegroundWindow(Handle());
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, pt.x, pt.y, 0, Handle(), nullptr);
  DestroyMenu(menu);
  return 0;
}

void CPanelDlg::OnOK() {
  // 1. The drive's state for the conditions.
  MenuState s;
  theDisk.FindDrive();
  s.zoneOpen = theDisk.IsPrivateZoneOpen(theDisk.currentLun);
  s.writeProtected = theDisk.IsWriteProtected(theDisk.currentLun);
  theDisk.CloseDevice();
  s.lunCount = theDisk.lunCount;
  s.currentLun = theDisk.currentLun;
  s.driveLetter = theDisk.driveLetter;
  s.secondDriveLetter = theDisk.secondDriveLetter;
  s.family = theDisk.Family();
  s.variant = theDisk.Variant();
  s.wpSwitchPresent = theDisk.wpSwitchPresent != 0;
  s.pcLock = theDisk.PCLock != 0;
  s.autorun = theDisk.Autorun != 0;
  s.zipPresent = theDisk.zipPresent != 0;
  s.manualPresent = theDisk.manualPresent != 0;
  s.mailState = theDisk.mailState;

  // 2-3. The menu.
  CPopupMenuWnd menu;
  menu.lineColour = menu.textColour = 0;
  menu.backColour = kMenuBackground;
  menu.charset = languageOffset_ == kJapaneseOffset ? kMenuJapaneseCharset : DEFAULT_CHARSET;
  menu.SetGlyphs(UiInstance(), IDB_MENU_GLYPHS);
  for (const MainMenuEntry& e : MainMenuEntries(s, &MenuText)) {
    if (e.separator)
      menu.AddItem(kMenuSeparator, "", 0, -1);
    else
      menu.AddItem(0, e.text, e.command, e.image);
  }

  // 4-5. Below the panel; the choice comes back as a command.
  SetForegroundWindow(Handle());
  RECT rc;
  GetWindowRect(Handle(), &rc);
  const UINT command = menu.Track(rc.left, rc.bottom, nullptr, true, false);
  if (command >= 2000 && command <= 2500) Post(WM_COMMAND, command);
}

void CPanelDlg::RunOptions() {
  if (optionsOpen_) {
    optionsOpen_ = false;
    if (theDisk.optionsWnd)
      PostMessageA(reinterpret_cast<HWND>(theDisk.optionsWnd), WM_CLOSE, 0, 0);
    return;
  }
  optionsOpen_ = true;
  COptionsDlg options(Handle());
  if (options.DoModal() == IDOK) ApplyOptions();
  optionsOpen_ = false;
  theDisk.optionsWnd = 0;
}

void CPanelDlg::ApplyOptions() {
  // 1 and 3: stored; PC Lock turned off also stores LockTime 0.
  app_.WriteOptions(settingsKey_.Get(), theDisk);
  // 2. The free-space text in the new language at once.
  languageOffset_ = theDisk.SelectedLanguage;
  ApplyLabelTypeface();
  UpdateUsage();
  // 4. The start-up entry follows "Start-up by System".
  SetStartupEntry(theDisk.Startup != 0);
  // 5. Docking again applies "Panel on the Top".
  if (theDisk.PanelEnable) {
    if (visible_ && theDisk.driveLetter) ShowPanel();
  } else if (visible_) {
    HidePanel();
  }
}

void CPanelDlg::RunAbout() {
  CStatusDlg about(Handle());
  about.DoModal();
}

void CPanelDlg::ToggleWriteProtect() {
  if (!theDisk.FindDrive()) return;
  const bool on = !theDisk.IsWriteProtected(theDisk.currentLun);
  // A refused switch leaves the cached state what the drive still has.
  writeProtected_ = theDisk.SetWriteProtect(on, theDisk.currentLun) ? on : !on;
  theDisk.CloseDevice();
}

void CPanelDlg::SwitchUnit(uint8_t lun) {
  if (theDisk.currentLun == lun) return;
  theDisk.currentLun = lun;
  UpdateUsage();
}

void CPanelDlg::SwitchToUnit0() {
  SwitchUnit(0);
}

void CPanelDlg::SwitchToUnit1() {
  SwitchUnit(1);
}
