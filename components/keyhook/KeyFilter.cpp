#include "components/keyhook/KeyFilter.h"

namespace keyhook {

void CKeyFilter::Set(bool block, bool chord) {
  block_ = block;
  chord_ = block && chord;
}

KeyVerdict CKeyFilter::OnKey(const KeyEvent& e) {
  // Follow the modifiers first. A generic code (no side given) counts as left.
  bool* side = nullptr;
  switch (e.vk) {
    case kVkControl:
    case kVkLControl:
      side = &ctrl_[0];
      break;
    case kVkRControl:
      side = &ctrl_[1];
      break;
    case kVkMenu:
    case kVkLMenu:
      side = &alt_[0];
      break;
    case kVkRMenu:
      side = &alt_[1];
      break;
    case kVkLWin:
      side = &win_[0];
      break;
    case kVkRWin:
      side = &win_[1];
      break;
    default:
      break;
  }
  const bool winHeld = win_[0] || win_[1];
  if (side) *side = e.down;
  if (!block_) return KeyVerdict::Pass;

  const bool ctrl = ctrl_[0] || ctrl_[1];
  const bool alt = e.altDown || alt_[0] || alt_[1];
  if (e.vk == kVkLWin || e.vk == kVkRWin || winHeld) return KeyVerdict::Swallow;
  if (chord_ && e.vk == kChordKey && ctrl && alt)
    return e.down ? KeyVerdict::AskPassword : KeyVerdict::Swallow;
  if (e.vk == kVkTab && alt) return KeyVerdict::Swallow;
  if (e.vk == kVkEscape && (alt || ctrl)) return KeyVerdict::Swallow;
  if (e.vk == kVkF4 && alt) return KeyVerdict::Swallow;
  return KeyVerdict::Pass;
}

}  // namespace keyhook
