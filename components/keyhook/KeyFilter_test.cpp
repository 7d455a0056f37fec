#include "components/keyhook/KeyFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keyhook {
namespace {

struct Step {
  uint32_t vk;
  bool down;
  bool altFlag;
};
Step Down(uint32_t vk, bool alt = false) {
  return {vk, true, alt};
}
Step Up(uint32_t vk, bool alt = false) {
  return {vk, false, alt};
}

// The verdict on the last step of a sequence fed to a fresh filter.
KeyVerdict Last(const std::vector<Step>& steps, bool block = true, bool chord = true) {
  CKeyFilter f;
  f.Set(block, chord);
  KeyVerdict v = KeyVerdict::Pass;
  for (const Step& s : steps) v = f.OnKey({s.vk, s.down, s.altFlag});
  return v;
}

constexpr uint32_t kVkA = 0x41, kVkD = 0x44, kVkReturn = 0x0D, kVkF12 = 0x7B;

TEST(KeyFilter, SwallowsTheTaskSwitchingKeysWhileBlocking) {
  struct {
    const char* what;
    std::vector<Step> steps;
    KeyVerdict blocked;
  } const rows[] = {
      {"Alt+Tab (flag)", {Down(kVkLMenu, true), Down(kVkTab, true)}, KeyVerdict::Swallow},
      {"Alt+Tab (tracked)", {Down(kVkLMenu), Down(kVkTab)}, KeyVerdict::Swallow},
      {"Alt+Shift+Tab",
       {Down(kVkRMenu), Down(kVkLShift, true), Down(kVkTab, true)},
       KeyVerdict::Swallow},
      {"Tab released under Alt", {Down(kVkLMenu), Up(kVkTab, true)}, KeyVerdict::Swallow},
      {"Alt+Esc", {Down(kVkMenu), Down(kVkEscape, true)}, KeyVerdict::Swallow},
      {"Ctrl+Esc", {Down(kVkLControl), Down(kVkEscape)}, KeyVerdict::Swallow},
      {"Ctrl+Shift+Esc",
       {Down(kVkRControl), Down(kVkRShift), Down(kVkEscape)},
       KeyVerdict::Swallow},
      {"Alt+F4", {Down(kVkLMenu), Down(kVkF4, true)}, KeyVerdict::Swallow},
      {"left Windows key", {Down(kVkLWin)}, KeyVerdict::Swallow},
      {"right Windows key up", {Down(kVkRWin), Up(kVkRWin)}, KeyVerdict::Swallow},
      {"Win+D", {Down(kVkLWin), Down(kVkD)}, KeyVerdict::Swallow},
      {"plain Tab", {Down(kVkTab)}, KeyVerdict::Pass},
      {"plain Esc", {Down(kVkEscape)}, KeyVerdict::Pass},
      {"letters", {Down(kVkA)}, KeyVerdict::Pass},
      {"Enter", {Down(kVkReturn)}, KeyVerdict::Pass},
      {"Tab after Alt was released",
       {Down(kVkLMenu), Up(kVkLMenu), Down(kVkTab)},
       KeyVerdict::Pass},
      {"D after Win was released", {Down(kVkLWin), Up(kVkLWin), Down(kVkD)}, KeyVerdict::Pass},
      {"F4 alone", {Down(kVkF4)}, KeyVerdict::Pass},
      {"the modifiers themselves", {Down(kVkLControl), Down(kVkLMenu)}, KeyVerdict::Pass},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Last(r.steps), r.blocked) << r.what;
    EXPECT_EQ(Last(r.steps, false), KeyVerdict::Pass) << r.what << " (released)";
  }
}

TEST(KeyFilter, TheChordAsksForThePasswordOnlyWhileBlockingWithTheChordOn) {
  const std::vector<Step> chord = {Down(kVkLControl), Down(kVkLMenu, true), Down(kVkP, true)};
  EXPECT_EQ(Last(chord), KeyVerdict::AskPassword);
  EXPECT_EQ(Last({Down(kVkRMenu), Down(kVkRControl, true), Down(kVkP, true)}),
            KeyVerdict::AskPassword);
  EXPECT_EQ(Last(chord, true, false), KeyVerdict::Pass);  // blocking without the chord
  EXPECT_EQ(Last(chord, false, true), KeyVerdict::Pass);  // released
  // Its release is swallowed too; P without both modifiers is a letter.
  std::vector<Step> released = chord;
  released.push_back(Up(kVkP, true));
  EXPECT_EQ(Last(released), KeyVerdict::Swallow);
  EXPECT_EQ(Last({Down(kVkLControl), Down(kVkP)}), KeyVerdict::Pass);
  EXPECT_EQ(Last({Down(kVkLMenu), Down(kVkP, true)}), KeyVerdict::Pass);
  EXPECT_EQ(Last({Down(kVkLControl), Down(kVkLMenu, true), Down(kVkF12, true)}), KeyVerdict::Pass);
}

TEST(KeyFilter, ModifiersHeldBeforeTheBlockCountAfterIt) {
  CKeyFilter f;
  f.OnKey({kVkLMenu, true, false});  // Alt pressed before the lock starts
  f.Set(true, true);
  EXPECT_EQ(f.OnKey({kVkTab, true, false}), KeyVerdict::Swallow);
  f.OnKey({kVkLMenu, false, false});
  EXPECT_EQ(f.OnKey({kVkTab, true, false}), KeyVerdict::Pass);
  f.Set(false, true);
  EXPECT_FALSE(f.Blocking());
  EXPECT_EQ(f.OnKey({kVkLWin, true, false}), KeyVerdict::Pass);
}

}  // namespace
}  // namespace keyhook
