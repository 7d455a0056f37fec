// The private zone's flows: login with the password check, the count of
// wrong passwords with the warning after 5 and the erasure after 6, logout
// from the menu and from the shortcut, and the change of password and hint
// (the write-protect toggle is the panel's own command). Portable: they reach
// the drive through the drive object, the user through the flow UI and the PC
// through the zone host, so the dialogs, tesselctl and the tests run the same
// code.
//
// Every flow finds the drive itself and closes it on every way out; messages
// are shown by the flow, never by the drive object.
#pragma once

#include <cstdint>
#include <string>

#include "device/USBDisk.h"
#include "ui/FlowUi.h"
#include "zone/ZoneHost.h"

// Text numbers of the flows (string 2000 + language offset + number).
namespace zonetext {
inline constexpr int kNoDevice = 200;
inline constexpr int kIncorrectPassword = 201;
inline constexpr int kIncorrectNewPassword = 203;
inline constexpr int kEraseAll = 204;
inline constexpr int kPublicTooLarge = 205;
inline constexpr int kPrivateTooLarge = 206;
inline constexpr int kResizeDone = 207;
inline constexpr int kResizeFailed = 211;
inline constexpr int kLoginDone = 212;
inline constexpr int kLogoutDone = 213;
inline constexpr int kLogoutFailed = 214;
inline constexpr int kWriteProtected = 215;
inline constexpr int kNoPrivateZone = 229;
inline constexpr int kIncomplete = 231;
inline constexpr int kEraseZone = 234;
inline constexpr int kPartitionDone = 232;
inline constexpr int kNewPasswordSet = 236;
inline constexpr int kFormatWait = 238;
inline constexpr int kLoginInUse = 240;
inline constexpr int kLogoutInUse = 241;
inline constexpr int kPartitionInUse = 242;
inline constexpr int kPartitionFailed = 243;
inline constexpr int kVolumeInUse = 246;
inline constexpr int kFiveWrong = 247;
}  // namespace zonetext

// The warning after the fifth wrong password, as the login button shows it
// (the other two buttons show text 247, the same words translated).
inline constexpr const char* kFiveWrongWarning =
    "You had entered your password incorrectly 5 times. After one more incorrect attempts, your "
    "Private Zone will be erased. And the password will be cleared.";
inline constexpr const char* kEraseWaitText =
    "You had tried error 6 times, so all data in the private zone will be erased.\n After "
    "erasing, the password will be cleared.";
inline constexpr const char* kLogoutLinkName = "Logout";
inline constexpr const char* kLogoutArguments = "-o";

// Wrong passwords that bring the warning, and from which on the zone is erased.
inline constexpr int kWarnAtWrongPassword = 5;
inline constexpr int kEraseAtWrongPassword = 6;

// What a flow works with; not owned.
struct ZoneContext {
  CUSBDisk& disk;
  IFlowUi& ui;
  IZoneHost& host;
};

// Longest password and hint the controller stores: 16 and 32 on family B and
// variant M, 8 and 8 on the legacy layouts.
int PasswordLimit(const CUSBDisk& disk);
int HintLimit(const CUSBDisk& disk);
// The hint as the login dialog shows it: a line break after every 14th
// character.
std::string HintLines(const std::string& hint);

// Where the private zone of unit `lun` lies, in drive sectors; false when the
// configuration (or, on the legacy layouts, the visible capacity) cannot be
// read. The legacy layouts keep the zone right after the visible public zone.
bool PrivateZoneExtent(CUSBDisk& disk, uint8_t lun, uint32_t* start, uint32_t* size);

// --- Login dialog ------------------------------------------------------------

struct LoginDialogState {
  bool found = false;        // false: "No Device Exist" was shown, the dialog ends
  bool zonePresent = false;  // false: the Login button is hidden
  int passwordLimit = 8;
};
// Initialisation: finds the drive, reads password and hint of `currentLun`
// into the drive object.
LoginDialogState PrepareLoginDialog(ZoneContext& z);

enum class PasswordCheck {
  Right,
  Wrong,
  Failed,  // the drive did not answer (secure sector unreadable, key registers refused)
};
// Checks `typed` on the found drive. Secure controller: unwraps the zone's
// keys with the typed password and loads them into the key registers (and,
// with `cacheKeys`, into the drive object's key cache).
PasswordCheck CheckPasswordOnDrive(CUSBDisk& disk, const std::string& typed, bool cacheKeys);
bool CheckPassword(CUSBDisk& disk, const std::string& typed, bool cacheKeys = false);

enum class WarningText { LoginButton, OtherButtons };
// Counts a wrong password on the drive and warns (5) or erases (6 and more).
void RecordWrongPassword(ZoneContext& z, WarningText warning);
// Erases the first MiB of the private zone behind the wait popup, formats it
// again and leaves the password empty; true when all of that was done.
bool ErasePrivateZone(ZoneContext& z);

enum class LoginResult {
  LoggedIn,  // the zone was switched in (or the drive has none): the dialog ends
  Stay,      // wrong password or a failure: the dialog stays open
};
LoginResult Login(ZoneContext& z, const std::string& typed);

// Writes "X:\Logout.lnk" starting `programPath` with `arguments`; a failure
// leaves no shortcut and is not reported.
bool CreateLogoutShortcut(ZoneContext& z, const std::string& programPath,
                          const std::string& arguments);

// Logout by the menu (true when the zone was switched out). The panel stops
// and restarts its timers around the command and refreshes its usage.
bool LogoutFromMenu(ZoneContext& z);
// Logout by the shortcut ("-o"): the unit is chosen by the current directory.
bool LogoutFromShortcut(ZoneContext& z);

// --- New password ------------------------------------------------------------

// The check of the "New Password" and "Resize Private Zone" buttons: the typed
// (old) password is checked with the keys cached, a wrong one counted, a
// right one resets the counter. True when it was right.
bool CheckButtonPassword(ZoneContext& z, const std::string& typed);
// OK of the new-password dialog: true when the new password and hint are
// stored (the dialog ends).
bool StoreNewPassword(ZoneContext& z, const std::string& newPassword, const std::string& repeat,
                      const std::string& hint);
// Forgets the key cache of a secure controller.
void ClearKeyCache(CUSBDisk& disk);
// Writes 0 to all 32 key-register bytes; false when one write failed.
bool ClearKeyRegisters(CUSBDisk& disk);
// Loads the cached keys (and the key-configuration byte) into the registers.
bool LoadCachedKeys(CUSBDisk& disk);
