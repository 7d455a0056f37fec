#include "lock/LockSession.h"

namespace {

constexpr uint32_t kPeriodTicks[kLastLockTime + 1] = {
    kNoCountdown, 36000, 72000, 144000, 288000, 432000, 864000, kLockForever,
};

constexpr uint32_t kColours[kLockColourCount] = {
    0x0000FF,  // red
    0x00FF00,  // green
    0x00FFFF,  // yellow
    0xFF0000,  // blue
    0xFF00FF,  // magenta
    0xFFFF00,  // cyan
    0xFFFFFF,  // white
};

}  // namespace

uint8_t LockTimeEntry(uint8_t lockTime) {
  return lockTime > kLastLockTime ? kLastLockTime : lockTime;
}

uint32_t LockPeriodTicks(uint8_t lockTime) {
  return kPeriodTicks[LockTimeEntry(lockTime)];
}

uint32_t LockTextColour(int index) {
  const int i = index % kLockColourCount;
  return kColours[i < 0 ? i + kLockColourCount : i];
}

LockExitPlan PlanLockExit(LockExit how) {
  switch (how) {
    case LockExit::DriveBack:
      return {1, ID_DRIVE_ARRIVED, false, false};
    case LockExit::Expired:
      return {0, ID_LOCK_EXPIRED, false, false};
    case LockExit::Password:
      break;
  }
  return {1, 0, true, true};
}

void CLockSession::Reset(int32_t screenWidth, int32_t screenHeight) {
  colourIndex_ = 0;
  textX_ = screenWidth;
  textY_ = screenHeight / 2;
}

void CLockSession::Start(uint8_t lockTime, uint32_t ticksOverride) {
  locked_ = true;
  ticksLeft_ = LockPeriodTicks(lockTime);
  if (ticksOverride != 0 && ticksLeft_ != kNoCountdown && ticksLeft_ != kLockForever)
    ticksLeft_ = ticksOverride;
}

bool CLockSession::Tick() {
  if (ticksLeft_ == kNoCountdown || ticksLeft_ == kLockForever) return false;
  return --ticksLeft_ == 0;
}

void CLockSession::Advance(int32_t textWidth, int32_t screenWidth) {
  // In 64 bits: a text as wide as the int range must not wrap the sum.
  if (int64_t(textX_) + (textWidth > 0 ? textWidth : 0) > 0) {
    textX_ -= kScrollStep;
  } else {
    textX_ = screenWidth;
    colourIndex_ = uint8_t((colourIndex_ + 1) % kLockColourCount);
  }
}

void CLockSession::ScreenChanged(int32_t screenWidth, int32_t screenHeight) {
  textY_ = screenHeight / 2;
  if (textX_ > screenWidth) textX_ = screenWidth;
}
