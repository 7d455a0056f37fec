// The settings store against the real registry of the test's Wine prefix.
#include "app/Settings_win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/StartupPlan.h"
#include "base/Language.h"

namespace {

struct StoredValue {
  DWORD type = 0;
  std::vector<uint8_t> data;
};

std::map<std::string, StoredValue> ReadAllValues() {
  std::map<std::string, StoredValue> values;
  CRegKey key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, key.Put()) != ERROR_SUCCESS)
    return values;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD nameSize = sizeof name;
    BYTE data[1024];
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    if (RegEnumValueA(key.Get(), i, name, &nameSize, nullptr, &type, data, &dataSize) !=
        ERROR_SUCCESS)
      break;
    values[name] = {type, std::vector<uint8_t>(data, data + dataSize)};
  }
  return values;
}

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vorlane"); }
  void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vorlane"); }

  static HKEY Key() {
    static CRegKey key;
    key.Reset();
    RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    key.Put(), nullptr);
    return key.Get();
  }
  static void SetRaw(const char* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetValueExA(Key(), name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
  }
};

TEST_F(SettingsStore, FirstStartWritesExactlyTheElevenDefaults) {
  CreateSettingsWithDefaults();
  const auto values = ReadAllValues();
  const struct {
    const char* name;
    uint8_t value;
  } flags[] = {{"PromptEnable", 1}, {"PanelEnable", 1}, {"AlwaysOnTop", 1}, {"PCLock", 1},
               {"Autorun", 0},      {"Startup", 0},     {"LockTime", 0},    {"DoNotSelLang", 0}};
  ASSERT_EQ(values.size(), 11u);
  for (const auto& f : flags) {
    ASSERT_TRUE(values.count(f.name)) << f.name;
    const StoredValue& v = values.at(f.name);
    EXPECT_EQ(v.type, static_cast<DWORD>(REG_BINARY)) << f.name;
    EXPECT_EQ(v.data, std::vector<uint8_t>{f.value}) << f.name;
  }
  const StoredValue& text = values.at("LockText");
  EXPECT_EQ(text.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(text.data, (std::vector<uint8_t>{'L', 'o', 'c', 'k', 0}));
  const StoredValue& job = values.at("AutorunJob");
  EXPECT_EQ(job.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(RegistryText(job.data.data(), job.data.size()), "");

  const StoredValue& password = values.at("LockPassword");
  EXPECT_EQ(password.type, static_cast<DWORD>(REG_BINARY));
  std::string plain;
  ASSERT_TRUE(UnprotectPassword(password.data, plain));
  EXPECT_EQ(plain, DefaultLockPassword());
  EXPECT_EQ(std::string(DefaultLockPassword()).size(), 4u);
}

TEST_F(SettingsStore, AnExistingKeyIsLeftAlone) {
  const uint8_t zero = 0;
  SetRaw("PCLock", REG_BINARY, &zero, 1);
  CreateSettingsWithDefaults();
  const auto values = ReadAllValues();
  EXPECT_EQ(values.size(), 1u);
  EXPECT_EQ(values.at("PCLock").data, std::vector<uint8_t>{0});
}

TEST_F(SettingsStore, SelectedLanguageIsTakenOnlyAsADwordOffset) {
  const DWORD german = 4500;
  const DWORD notAnOffset = 4501;
  const struct {
    const char* what;
    DWORD type;
    const void* data;
    DWORD size;
    int32_t expected;
  } cases[] = {
      {"dword", REG_DWORD, &german, 4, 4500},
      {"text", REG_SZ, "4500", 5, 1000},
      {"binary of four bytes", REG_BINARY, &german, 4, 1000},
      {"dword that is no language", REG_DWORD, &notAnOffset, 4, 1000},
  };
  for (const auto& c : cases) {
    SetRaw("SelectedLanguage", c.type, c.data, c.size);
    CSettingsBlock s;
    s.systemLanguageOffset = 1000;
    s.SelectedLanguage = 3000;
    ReadLanguageSettings(s);
    EXPECT_EQ(s.SelectedLanguage, c.expected) << c.what;
  }
}

TEST_F(SettingsStore, LanguageReadWithoutKeyOrValues) {
  CSettingsBlock s;
  s.systemLanguageOffset = 5000;
  s.DoNotSelLang = 1;
  ReadLanguageSettings(s);  // no key: system language, flag kept
  EXPECT_EQ(s.SelectedLanguage, 5000);
  EXPECT_EQ(s.DoNotSelLang, 1);

  Key();
  ReadLanguageSettings(s);  // key without values: the flag reads as 0
  EXPECT_EQ(s.SelectedLanguage, 5000);
  EXPECT_EQ(s.DoNotSelLang, 0);
}

TEST_F(SettingsStore, LanguageWriteRoundTrips) {
  CSettingsBlock s;
  s.SelectedLanguage = 2500;
  s.DoNotSelLang = 1;
  WriteLanguageSettings(s);  // no key: nothing is written
  EXPECT_TRUE(ReadAllValues().empty());

  Key();
  WriteLanguageSettings(s);
  const auto values = ReadAllValues();
  EXPECT_EQ(values.at("SelectedLanguage").type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(values.at("DoNotSelLang").data, std::vector<uint8_t>{1});
  CSettingsBlock back;
  ReadLanguageSettings(back);
  EXPECT_EQ(back.SelectedLanguage, 2500);
  EXPECT_EQ(back.DoNotSelLang, 1);
}

TEST_F(SettingsStore, PanelReadTakesTextsByTheirReturnedLength) {
  CreateSettingsWithDefaults();
  // Not NUL-terminated in the caller's buffer: the registry keeps exactly six bytes.
  const char locked[] = {'L', 'o', 'c', 'k', 'e', 'd', 'X', 'Y'};
  SetRaw("LockText", REG_SZ, locked, 6);
  CSettingsBlock s;
  CRegKey key;
  ASSERT_TRUE(ReadPanelSettings(s, key));
  EXPECT_EQ(s.LockText, "Locked");
  EXPECT_EQ(s.AutorunJob, "");
  EXPECT_EQ(s.PromptEnable, 1);
  EXPECT_EQ(s.PCLock, 1);
  EXPECT_EQ(s.Autorun, 0);

  s.AutorunJob = "E:\\setup.exe";
  WriteAutorunJob(key.Get(), s);
  CSettingsBlock back;
  CRegKey again;
  ReadPanelSettings(back, again);
  EXPECT_EQ(back.AutorunJob, "E:\\setup.exe");
}

TEST_F(SettingsStore, FailedQueriesKeepTheField) {
  const DWORD four = 7;
  SetRaw("PromptEnable", REG_DWORD, &four, 4);  // longer than the one-byte query
  std::string tooLong(300, 'x');
  SetRaw("LockText", REG_SZ, tooLong.c_str(), 301);
  CSettingsBlock s;
  s.PromptEnable = 9;
  s.LockText = "before";
  s.AutorunJob = "before";
  CRegKey key;
  ASSERT_TRUE(ReadPanelSettings(s, key));
  EXPECT_EQ(s.PromptEnable, 9);
  EXPECT_EQ(s.LockText, "before");
  EXPECT_EQ(s.AutorunJob, "");  // absent reads as empty
}

TEST_F(SettingsStore, OptionsWithPCLockOffStoreLockTimeZero) {
  CreateSettingsWithDefaults();
  CSettingsBlock s;
  CRegKey key;
  ReadPanelSettings(s, key);
  s.LockTime = 3;
  s.PCLock = 0;
  s.SelectedLanguage = 4000;
  WriteOptionsSettings(key.Get(), s);
  EXPECT_EQ(s.LockTime, 0);
  const auto values = ReadAllValues();
  EXPECT_EQ(values.at("PCLock").data, std::vector<uint8_t>{0});
  EXPECT_EQ(values.at("LockTime").data, std::vector<uint8_t>{0});
  EXPECT_EQ(values.at("SelectedLanguage").type, static_cast<DWORD>(REG_DWORD));
}

LOGFONTA SomeFont() {
  LOGFONTA f{};
  f.lfHeight = -40;
  f.lfWeight = 400;
  f.lfItalic = 0;
  f.lfPitchAndFamily = 0x12;
  std::strcpy(f.lfFaceName, "Courier New");
  return f;
}

TEST_F(SettingsStore, LockSettingsStoreThePasswordProtected) {
  CreateSettingsWithDefaults();
  CSettingsBlock s;
  CRegKey key;
  ReadPanelSettings(s, key);
  EXPECT_EQ(s.LockPassword, DefaultLockPassword());
  s.LockPassword = "s3cret-pass";
  s.LockText = "Gone fishing";
  s.LockTime = 2;
  WriteLockSettings(key.Get(), s, SomeFont(), true);

  const auto values = ReadAllValues();
  const StoredValue& stored = values.at("LockPassword");
  EXPECT_EQ(stored.type, static_cast<DWORD>(REG_BINARY));
  const std::string bytes(stored.data.begin(), stored.data.end());
  EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
  EXPECT_EQ(values.at("Startup").data, std::vector<uint8_t>{1});
  EXPECT_EQ(values.at("FontName").data.size(), 32u);
  EXPECT_EQ(values.at("FontHeight").type, static_cast<DWORD>(REG_DWORD));

  CSettingsBlock back;
  CRegKey again;
  ReadPanelSettings(back, again);
  EXPECT_EQ(back.LockPassword, "s3cret-pass");
  EXPECT_EQ(back.LockText, "Gone fishing");
  EXPECT_EQ(back.LockTime, 2);
}

TEST_F(SettingsStore, UnusablePasswordsFallBackToTheDefaultNeverToEmpty) {
  const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};
  const struct {
    const char* what;
    DWORD type;
    const void* data;
    DWORD size;
    std::string expected;
  } cases[] = {
      {"older plain text", REG_SZ, "old-one", 7, "old-one"},
      {"protected form of another profile", REG_BINARY, garbage, sizeof garbage,
       DefaultLockPassword()},
      {"empty text", REG_SZ, "", 1, DefaultLockPassword()},
      {"dword", REG_DWORD, garbage, 4, DefaultLockPassword()},
  };
  for (const auto& c : cases) {
    SetRaw("LockPassword", c.type, c.data, c.size);
    CSettingsBlock s;
    CRegKey key;
    ReadPanelSettings(s, key);
    EXPECT_EQ(s.LockPassword, c.expected) << c.what;
  }
  RegDeleteValueA(Key(), "LockPassword");
  CSettingsBlock s;
  CRegKey key;
  ReadPanelSettings(s, key);
  EXPECT_EQ(s.LockPassword, DefaultLockPassword()) << "absent";
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vorlane");
  CSettingsBlock noKey;
  CRegKey none;
  EXPECT_FALSE(ReadPanelSettings(noKey, none));
  EXPECT_EQ(noKey.LockPassword, DefaultLockPassword()) << "no settings key";
}

TEST_F(SettingsStore, AnOlderPlainPasswordIsReplacedAtTheNextSave) {
  Key();
  SetRaw("LockPassword", REG_SZ, "old-one", 8);
  CSettingsBlock s;
  CRegKey key;
  ReadPanelSettings(s, key);
  WriteLockSettings(key.Get(), s, SomeFont(), false);
  EXPECT_EQ(ReadAllValues().at("LockPassword").type, static_cast<DWORD>(REG_BINARY));
  CSettingsBlock back;
  CRegKey again;
  ReadPanelSettings(back, again);
  EXPECT_EQ(back.LockPassword, "old-one");
}

TEST_F(SettingsStore, LockFontReadsStoredValuesOrTheDefaults) {
  CreateSettingsWithDefaults();
  LOGFONTA font;
  ReadLockFont(font, 96);  // nothing chosen yet
  EXPECT_EQ(font.lfHeight, -96);
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_EQ(font.lfItalic, 255);
  EXPECT_EQ(font.lfPitchAndFamily, 0x22);
  EXPECT_STREQ(font.lfFaceName, "Arial");
  EXPECT_EQ(font.lfOutPrecision, 3);
  EXPECT_EQ(font.lfClipPrecision, 2);
  EXPECT_EQ(font.lfQuality, 1);

  CSettingsBlock s;
  CRegKey key;
  ReadPanelSettings(s, key);
  WriteLockSettings(key.Get(), s, SomeFont(), false);
  ReadLockFont(font, 96);
  EXPECT_EQ(font.lfHeight, -40);
  EXPECT_EQ(font.lfWeight, 400);
  EXPECT_EQ(font.lfItalic, 0);
  EXPECT_EQ(font.lfPitchAndFamily, 0x12);
  EXPECT_STREQ(font.lfFaceName, "Courier New");
  EXPECT_EQ(font.lfQuality, 1);

  char empty[32] = {};
  SetRaw("FontName", REG_SZ, empty, sizeof empty);  // the four other values stay
  ReadLockFont(font, 120);
  EXPECT_EQ(font.lfHeight, -120);
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_EQ(font.lfItalic, 255);
  EXPECT_EQ(font.lfPitchAndFamily, 0x22);
  EXPECT_STREQ(font.lfFaceName, "Arial");
}

TEST_F(SettingsStore, LockSNIsTwentyFiveBytesOfText) {
  Key();
  // The drive's serial is 25 bytes and its readers compare all 25.
  const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  const struct {
    std::string serial;
    std::string stored;
  } cases[] = {{"AA0123456789", "AA0123456789"}, {full, full}, {full + "Z", full}};
  for (const auto& c : cases) {
    WriteLockSN(c.serial);
    const StoredValue v = ReadAllValues().at("LockSN");
    EXPECT_EQ(v.type, static_cast<DWORD>(REG_SZ));
    // 25 bytes; the registry may add a terminator after a full serial.
    ASSERT_GE(v.data.size(), 25u);
    EXPECT_LE(v.data.size(), 26u);
    EXPECT_EQ(RegistryText(v.data.data(), 25), c.stored);
  }
}

}  // namespace
