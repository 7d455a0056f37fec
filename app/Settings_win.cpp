#include "app/Settings_win.h"

#include <wincrypt.h>

#include <cstring>

#include "app/StartupPlan.h"
#include "base/Language.h"

#ifndef TESSEL_DEFAULT_LOCK_PASSWORD
#error "TESSEL_DEFAULT_LOCK_PASSWORD comes from the build configuration"
#endif

const char* DefaultLockPassword() {
  return TESSEL_DEFAULT_LOCK_PASSWORD;
}

bool RegWriteByte(HKEY key, const char* name, uint8_t value) {
  return RegSetValueExA(key, name, 0, REG_BINARY, &value, 1) == ERROR_SUCCESS;
}

bool RegWriteDword(HKEY key, const char* name, DWORD value) {
  return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                        sizeof value) == ERROR_SUCCESS;
}

bool RegWriteText(HKEY key, const char* name, const std::string& text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                        static_cast<DWORD>(text.size())) == ERROR_SUCCESS;
}

bool RegQueryByte(HKEY key, const char* name, uint8_t& value) {
  BYTE byte = 0;
  DWORD size = 1;
  if (RegQueryValueExA(key, name, nullptr, nullptr, &byte, &size) != ERROR_SUCCESS || size != 1)
    return false;
  value = byte;
  return true;
}

bool RegQueryText(HKEY key, const char* name, std::string& text, DWORD bufferSize) {
  std::vector<uint8_t> buffer(bufferSize);
  DWORD size = bufferSize;
  const LONG rc = RegQueryValueExA(key, name, nullptr, nullptr, buffer.data(), &size);
  if (rc == ERROR_FILE_NOT_FOUND) {
    text.clear();
    return false;
  }
  if (rc != ERROR_SUCCESS) return false;
  text = RegistryText(buffer.data(), size);
  return true;
}

bool ProtectPassword(const std::string& plain, std::vector<uint8_t>& blob) {
  DATA_BLOB in{static_cast<DWORD>(plain.size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return false;
  blob.assign(out.pbData, out.pbData + out.cbData);
  LocalFree(out.pbData);
  return true;
}

bool UnprotectPassword(const std::vector<uint8_t>& blob, std::string& plain) {
  if (blob.empty()) return false;
  DATA_BLOB in{static_cast<DWORD>(blob.size()), const_cast<BYTE*>(blob.data())};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return false;
  plain.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return true;
}

namespace {

// Writes the protected form of `plain`; nothing is written when protecting
// fails, so the password never reaches the registry in the clear.
bool WriteProtectedPassword(HKEY key, const std::string& plain) {
  std::vector<uint8_t> blob;
  if (!ProtectPassword(plain, blob)) return false;
  return RegSetValueExA(key, "LockPassword", 0, REG_BINARY, blob.data(),
                        static_cast<DWORD>(blob.size())) == ERROR_SUCCESS;
}

// The stored lock password: a protected REG_BINARY, or the plain REG_SZ of an
// older installation. False when there is no usable, non-empty password.
bool QueryLockPassword(HKEY key, std::string& password) {
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key, "LockPassword", nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return false;
  std::vector<uint8_t> data(size);
  if (size == 0 ||
      RegQueryValueExA(key, "LockPassword", nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
    return false;
  data.resize(size);
  std::string plain;
  if (type == REG_BINARY) {
    if (!UnprotectPassword(data, plain)) return false;
  } else if (type == REG_SZ) {
    plain = RegistryText(data.data(), data.size());
  } else {
    return false;
  }
  if (plain.empty()) return false;
  password = plain;
  return true;
}

bool OpenSettings(CRegKey& key, const char* path, REGSAM access) {
  return RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, access, key.Put()) == ERROR_SUCCESS;
}

// The switches of the Options dialog, read by the panel and written by the
// dialog.
struct ByteSetting {
  const char* name;
  uint8_t CSettingsBlock::*field;
};
constexpr ByteSetting kOptionSwitches[] = {
    {"PromptEnable", &CSettingsBlock::PromptEnable},
    {"Autorun", &CSettingsBlock::Autorun},
    {"PCLock", &CSettingsBlock::PCLock},
    {"PanelEnable", &CSettingsBlock::PanelEnable},
    {"AlwaysOnTop", &CSettingsBlock::AlwaysOnTop},
    {"Startup", &CSettingsBlock::Startup},
};

}  // namespace

void CreateSettingsWithDefaults() {
  CRegKey key;
  if (OpenSettings(key, kSettingsKeyPath, KEY_READ | KEY_WRITE)) return;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKeyPathUpper, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, key.Put(), nullptr) != ERROR_SUCCESS)
    return;
  const HKEY k = key.Get();
  const struct {
    const char* name;
    uint8_t value;
  } flags[] = {{"PromptEnable", 1}, {"PanelEnable", 1}, {"AlwaysOnTop", 1}, {"PCLock", 1},
               {"Autorun", 0},      {"Startup", 0},     {"LockTime", 0},    {"DoNotSelLang", 0}};
  for (const auto& f : flags) RegWriteByte(k, f.name, f.value);
  // The first texts go in with their terminating zero ("Lock" is 5 bytes).
  RegSetValueExA(k, "LockText", 0, REG_SZ, reinterpret_cast<const BYTE*>("Lock"), 5);
  WriteProtectedPassword(k, DefaultLockPassword());
  RegSetValueExA(k, "AutorunJob", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
}

void ReadLanguageSettings(CSettingsBlock& s) {
  CRegKey key;
  if (!OpenSettings(key, kSettingsKeyPath, KEY_READ)) {
    s.SelectedLanguage = s.systemLanguageOffset;
    return;
  }
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  const bool isOffset =
      RegQueryValueExA(key.Get(), "SelectedLanguage", nullptr, &type,
                       reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof value &&
      LanguageIndexForOffset(static_cast<int>(value)) * kLanguageStep == static_cast<int>(value);
  s.SelectedLanguage = isOffset ? static_cast<int32_t>(value) : s.systemLanguageOffset;
  uint8_t flag = 0;
  s.DoNotSelLang = RegQueryByte(key.Get(), "DoNotSelLang", flag) ? flag : 0;
}

void WriteLanguageSettings(const CSettingsBlock& s) {
  CRegKey key;
  if (!OpenSettings(key, kSettingsKeyPath, KEY_READ | KEY_WRITE)) return;
  RegWriteDword(key.Get(), "SelectedLanguage", static_cast<DWORD>(s.SelectedLanguage));
  RegWriteByte(key.Get(), "DoNotSelLang", s.DoNotSelLang);
}

bool ReadPanelSettings(CSettingsBlock& s, CRegKey& key) {
  if (!OpenSettings(key, kSettingsKeyPath, KEY_READ | KEY_WRITE)) {
    // The fields keep their values, but the password never stays empty.
    if (s.LockPassword.empty()) s.LockPassword = DefaultLockPassword();
    return false;
  }
  const HKEY k = key.Get();
  for (const ByteSetting& b : kOptionSwitches) RegQueryByte(k, b.name, s.*b.field);
  RegQueryByte(k, "LockTime", s.LockTime);
  RegQueryText(k, "LockText", s.LockText);
  if (!QueryLockPassword(k, s.LockPassword)) s.LockPassword = DefaultLockPassword();
  RegQueryText(k, "AutorunJob", s.AutorunJob);
  return true;
}

void WriteOptionsSettings(HKEY key, CSettingsBlock& s) {
  for (const ByteSetting& b : kOptionSwitches) RegWriteByte(key, b.name, s.*b.field);
  RegWriteDword(key, "SelectedLanguage", static_cast<DWORD>(s.SelectedLanguage));
  if (s.PCLock == 0) {
    s.LockTime = 0;
    RegWriteByte(key, "LockTime", 0);
  }
}

void WriteLockSettings(HKEY key, const CSettingsBlock& s, const LOGFONTA& font, bool setStartup) {
  RegWriteByte(key, "LockTime", s.LockTime);
  RegWriteText(key, "LockText", s.LockText);
  WriteProtectedPassword(key, s.LockPassword);
  RegWriteDword(key, "FontHeight", static_cast<DWORD>(font.lfHeight));
  RegWriteDword(key, "FontWeight", static_cast<DWORD>(font.lfWeight));
  RegWriteByte(key, "FontItalic", font.lfItalic);
  RegWriteByte(key, "FontFamily", font.lfPitchAndFamily);
  RegSetValueExA(key, "FontName", 0, REG_SZ, reinterpret_cast<const BYTE*>(font.lfFaceName),
                 sizeof font.lfFaceName);
  if (setStartup) RegWriteByte(key, "Startup", 1);
}

void WriteAutorunJob(HKEY key, const CSettingsBlock& s) {
  RegWriteText(key, "AutorunJob", s.AutorunJob);
}

void ReadLockFont(LOGFONTA& font, int logPixelsY) {
  std::memset(&font, 0, sizeof font);
  CRegKey key;
  if (OpenSettings(key, kSettingsKeyPathUpper, KEY_READ | KEY_WRITE)) {
    const HKEY k = key.Get();
    DWORD size = sizeof font.lfHeight;
    RegQueryValueExA(k, "FontHeight", nullptr, nullptr, reinterpret_cast<BYTE*>(&font.lfHeight),
                     &size);
    size = sizeof font.lfWeight;
    RegQueryValueExA(k, "FontWeight", nullptr, nullptr, reinterpret_cast<BYTE*>(&font.lfWeight),
                     &size);
    RegQueryByte(k, "FontItalic", font.lfItalic);
    RegQueryByte(k, "FontFamily", font.lfPitchAndFamily);
    size = sizeof font.lfFaceName;
    RegQueryValueExA(k, "FontName", nullptr, nullptr, reinterpret_cast<BYTE*>(font.lfFaceName),
                     &size);
    // A face name stored without its zero must not run past the array.
    font.lfFaceName[sizeof font.lfFaceName - 1] = 0;
  }
  if (font.lfFaceName[0] == 0) {
    font.lfHeight = -logPixelsY;
    font.lfWeight = 700;
    font.lfItalic = 255;
    font.lfPitchAndFamily = 0x22;
    std::strcpy(font.lfFaceName, "Arial");
  }
  font.lfOutPrecision = 3;
  font.lfClipPrecision = 2;
  font.lfQuality = 1;
}

void WriteLockSN(const std::string& serial) {
  CRegKey key;
  if (!OpenSettings(key, kSettingsKeyPath, KEY_READ | KEY_WRITE)) return;
  // All 25 serial bytes: the identity check compares 25, so none of them may
  // give way to a terminating zero (a shorter serial is padded with zeros).
  // The zero after them is there because the registry looks one byte past a
  // text for a terminator it may add.
  constexpr size_t kSerialBytes = 25;
  char text[kSerialBytes + 1] = {};
  std::memcpy(text, serial.data(), serial.size() < kSerialBytes ? serial.size() : kSerialBytes);
  RegSetValueExA(key.Get(), "LockSN", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), kSerialBytes);
}
