// Which keyboard events the key hook swallows while the PC is locked, and
// the chord that asks the lock window for the password prompt. Portable: the
// events arrive as Windows virtual-key codes, and RodoVezEvod_win.cpp feeds
// them in from its low-level keyboard hook.
//
// Swallowed while blocking: Alt+Tab (with or without Shift), Alt+Esc,
// Ctrl+Esc (Ctrl+Shift+Esc too), Alt+F4, both Windows keys and every key
// pressed while one of them is held. Ctrl+Alt+Del never reaches a hook.
// The chord Ctrl+Alt+P asks for the password prompt (and is swallowed).
#pragma once

#include <cstdint>

namespace keyhook {

// Virtual-key codes the filter looks at.
enum : uint32_t {
  kVkTab = 0x09,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,  // Alt
  kVkEscape = 0x1B,
  kVkP = 0x50,
  kVkLWin = 0x5B,
  kVkRWin = 0x5C,
  kVkF4 = 0x73,
  kVkLShift = 0xA0,
  kVkRShift = 0xA1,
  kVkLControl = 0xA2,
  kVkRControl = 0xA3,
  kVkLMenu = 0xA4,
  kVkRMenu = 0xA5,
};

// The key of the password chord, held with Ctrl and Alt.
inline constexpr uint32_t kChordKey = kVkP;

struct KeyEvent {
  uint32_t vk;
  bool down;     // key press (or repeat); false: release
  bool altDown;  // the system says Alt is held (LLKHF_ALTDOWN)
};

enum class KeyVerdict { Pass, Swallow, AskPassword };

class CKeyFilter {
 public:
  // `block`: swallow the task-switching keys; `chord`: while blocking, the
  // chord asks for the password. Releasing turns both off.
  void Set(bool block, bool chord);
  bool Blocking() const { return block_; }

  // The verdict on one event. Modifier state is followed through every event
  // seen, swallowed or not, so a chord or combination is judged on what the
  // user holds.
  KeyVerdict OnKey(const KeyEvent& e);

 private:
  bool block_ = false;
  bool chord_ = false;
  bool ctrl_[2] = {};  // left, right
  bool alt_[2] = {};
  bool win_[2] = {};
};

}  // namespace keyhook
