// The decisions of the start-up sequence that need no system: command-line
// switches, the paths the program works with, the copy list, the vendor
// identifier of string 300 and how a registry text is taken from its bytes.
// Portable; CTesselApp (TesselApp_win.cpp) carries them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/SettingsBlock.h"

// The text that marks an unused slot among the copied files' names.
inline constexpr const char* kEmptySlot = "EMPTY";

struct SwitchOutcome {
  bool restart = false;  // this instance runs the panel and starts no copy
  uint8_t launchMode = LAUNCH_NORMAL;
  bool logout = false;  // "-o" was met: go to the logout branch, nothing after it counts
};

// Processes `args` (the command line from its second argument on) in order.
// An argument counts when it begins with '-'; only its second character
// matters, case-sensitively. "-k" calls `ejectUntilGone` before it sets
// launch mode 1.
SwitchOutcome ProcessSwitches(const std::vector<std::string>& args,
                              const std::function<void()>& ejectUntilGone);

// Everything before the last backslash of `path` (empty when there is none).
std::string FolderOf(const std::string& path);
// `folder` and `name` joined by one backslash; a folder that already ends in a
// backslash, as a drive root does, gets none added.
std::string JoinPath(const std::string& folder, const std::string& name);
// The home copy of the program: the home folder followed by the last
// backslash and file name of `ownPath`.
std::string TargetPath(const std::string& home, const std::string& ownPath);

struct CopyJob {
  std::string from;
  std::string to;
  bool clearAttributes = false;  // give an existing destination normal attributes first
};

// The copies of the copy step, in order. `names` are strings 200 to 207; an
// "EMPTY" or missing name copies nothing.
std::vector<CopyJob> CopySteps(const std::vector<std::string>& names, const std::string& ownFolder,
                               const std::string& currentDir, const std::string& home);

// The vendor identifier configured in string 300: exactly four hexadecimal
// digits of either case; any other text gives `builtIn`.
uint16_t ParseVendorId(const std::string& text, uint16_t builtIn);

// A registry text from the bytes a query returned: exactly `size` bytes, or
// fewer when a zero byte comes earlier. Texts are stored without their zero.
std::string RegistryText(const uint8_t* data, size_t size);

// The switch a fresh instance gets when the panel closed in `launchMode`:
// " -k" after an eject, " -r" after a removal; nullptr for a normal end.
const char* RestartSwitch(uint8_t launchMode);
