// The lock window's state without the window: the lock period in timer
// ticks, the countdown, the scroll of the lock text with its colour cycle,
// and what each way out of a lock does. Portable; CLockWnd (lock/LockWnd.cpp)
// carries the decisions out with Win32 calls.
#pragma once

#include <cstdint>

// Internal commands of the lock (WM_COMMAND identifiers, always posted).
inline constexpr int ID_RUN_AUTORUN_JOB = 3024;
inline constexpr int ID_LOCK_START = 3025;
inline constexpr int ID_LOCK_DRIVE_BACK = 3026;
inline constexpr int ID_DRIVE_ARRIVED = 3027;
inline constexpr int ID_DRIVE_ABSENT = 3028;
inline constexpr int ID_LOCK_EXPIRED = 3029;
inline constexpr int ID_LOCK_ASK_PASSWORD = 3030;

inline constexpr uint32_t kLockTickMs = 100;          // timer 0 of the lock window
inline constexpr uint32_t kNoCountdown = 0;           // ticks left: nothing counts down
inline constexpr uint32_t kLockForever = 0xFFFFFFFF;  // ticks left: never ends by itself
inline constexpr int32_t kScrollStep = 10;            // pixels per tick
inline constexpr int kLockColourCount = 7;

// The largest `LockTime` the period list has ("Forever").
inline constexpr uint8_t kLastLockTime = 7;

// The period list entry a stored `LockTime` stands for. A value beyond the
// list (a damaged or foreign setting) counts as "Forever": the lock still
// ends with the drive or the password, and nothing shortens it.
uint8_t LockTimeEntry(uint8_t lockTime);

// Timer ticks of a lock period: 36000 for one hour ... 864000 for 24 hours,
// kLockForever for "Forever", kNoCountdown for "Disable".
uint32_t LockPeriodTicks(uint8_t lockTime);

// 0x00BBGGRR text colour of cycle position `index` (0 red, 1 green, 2 yellow,
// 3 blue, 4 magenta, 5 cyan, 6 white; other values wrap).
uint32_t LockTextColour(int index);

// The ways a lock ends, and what each one does.
enum class LockExit { DriveBack, Expired, Password };

struct LockExitPlan {
  int keysSecondArgument;  // DisableTaskKeys(0, this) when the key hook is present
  int panelCommand;        // posted to the panel, 0 for none
  bool deleteLockSN;       // remove "LockSN" itself
  bool endProcess;         // remove the tray icon and end with exit code 0
};
LockExitPlan PlanLockExit(LockExit how);

// Scroll, countdown and colour of one lock window. One object lives as long
// as the panel, so a second lock of the same run goes on where the first
// left off (position and colour are never reset by a lock start).
class CLockSession {
 public:
  // At window creation: the text starts beyond the right edge, halfway down.
  void Reset(int32_t screenWidth, int32_t screenHeight);

  // Lock start: the countdown from the period table, or `ticksOverride`
  // ticks (when not 0) for any period that counts down.
  void Start(uint8_t lockTime, uint32_t ticksOverride = 0);
  void Stop() { locked_ = false; }
  void Resume() { locked_ = true; }  // after a cancelled password prompt
  bool Locked() const { return locked_; }

  // One delivered timer tick: counts down; true on the tick where the
  // period runs out (post ID_LOCK_EXPIRED once).
  bool Tick();

  // After the text (`textWidth` pixels wide, 0 for an empty text) was drawn
  // at (TextX, TextY): moves it 10 pixels left, or back to the right edge in
  // the next colour once it has wholly left the screen.
  void Advance(int32_t textWidth, int32_t screenWidth);

  // The screen changed size while the window is up: the text stays on the
  // screen's middle line, and one that is now beyond the right edge starts
  // again from it.
  void ScreenChanged(int32_t screenWidth, int32_t screenHeight);

  int32_t TextX() const { return textX_; }
  int32_t TextY() const { return textY_; }
  int ColourIndex() const { return colourIndex_; }
  uint32_t Colour() const { return LockTextColour(colourIndex_); }
  uint32_t TicksLeft() const { return ticksLeft_; }

 private:
  int32_t textX_ = 0;
  int32_t textY_ = 0;
  uint32_t ticksLeft_ = kNoCountdown;
  uint8_t colourIndex_ = 0;
  bool locked_ = false;
};
