#include "lock/LockWnd.h"

#include <shellapi.h>

#include <cstdlib>

#include "device/LockSerialStore.h"
#include "device/USBDisk.h"
#include "lock/KeyHookImport_win.h"
#include "lock/LockSettingsStore_win.h"
#include "lock/PasswordDlg.h"
#include "lock/SessionEnd.h"

namespace {

constexpr UINT_PTR kLockTimer = 0;
constexpr const char* kPolicyKeyPath =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
// The panel's tray icon, removed when a right password ends the program.
constexpr UINT kTrayIconId = 128;

CLockWnd* g_current = nullptr;

// The key hook is used only while start-up found the library beside the
// program (and the system is not Windows 9x), and only once it loads: a
// damaged file must not end the program at the first call.
bool KeyHookUsable() {
  static const bool loads = LoadLibraryA("RodoVezEvod.dll") != nullptr;
  return theDisk.keyHookPresent && loads;
}

void KeyHook(int block, int chord) {
  if (KeyHookUsable()) DisableTaskKeys(block, chord);
}

// "DisableTaskMgr" under the policy key of the current user: set at lock
// start, deleted at every unlock.
void SetTaskManagerPolicy(bool disable) {
  CRegKey key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kPolicyKeyPath, 0, KEY_READ | KEY_WRITE, key.Put()) !=
          ERROR_SUCCESS &&
      RegCreateKeyExA(HKEY_CURRENT_USER, kPolicyKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      key.Put(), nullptr) != ERROR_SUCCESS)
    return;
  const DWORD one = 1;
  if (disable)
    RegSetValueExA(key.Get(), "DisableTaskMgr", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                   sizeof one);
  else
    RegDeleteValueA(key.Get(), "DisableTaskMgr");
}

void ScreenSaverRunning(bool on) {
  SystemParametersInfoA(SPI_SETSCREENSAVERRUNNING, on ? TRUE : FALSE, nullptr, 0);
}

// A test setting: TESSEL_LOCK_TICKS shortens every counting period to that
// many ticks (the countdown counts ticks, so an expiry can be seen in seconds).
uint32_t TestTicks() {
  const char* v = std::getenv("TESSEL_LOCK_TICKS");
  return v ? uint32_t(std::strtoul(v, nullptr, 10)) : 0;
}

HWND PanelWindow() {
  return reinterpret_cast<HWND>(theDisk.panelWnd);
}

}  // namespace

CLockWnd::CLockWnd() {
  g_current = this;
}

CLockWnd::~CLockWnd() {
  if (Handle()) DestroyWindow(Handle());
  if (g_current == this) g_current = nullptr;
}

CLockWnd* CLockWnd::Current() {
  return g_current;
}

bool CLockWnd::Create() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  if (!GetClassInfoA(instance, kLockWindowClass, &wc)) {
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = kLockWindowClass;
    if (!RegisterClassA(&wc)) return false;
  }
  // The font and the text's start, as the window is made.
  HDC screen = GetDC(nullptr);
  LockSettingsStore().ReadFont(m_logFont, GetDeviceCaps(screen, LOGPIXELSY));
  ReleaseDC(nullptr, screen);
  screenWidth_ = GetSystemMetrics(SM_CXSCREEN);
  screenHeight_ = GetSystemMetrics(SM_CYSCREEN);
  session_.Reset(screenWidth_, screenHeight_);

  HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW, kLockWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, instance, nullptr);
  if (!hwnd || !Subclass(hwnd)) return false;
  SetText(kLockWindowTitle);
  return true;
}

bool CLockWnd::ProcessMessage(CMsg& m) {
  static const CMessageMap<CLockWnd> map{
      OnCommand(ID_LOCK_START, &CLockWnd::OnLockStart),
      OnCommand(ID_LOCK_DRIVE_BACK, &CLockWnd::OnDriveBack),
      OnCommand(ID_LOCK_EXPIRED, &CLockWnd::OnExpired),
      OnCommand(ID_LOCK_ASK_PASSWORD, &CLockWnd::OnAskPassword),
      OnMessage(WM_PAINT, &CLockWnd::OnPaint),
      OnMessage(WM_TIMER, &CLockWnd::OnTimer),
      OnMessage(WM_SETCURSOR, &CLockWnd::OnSetCursor),
      OnMessage(WM_WINDOWPOSCHANGING, &CLockWnd::OnWindowPosChanging),
      OnMessage(WM_SYSCOMMAND, &CLockWnd::OnSysCommand),
      OnMessage(WM_DISPLAYCHANGE, &CLockWnd::OnDisplayChange),
  };
  return map.Dispatch(this, m) || CWnd::ProcessMessage(m);
}

void CLockWnd::CoverScreen() {
  screenWidth_ = GetSystemMetrics(SM_CXSCREEN);
  screenHeight_ = GetSystemMetrics(SM_CYSCREEN);
  SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, screenWidth_, screenHeight_,
               SWP_SHOWWINDOW | SWP_NOSENDCHANGING);
}

void CLockWnd::OnLockStart() {
  if (session_.Locked()) return;
  session_.Start(theDisk.LockTime, TestTicks());
  if (KeyHookUsable()) {
    DisableTaskKeys(1, 1);
    SetTaskManagerPolicy(true);
  }
  m_hFont.Reset(CreateFontIndirectA(&m_logFont));
  CoverScreen();
  SetFocus(Handle());
  SetTimer(Handle(), kLockTimer, kLockTickMs, nullptr);
  ScreenSaverRunning(true);
}

LRESULT CLockWnd::OnTimer(WPARAM id, LPARAM) {
  if (id != kLockTimer || !session_.Locked()) return Default();
  // A screen that changed size is covered again at once.
  if (GetSystemMetrics(SM_CXSCREEN) != screenWidth_ ||
      GetSystemMetrics(SM_CYSCREEN) != screenHeight_)
    OnDisplayChange(0, 0);
  SetForegroundWindow(Handle());
  SetFocus(Handle());
  InvalidateRect(Handle(), nullptr, TRUE);
  UpdateWindow(Handle());
  if (session_.Tick()) Post(WM_COMMAND, ID_LOCK_EXPIRED);
  // Under the lock-active flag the identity check takes only the drive
  // whose serial is stored as "LockSN" (and then deletes the value), or any
  // of ours when none is stored.
  if (theDisk.CheckDrive(false)) Post(WM_COMMAND, ID_LOCK_DRIVE_BACK);
  return 0;
}

LRESULT CLockWnd::OnDisplayChange(WPARAM, LPARAM) {
  if (!IsWindowVisible(Handle())) return Default();
  CoverScreen();
  session_.ScreenChanged(screenWidth_, screenHeight_);
  return 0;
}

void CLockWnd::Paint(HDC target) {
  RECT all{0, 0, screenWidth_, screenHeight_};
  FillRect(target, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SetBkMode(target, TRANSPARENT);
  SetTextColor(target, session_.Colour());
  HGDIOBJ previous = m_hFont.Valid() ? SelectObject(target, m_hFont.Get()) : nullptr;
  const std::string& text = theDisk.LockText;
  SIZE size{};
  if (!text.empty()) {
    GetTextExtentPoint32A(target, text.data(), int(text.size()), &size);
    TextOutA(target, session_.TextX(), session_.TextY(), text.data(), int(text.size()));
  }
  if (previous) SelectObject(target, previous);
  session_.Advance(size.cx, screenWidth_);
}

LRESULT CLockWnd::OnPaint(WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(Handle(), &ps);
  // The off-screen picture of the screen's size is kept from paint to paint
  // while the lock lasts (made again when the screen changes size).
  if (!frame_.Valid() || frameWidth_ != screenWidth_ || frameHeight_ != screenHeight_) {
    frame_.Reset(CreateCompatibleBitmap(dc, screenWidth_, screenHeight_));
    frameWidth_ = screenWidth_;
    frameHeight_ = screenHeight_;
  }
  HDC memory = frame_.Valid() ? CreateCompatibleDC(dc) : nullptr;
  if (memory) {
    HGDIOBJ old = SelectObject(memory, frame_.Get());
    Paint(memory);
    BitBlt(dc, 0, 0, screenWidth_, screenHeight_, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  } else {
    Paint(dc);  // no off-screen picture: straight into the window
  }
  EndPaint(Handle(), &ps);
  return 0;
}

LRESULT CLockWnd::OnSetCursor(WPARAM, LPARAM) {
  if (!IsWindowVisible(Handle())) return Default();
  SetCursor(session_.Locked() ? nullptr : LoadCursorA(nullptr, IDC_ARROW));
  return TRUE;
}

LRESULT CLockWnd::OnWindowPosChanging(WPARAM, LPARAM lParam) {
  auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
  if (!session_.Locked() || !pos) return Default();
  pos->hwndInsertAfter = HWND_TOPMOST;
  // Nothing moves, shrinks or hides the window while it holds the screen.
  pos->x = pos->y = 0;
  pos->cx = GetSystemMetrics(SM_CXSCREEN);
  pos->cy = GetSystemMetrics(SM_CYSCREEN);
  pos->flags &= ~UINT(SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
  return 0;
}

LRESULT CLockWnd::OnSysCommand(WPARAM wParam, LPARAM) {
  // Alt+F4 would close the window out from under a lock.
  if (session_.Locked() && (wParam & 0xFFF0) == SC_CLOSE) return 0;
  return Default();
}

void CLockWnd::EndLock(LockExit how) {
  const LockExitPlan plan = PlanLockExit(how);
  KillTimer(Handle(), kLockTimer);
  session_.Stop();
  if (KeyHookUsable()) {
    DisableTaskKeys(0, plan.keysSecondArgument);
    SetTaskManagerPolicy(false);
  }
  SetWindowPos(Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSENDCHANGING);
  ScreenSaverRunning(false);
  m_hFont.Reset();
  frame_.Reset();
  if (plan.panelCommand) PostMessageA(PanelWindow(), WM_COMMAND, plan.panelCommand, 0);
}

void CLockWnd::OnDriveBack() {
  if (session_.Locked()) EndLock(LockExit::DriveBack);
}

void CLockWnd::OnExpired() {
  if (session_.Locked()) EndLock(LockExit::Expired);
}

void CLockWnd::OnAskPassword() {
  if (!KeyHookUsable() || !session_.Locked()) return;
  KillTimer(Handle(), kLockTimer);
  ScreenSaverRunning(false);
  session_.Stop();  // the pointer shows and the z-order is free for the prompt
  SetText(kLockWindowTitleAsking);

  CPasswordDlg prompt(theDisk.LockPassword, Handle());
  if (prompt.DoModal() != IDOK) {
    SetText(kLockWindowTitle);
    ScreenSaverRunning(true);
    session_.Resume();
    SetTimer(Handle(), kLockTimer, kLockTickMs, nullptr);
    return;
  }

  ILockSerialStore& store = LockSerialStore();
  if (store.Open()) {
    uint8_t serial[25];
    // A value that cannot be read whole goes too: the password proved the
    // user, and such a value would let no drive end a later lock.
    if (store.Read(serial, sizeof serial) != LockSerialRead::Absent) store.Delete();
    store.Close();
  }
  KeyHook(0, 1);
  SetTaskManagerPolicy(false);
  NOTIFYICONDATAA icon{};
  icon.cbSize = sizeof icon;
  icon.hWnd = PanelWindow();
  icon.uID = kTrayIconId;
  Shell_NotifyIconA(NIM_DELETE, &icon);
  SessionEnd().EndProcess(0);
  // Only a recording session end comes back: the window goes idle.
  SetText(kLockWindowTitle);
  EndLock(LockExit::Password);
}
