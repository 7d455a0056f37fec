#include "zone/PrivateZone.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Bytes.h"
#include "base/Clock.h"
#include "device/ConfigSector.h"
#include "device/ControllerMemory.h"
#include "filetools/PasswordHasher.h"
#include "filetools/Rijndael.h"
#include "filetools/SecureRandom.h"

namespace {

// Configuration sector and secure sector of the controller.
// Configuration sector and secure sector of the controller (device/ConfigSector.h).
using config::SecureRecord;
constexpr size_t kWrongCounter = config::kWrongPasswords;  // + unit
constexpr size_t kLegacyPrivateSize = config::kLegacy.lunRecords + config::LunRecord::kPrivateSize;
size_t LunRecordOffset(const CUSBDisk& d, uint8_t l) {
  return config::LunRecordAt(d.Layout(), l);
}
size_t SecureRecordOffset(uint8_t l) {
  return config::SecureRecordAt(l);
}
constexpr size_t kSecureKeyConfig = config::kSecureKeyConfig;
constexpr size_t kWrappedKeyA = SecureRecord::kKeyA, kWrappedKeyB = SecureRecord::kKeyB,
                 kSecureHint = SecureRecord::kHint, kWrappedCheck = SecureRecord::kCheck;

// Controller memory of the secure family B (device/ControllerMemory.h): key A
// byte i at its register's last byte - i, key B likewise, and the
// key-configuration byte.
constexpr uint16_t kKeyA = mem::kKeyA + 15, kKeyB = mem::kKeyB + 15;
constexpr uint16_t kKeyRegistersFirst = mem::kKeyB;
constexpr uint16_t kKeyRegistersLast = mem::kKeyB + mem::kKeyRegisterBytes - 1;
constexpr uint16_t kKeyConfig = mem::kKeyConfig;

constexpr uint32_t kExplorerSettleMs = 500;
constexpr uint32_t kEraseStartMs = 1500;
constexpr uint32_t kEraseSectors = 2048;  // the first MiB
constexpr uint32_t kEraseChunk = 128;
constexpr const char* kEmptyVolumeLabel = "EmptyVolume";

bool RecordLayout(const CUSBDisk& d) {
  return config::HasRecords(d.Layout());
}

std::string Root(char letter) {
  char root[4];
  std::snprintf(root, sizeof root, "%c:\\", letter);
  return root;
}

// The password key: the typed password's first 16 bytes, zero-padded.
void PasswordKey(const std::string& typed, uint8_t key[16]) {
  std::memset(key, 0, 16);
  std::memcpy(key, typed.data(), std::min<size_t>(typed.size(), 16));
}

// The check value: MD5 of the serial as text.
bool CheckValue(const CUSBDisk& d, uint8_t out[16]) {
  char serial[sizeof d.serial] = {};
  std::memcpy(serial, d.serial, sizeof serial - 1);
  CPasswordHasher hasher;
  return hasher.HashString(serial, out) == 1;
}

void Wrap(const uint8_t key[16], const uint8_t plain[16], uint8_t* out) {
  uint32_t schedule[kRijndaelMaxScheduleWords];
  const int rounds = rijndaelKeySetupEnc(schedule, key, 128);
  rijndaelEncrypt(schedule, rounds, plain, out);
}

void Unwrap(const uint8_t key[16], const uint8_t* wrapped, uint8_t out[16]) {
  uint32_t schedule[kRijndaelMaxScheduleWords];
  const int rounds = rijndaelKeySetupDec(schedule, key, 128);
  rijndaelDecrypt(schedule, rounds, wrapped, out);
}

bool LoadKeys(CUSBDisk& d, const uint8_t keyA[16], const uint8_t keyB[16], uint8_t keyConfig) {
  bool ok = true;
  for (uint16_t i = 0; i < 16; ++i) {
    ok = d.WriteMemoryByte(static_cast<uint16_t>(kKeyA - i), keyA[i]) && ok;
    ok = d.WriteMemoryByte(static_cast<uint16_t>(kKeyB - i), keyB[i]) && ok;
  }
  if (keyConfig) ok = d.WriteMemoryByte(kKeyConfig, keyConfig) && ok;
  return ok;
}

void Wipe(void* p, size_t n) {
  volatile uint8_t* b = static_cast<volatile uint8_t*>(p);
  while (n--) *b++ = 0;
}

// Reads the configuration sector, lets `change` edit it and writes it back
// when it says so; false when the read or the write failed.
template <typename F>
bool EditConfig(CUSBDisk& d, F change) {
  uint8_t s[512];
  if (!d.ReadConfig(s, d.configSelector)) return false;
  if (!change(s)) return true;
  return d.WriteConfig(s, d.configSelector);
}

// Resets the wrong-password counter of the current unit.
bool ResetWrongCounter(CUSBDisk& d) {
  const uint8_t l = d.currentLun;
  return EditConfig(d, [l](uint8_t* s) {
    if (s[kWrongCounter + l] == 0) return false;
    s[kWrongCounter + l] = 0;
    return true;
  });
}

// Whether key registers may hold keys: a secure controller, or a family-B
// controller whose mode cannot be read (clearing them there costs nothing).
bool MaybeSecure(CUSBDisk& d) {
  bool secure = false;
  return d.Family() == FAMILY_B && (!d.ReadSecureMode(&secure) || secure);
}

std::string Text(ZoneContext& z, int number) {
  return z.host.Text(number);
}

}  // namespace

int PasswordLimit(const CUSBDisk& disk) {
  return RecordLayout(disk) ? 16 : 8;
}

int HintLimit(const CUSBDisk& disk) {
  return RecordLayout(disk) ? 32 : 8;
}

std::string HintLines(const std::string& hint) {
  std::string out;
  for (size_t i = 0; i < hint.size(); ++i) {
    if (i && i % 14 == 0) out += "\r\n";
    out += hint[i];
  }
  return out;
}

bool PrivateZoneExtent(CUSBDisk& d, uint8_t lun, uint32_t* start, uint32_t* size) {
  uint8_t s[512];
  if (!d.ReadConfig(s, d.configSelector)) return false;
  if (RecordLayout(d)) {
    const uint8_t* r = s + LunRecordOffset(d, lun);
    *start = bytes::Get32BE(r + 1) + bytes::Get32BE(r + 5);
    *size = bytes::Get32BE(r + 9);
    return true;
  }
  *start = d.ReadCapacity();
  *size = bytes::Get32BE(s + kLegacyPrivateSize);
  return *start != 0;
}

// --- Login dialog ------------------------------------------------------------

LoginDialogState PrepareLoginDialog(ZoneContext& z) {
  LoginDialogState st;
  CUSBDisk& d = z.disk;
  if (!d.FindDrive()) {
    z.ui.ShowMessage(MSG_FAILURE, Text(z, zonetext::kNoDevice));
    return st;
  }
  st.found = true;
  st.zonePresent = d.IsPrivateZonePresent(d.currentLun);
  std::memset(d.hint, 0, sizeof d.hint);
  std::memset(d.password, 0, sizeof d.password);
  d.ReadPassword(d.currentLun);
  st.passwordLimit = PasswordLimit(d);
  d.CloseDevice();
  return st;
}

PasswordCheck CheckPasswordOnDrive(CUSBDisk& d, const std::string& typed, bool cacheKeys) {
  bool secure = false;
  if (!d.ReadSecureMode(&secure)) return PasswordCheck::Failed;
  if (!secure)
    return typed == std::string(d.password) ? PasswordCheck::Right : PasswordCheck::Wrong;

  uint8_t check[16], key[16], plain[16];
  if (!CheckValue(d, check)) return PasswordCheck::Failed;
  PasswordKey(typed, key);
  uint8_t s[512];
  if (!d.ReadConfig(s, static_cast<uint8_t>(d.configSelector + 1))) return PasswordCheck::Failed;
  const uint8_t* rec = s + SecureRecordOffset(d.currentLun);
  Unwrap(key, rec + kWrappedCheck, plain);
  if (std::memcmp(plain, check, 16) != 0) {
    Wipe(key, sizeof key);
    return PasswordCheck::Wrong;
  }
  uint8_t keyA[16], keyB[16];
  Unwrap(key, rec + kWrappedKeyA, keyA);
  Unwrap(key, rec + kWrappedKeyB, keyB);
  Wipe(key, sizeof key);
  const uint8_t keyConfig = s[kSecureKeyConfig];
  const bool loaded = LoadKeys(d, keyA, keyB, keyConfig);
  if (loaded && cacheKeys) {
    std::memcpy(d.cachedKeyA, keyA, 16);
    std::memcpy(d.cachedKeyB, keyB, 16);
    std::memcpy(d.cachedCheck, check, 16);
    d.cachedKeyConfig = keyConfig;
  }
  Wipe(keyA, sizeof keyA);
  Wipe(keyB, sizeof keyB);
  if (!loaded) {
    ClearKeyRegisters(d);
    return PasswordCheck::Failed;
  }
  return PasswordCheck::Right;
}

bool CheckPassword(CUSBDisk& disk, const std::string& typed, bool cacheKeys) {
  return CheckPasswordOnDrive(disk, typed, cacheKeys) == PasswordCheck::Right;
}

void RecordWrongPassword(ZoneContext& z, WarningText warning) {
  CUSBDisk& d = z.disk;
  const uint8_t l = d.currentLun;
  int count = -1;  // unknown when the drive could not record it
  if (d.FindDrive()) {
    const bool recorded = EditConfig(d, [&](uint8_t* s) {
      if (s[kWrongCounter + l] < 0xFF) ++s[kWrongCounter + l];
      count = s[kWrongCounter + l];
      return true;
    });
    if (!recorded) count = -1;
    d.CloseDevice();
  }
  if (count == kWarnAtWrongPassword) {
    z.ui.ShowMessage(MSG_FAILURE, warning == WarningText::LoginButton
                                      ? std::string(kFiveWrongWarning)
                                      : Text(z, zonetext::kFiveWrong));
  } else if (count >= kEraseAtWrongPassword) {
    ErasePrivateZone(z);
  } else {
    z.ui.ShowMessage(MSG_FAILURE, Text(z, zonetext::kIncorrectPassword));
  }
}

namespace {

// The erase worker: zeroes the zone's first MiB and, on a plain controller,
// writes a fresh file system. Runs behind the wait popup; the message it
// has for the user is returned and shown once the popup is gone.
bool EraseWorker(CUSBDisk& d, bool secure, IProgressSink& progress, int* message) {
  Clock().SleepMs(kEraseStartMs);
  if (!d.FindDrive()) {
    *message = zonetext::kNoDevice;
    return false;
  }
  if (!d.LockVolume()) {
    *message = zonetext::kVolumeInUse;
    d.CloseDevice();
    return false;
  }
  bool ok = true;
  uint32_t start = 0, size = 0;
  if (!PrivateZoneExtent(d, d.currentLun, &start, &size) || size == 0) ok = false;
  if (ok) {
    progress.SetRange(0, static_cast<int>(size / kEraseChunk));
    progress.SetPos(0);
    const uint32_t erase = std::min(size, kEraseSectors);
    std::vector<uint8_t> zeros(kEraseChunk * 512, 0);
    for (uint32_t done = 0; done < erase && ok; done += kEraseChunk) {
      const uint32_t n = std::min(kEraseChunk, erase - done);
      ok = d.WriteHidden(zeros.data(), start + done, n);
      progress.SetPos(static_cast<int>(done / kEraseChunk));
    }
  }
  // A zone that was zeroed but not formatted again is not a finished erasure.
  if (ok && !secure) ok = d.ComputeGeometry(size, kEmptyVolumeLabel) && d.FormatAt(start);
  d.UnlockVolume();
  d.CloseDevice();
  return ok;
}

// New data keys for a secure zone, wrapped under the empty password, with a
// fresh file system written through them. The old keys are gone with the
// record, so nothing written under them can be read again.
bool RekeySecureZone(CUSBDisk& d) {
  uint8_t keyA[16], keyB[16], check[16];
  if (!SecureRandomBytes(keyA, 16) || !SecureRandomBytes(keyB, 16)) return false;
  bool ok = CheckValue(d, check);
  uint8_t s[512];
  ok = ok && d.ReadConfig(s, static_cast<uint8_t>(d.configSelector + 1));
  if (ok) {
    const uint8_t empty[16] = {};
    uint8_t* rec = s + SecureRecordOffset(d.currentLun);
    Wrap(empty, keyA, rec + kWrappedKeyA);
    Wrap(empty, keyB, rec + kWrappedKeyB);
    Wrap(empty, check, rec + kWrappedCheck);
    std::memset(rec + kSecureHint, 0, 32);
    ok = d.WriteConfig(s, static_cast<uint8_t>(d.configSelector + 1));
  }
  if (ok) {
    // The password is empty from here on, whatever becomes of the format
    // (a zone left unformatted is formatted by the system when opened).
    std::memset(d.hint, 0, sizeof d.hint);
    uint32_t start = 0, size = 0;
    if (LoadKeys(d, keyA, keyB, s[kSecureKeyConfig]) &&
        PrivateZoneExtent(d, d.currentLun, &start, &size) &&
        d.ComputeGeometry(size, kEmptyVolumeLabel))
      d.FormatAt(start);
    ClearKeyRegisters(d);
  }
  Wipe(keyA, sizeof keyA);
  Wipe(keyB, sizeof keyB);
  return ok;
}

}  // namespace

bool ErasePrivateZone(ZoneContext& z) {
  CUSBDisk& d = z.disk;
  bool secure = false;
  if (!d.FindDrive()) return false;
  if (!d.ReadSecureMode(&secure)) {
    d.CloseDevice();
    return false;
  }
  bool erased = true;
  if (d.IsPrivateZonePresent(d.currentLun)) {
    d.CloseDevice();
    int message = 0;
    z.ui.RunWithWait(kEraseWaitText, false, [&](IProgressSink& progress) {
      erased = EraseWorker(d, secure, progress, &message);
    });
    if (message) z.ui.ShowMessage(MSG_FAILURE, Text(z, message));
  } else {
    d.CloseDevice();
  }
  if (!erased || !d.FindDrive()) return false;
  bool cleared;
  if (secure) {
    cleared = RekeySecureZone(d);
  } else {
    std::memset(d.hint, 0, sizeof d.hint);
    std::memset(d.password, 0, sizeof d.password);
    cleared = d.WritePassword(d.currentLun);
  }
  d.CloseDevice();
  return cleared;
}

bool CreateLogoutShortcut(ZoneContext& z, const std::string& programPath,
                          const std::string& arguments) {
  char path[261];
  std::snprintf(path, sizeof path, "%c:\\%s%s", z.disk.driveLetter, kLogoutLinkName, ".lnk");
  return z.host.SaveShellLink(path, programPath, arguments);
}

LoginResult Login(ZoneContext& z, const std::string& typed) {
  CUSBDisk& d = z.disk;
  // 1-2. The drive, with nothing else holding its volume.
  if (!d.FindDrive()) {
    z.ui.ShowMessage(MSG_FAILURE, Text(z, zonetext::kNoDevice));
    return LoginResult::Stay;
  }
  z.ui.CloseExplorerWindows();
  Clock().SleepMs(kExplorerSettleMs);
  if (!d.LockVolume()) {
    z.ui.ShowMessage(MSG_FAILURE, Text(z, zonetext::kLoginInUse));
    d.CloseDevice();
    return LoginResult::Stay;
  }
  // 3. The password.
  const PasswordCheck check = CheckPasswordOnDrive(d, typed, false);
  if (check != PasswordCheck::Right) {
    d.UnlockVolume();
    d.CloseDevice();
    if (check == PasswordCheck::Wrong)
      RecordWrongPassword(z, WarningText::LoginButton);
    else
      z.ui.ShowMessage(MSG_FAILURE, Text(z, zonetext::kIncomplete));
    return LoginResult::Stay;
  }
  // 4-6. Counter, switch, message.
  ResetWrongCounter(d);
  const bool present = d.IsPrivateZonePresent(d.currentLun);
  const bool switched = present && d.SwitchZone();
  // Keys are left in the registers only while their zone is switched in.
  if (!switched && MaybeSecure(d)) ClearKeyRegisters(d);
  d.UnlockVolume();
  if (present && !switched) {
    // The controller did not switch: nothing changed, the user may try again.
    z.ui.ShowMessage(MSG_FAILURE, Text(z, zonetext::kIncomplete));
    d.CloseDevice();
    return LoginResult::Stay;
  }
  z.ui.ShowMessage(switched ? MSG_SUCCESS : MSG_FAILURE,
                   Text(z, switched ? zonetext::kLoginDone : zonetext::kNoPrivateZone));
  // 7. The zone's root, with the shortcut that logs it out again (only in a
  // zone that was switched in: a public zone has nothing to log out of).
  const std::string root = Root(d.driveLetter);
  if (z.host.PathExists(root)) {
    z.ui.OpenFolder(root);
    z.ui.RefreshExplorerWindows();
    if (switched) CreateLogoutShortcut(z, z.host.ProgramPath(), kLogoutArguments);
    z.ui.RefreshExplorerWindows();
  }
  d.CloseDevice();
  return LoginResult::LoggedIn;
}

bool ClearKeyRegisters(CUSBDisk& d) {
  bool ok = true;
  for (uint32_t a = kKeyRegistersFirst; a <= kKeyRegistersLast; ++a)
    ok = d.WriteMemoryByte(static_cast<uint16_t>(a), 0) && ok;
  return ok;
}

bool LoadCachedKeys(CUSBDisk& d) {
  return LoadKeys(d, d.cachedKeyA, d.cachedKeyB, d.cachedKeyConfig);
}

void ClearKeyCache(CUSBDisk& d) {
  Wipe(d.cachedKeyA, sizeof d.cachedKeyA);
  Wipe(d.cachedKeyB, sizeof d.cachedKeyB);
  Wipe(d.cachedCheck, sizeof d.cachedCheck);
  d.cachedKeyConfig = 0;
}

bool LogoutFromMenu(ZoneContext& z) {
  CUSBDisk& d = z.disk;
  if (!d.FindDrive()) {
    z.ui.ShowMessage(MSG_FAILURE, Text(z, zonetext::kLogoutFailed));
    z.ui.RefreshExplorerWindows();
    return false;
  }
  z.ui.CloseExplorerWindows();
  Clock().SleepMs(kExplorerSettleMs);
  bool done = false;
  if (!d.LockVolume()) {
    z.ui.ShowMessage(MSG_FAILURE, Text(z, zonetext::kLogoutInUse));
  } else {
    done = d.SwitchZone();
    // The keys go even when the switch failed: a closed zone must not stay
    // readable. A logout whose keys stayed loaded did not happen.
    if (MaybeSecure(d)) done = ClearKeyRegisters(d) && done;
    z.ui.ShowMessage(done ? MSG_SUCCESS : MSG_FAILURE,
                     Text(z, done ? zonetext::kLogoutDone : zonetext::kLogoutFailed));
    d.UnlockVolume();
  }
  d.CloseDevice();
  z.ui.OpenFolder(Root(d.driveLetter));
  z.ui.RefreshExplorerWindows();
  return done;
}

bool LogoutFromShortcut(ZoneContext& z) {
  CUSBDisk& d = z.disk;
  // 1. Started from the second unit's letter: that unit is meant.
  if (d.FindDrive()) {
    const std::string cwd = z.host.CurrentDirectory();
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (!cwd.empty() && upper(cwd[0]) != upper(d.driveLetter)) d.currentLun = 1;
    d.CloseDevice();
  }
  d.FindDrive();
  d.CloseDevice();
  // 2. Hold nothing open on the drive.
  z.ui.CloseExplorerWindows();
  z.host.LeaveDrive();
  // 3.
  if (!d.FindDrive()) {
    z.ui.ShowMessage(MSG_FAILURE, Text(z, zonetext::kLogoutFailed));
    return false;
  }
  bool done = true;
  if (d.IsPrivateZoneOpen(d.currentLun)) {
    done = true;
    if (MaybeSecure(d)) done = ClearKeyRegisters(d);
    done = d.SwitchZone() && done;
    z.ui.ShowMessage(done ? MSG_SUCCESS : MSG_FAILURE,
                     Text(z, done ? zonetext::kLogoutDone : zonetext::kLogoutFailed));
  }
  d.CloseDevice();
  const std::string root = Root(d.driveLetter);
  if (z.host.PathExists(root)) z.ui.OpenFolder(root);
  return done;
}

// --- New password ------------------------------------------------------------

bool CheckButtonPassword(ZoneContext& z, const std::string& typed) {
  CUSBDisk& d = z.disk;
  if (!d.FindDrive()) {
    z.ui.ShowMessage(MSG_FAILURE, Text(z, zonetext::kNoDevice));
    return false;
  }
  const PasswordCheck check = CheckPasswordOnDrive(d, typed, true);
  // The keys are only wanted in the cache; the zone stays closed.
  if (check == PasswordCheck::Right && MaybeSecure(d)) ClearKeyRegisters(d);
  d.CloseDevice();
  if (check == PasswordCheck::Failed) {
    z.ui.ShowMessage(MSG_FAILURE, Text(z, zonetext::kIncomplete));
    return false;
  }
  if (check == PasswordCheck::Wrong) {
    RecordWrongPassword(z, WarningText::OtherButtons);
    return false;
  }
  if (d.FindDrive()) {
    ResetWrongCounter(d);
    d.CloseDevice();
  }
  return true;
}

bool StoreNewPassword(ZoneContext& z, const std::string& newPassword, const std::string& repeat,
                      const std::string& hint) {
  CUSBDisk& d = z.disk;
  const size_t maximum = static_cast<size_t>(PasswordLimit(d));
  if (!d.FindDrive()) {
    z.ui.ShowMessage(MSG_FAILURE, Text(z, zonetext::kNoDevice));
    return false;
  }
  if (newPassword.size() > maximum || newPassword != repeat ||
      newPassword.find('\0') != std::string::npos) {
    z.ui.ShowMessage(MSG_FAILURE, Text(z, zonetext::kIncorrectNewPassword));
    d.CloseDevice();
    return false;
  }
  const std::string newHint = hint.substr(0, static_cast<size_t>(HintLimit(d)));
  bool secure = false;
  bool stored = d.ReadSecureMode(&secure);
  if (!stored) {
    // Neither record can be chosen.
  } else if (secure) {
    // Only keys that the old password unwrapped may be wrapped again: keys of
    // an empty cache would make the zone's data unreadable for good.
    uint8_t check[16], s[512];
    stored = CheckValue(d, check) && std::memcmp(check, d.cachedCheck, 16) == 0 &&
             d.ReadConfig(s, static_cast<uint8_t>(d.configSelector + 1));
    if (stored) {
      uint8_t key[16];
      PasswordKey(newPassword, key);
      uint8_t* rec = s + SecureRecordOffset(d.currentLun);
      Wrap(key, d.cachedKeyA, rec + kWrappedKeyA);
      Wrap(key, d.cachedKeyB, rec + kWrappedKeyB);
      Wrap(key, d.cachedCheck, rec + kWrappedCheck);
      Wipe(key, sizeof key);
      std::memset(rec + kSecureHint, 0, 32);
      std::memcpy(rec + kSecureHint, newHint.data(), newHint.size());
      stored = d.WriteConfig(s, static_cast<uint8_t>(d.configSelector + 1));
    }
    if (stored) {
      ClearKeyCache(d);
      std::memset(d.hint, 0, sizeof d.hint);
      std::memcpy(d.hint, newHint.data(), newHint.size());
    }
  } else {
    char oldPassword[sizeof d.password], oldHint[sizeof d.hint];
    std::memcpy(oldPassword, d.password, sizeof oldPassword);
    std::memcpy(oldHint, d.hint, sizeof oldHint);
    std::memset(d.password, 0, sizeof d.password);
    std::memset(d.hint, 0, sizeof d.hint);
    std::memcpy(d.password, newPassword.data(), newPassword.size());
    std::memcpy(d.hint, newHint.data(), newHint.size());
    stored = d.WritePassword(d.currentLun);
    if (!stored) {
      // The drive keeps the old password: so does the program.
      std::memcpy(d.password, oldPassword, sizeof oldPassword);
      std::memcpy(d.hint, oldHint, sizeof oldHint);
    }
  }
  d.CloseDevice();
  if (!stored) {
    z.ui.ShowMessage(MSG_FAILURE, Text(z, zonetext::kIncomplete));
    return false;
  }
  z.ui.ShowMessage(MSG_SUCCESS, Text(z, zonetext::kNewPasswordSet));
  return true;
}
