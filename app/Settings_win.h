// The settings store: every read and write of "Software\Vorlane\Tessel" under
// HKEY_CURRENT_USER, one routine per call site. Failures are silent: a value
// that cannot be read leaves its field as it was, a write that fails is lost.
// One-byte flags are REG_BINARY of one byte, numbers REG_DWORD, texts REG_SZ
// written with their length and no terminating zero.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/SettingsBlock.h"
#include "base/WinHandles_win.h"

inline constexpr const char* kSettingsKeyPath = "Software\\Vorlane\\Tessel";
// The spelling some call sites use; the registry treats both as one key.
inline constexpr const char* kSettingsKeyPathUpper = "SOFTWARE\\Vorlane\\Tessel";
// Size of the buffer the texts are read into.
inline constexpr DWORD kSettingsTextBuffer = 256;

// The lock password written at first start (a build setting).
const char* DefaultLockPassword();

// Small registry routines of the call sites. Each returns true on success.
bool RegWriteByte(HKEY key, const char* name, uint8_t value);
bool RegWriteDword(HKEY key, const char* name, DWORD value);
// Writes `text` with its length and no terminating zero.
bool RegWriteText(HKEY key, const char* name, const std::string& text);
// A one-byte query: a longer value fails and leaves `value` unchanged.
bool RegQueryByte(HKEY key, const char* name, uint8_t& value);
// Reads a text into a buffer of `bufferSize` bytes and takes exactly the bytes
// the query returned (or fewer up to a zero byte). An absent value reads as
// empty; any other failure leaves `text` unchanged.
bool RegQueryText(HKEY key, const char* name, std::string& text,
                  DWORD bufferSize = kSettingsTextBuffer);

// Per-user data protection of the lock password (CryptProtectData, user
// scope, no extra entropy).
bool ProtectPassword(const std::string& plain, std::vector<uint8_t>& blob);
bool UnprotectPassword(const std::vector<uint8_t>& blob, std::string& plain);

// Start-up: opens the key for read and write; when that fails creates it and
// writes the eleven defaults in their order. Nothing happens when even the
// creation fails.
void CreateSettingsWithDefaults();

// Start-up: `SelectedLanguage` (only a REG_DWORD holding a language offset,
// otherwise the system default offset) and `DoNotSelLang` (0 when it cannot
// be read). A key that cannot be opened gives the system default language
// and leaves `DoNotSelLang` as it was.
void ReadLanguageSettings(CSettingsBlock& s);

// Language dialog OK: `SelectedLanguage` then `DoNotSelLang`.
void WriteLanguageSettings(const CSettingsBlock& s);

// Panel initialisation: opens the key for read and write into `key` (kept by
// the panel for its later writes) and reads the flags, texts and password.
// A password that cannot be taken from the registry (absent, empty, or a
// protected value this user cannot unprotect) becomes the default lock
// password, so that an empty entry can never end a PC lock; so does an empty
// mirror when the key cannot be opened (every other field keeps its value).
bool ReadPanelSettings(CSettingsBlock& s, CRegKey& key);

// Options OK: the six flags and `SelectedLanguage`; `PCLock` 0 forces
// `LockTime` to 0, in memory and stored.
void WriteOptionsSettings(HKEY key, CSettingsBlock& s);

// PC lock settings OK: `LockTime`, `LockText`, `LockPassword` (protected; a
// password that cannot be protected is not stored at all), the five font
// values, and `Startup` 1 when `setStartup`.
void WriteLockSettings(HKEY key, const CSettingsBlock& s, const LOGFONTA& font, bool setStartup);

// Autorun dialog OK.
void WriteAutorunJob(HKEY key, const CSettingsBlock& s);

// Lock window creation: the lock text font straight from the registry into a
// zeroed LOGFONT; an empty face name gives the whole default font (72 points
// at `logPixelsY`, bold, italic, Swiss, "Arial").
void ReadLockFont(LOGFONTA& font, int logPixelsY);

// Panel close: the drive's serial number as 25 bytes of text.
void WriteLockSN(const std::string& serial);
