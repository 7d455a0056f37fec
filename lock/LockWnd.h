// The lock window: the hidden window of class "PCLockClass" titled
// "PCLockClassWnd" that the panel owns (also the mark of a running
// instance). While a lock is in force it covers the screen, topmost and
// black, with the lock text scrolling across it, and watches for the three
// ways out: the drive coming back, the period running out, the password.
//
// The panel creates it at its start (Create) and posts ID_LOCK_START to
// begin a lock; the window posts ID_DRIVE_ARRIVED or ID_LOCK_EXPIRED back
// to the panel window stored in `theDisk`. Command 3030 may come from outside
// the program (the key hook's chord). Everything runs on the GUI thread.
#pragma once

#include "base/WinHandles_win.h"
#include "lock/LockSession.h"
#include "ui/Window_win.h"

inline constexpr const char* kLockWindowClass = "PCLockClass";
inline constexpr const char* kLockWindowTitle = "PCLockClassWnd";
// The title while the password prompt is up, so the chord finds no window.
inline constexpr const char* kLockWindowTitleAsking = "PCLockClassWndTmp";

class CLockWnd : public CWnd {
 public:
  CLockWnd();
  ~CLockWnd() override;

  // Registers the class and creates the window hidden, with the font from
  // the settings and the text at the right edge, halfway down.
  bool Create();

  // The font of the lock text; the lock settings dialog edits it.
  LOGFONTA m_logFont{};

  bool Locked() const { return session_.Locked(); }
  const CLockSession& Session() const { return session_; }

  // The one lock window of the process (the panel's), or nullptr.
  static CLockWnd* Current();

 protected:
  bool ProcessMessage(CMsg& m) override;

 private:
  void OnLockStart();
  void OnDriveBack();
  void OnExpired();
  void OnAskPassword();
  LRESULT OnPaint(WPARAM, LPARAM);
  LRESULT OnTimer(WPARAM, LPARAM);
  LRESULT OnSetCursor(WPARAM, LPARAM);
  LRESULT OnWindowPosChanging(WPARAM, LPARAM);
  LRESULT OnSysCommand(WPARAM, LPARAM);
  LRESULT OnDisplayChange(WPARAM, LPARAM);

  void EndLock(LockExit how);
  void CoverScreen();
  void Paint(HDC target);

  CLockSession session_;
  CGdiObject<HFONT> m_hFont;
  CGdiObject<HBITMAP> frame_;  // the off-screen picture, while locked
  int frameWidth_ = 0, frameHeight_ = 0;
  int screenWidth_ = 0, screenHeight_ = 0;
};
