// The string tables as the program sees them: compiled into this executable by
// the resource compiler and read back through the resource functions. Every
// string must come out as the script says (so the UTF-8 scripts were decoded
// as UTF-8), under the table's resource language, nothing more, and fit the
// ANSI code page the program converts it to.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "res/strings/RcStringTable.h"
#include "res/strings/StringTableList.h"

namespace {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      out.data(), n);
  return out;
}

// String `id` of resource language `langId`, read from its block of sixteen;
// false when the block is absent in that language.
bool FindString(unsigned id, unsigned langId, std::wstring& text) {
  HRSRC res = FindResourceExW(nullptr, reinterpret_cast<LPCWSTR>(RT_STRING),
                              MAKEINTRESOURCEW(id / 16 + 1), static_cast<WORD>(langId));
  if (!res) return false;
  const auto* p = static_cast<const WCHAR*>(LockResource(LoadResource(nullptr, res)));
  if (!p) return false;
  for (unsigned k = 0; k < id % 16; ++k) p += 1 + *p;
  text.assign(p + 1, *p);
  return true;
}

// Every non-empty string compiled into this executable, by language.
std::map<unsigned, std::set<unsigned>> CompiledStrings() {
  std::map<unsigned, std::set<unsigned>> all;
  EnumResourceNamesW(
      nullptr, reinterpret_cast<LPCWSTR>(RT_STRING),
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) -> BOOL {
        EnumResourceLanguagesW(
            nullptr, reinterpret_cast<LPCWSTR>(RT_STRING), name,
            [](HMODULE, LPCWSTR, LPCWSTR blockName, WORD lang, LONG_PTR param2) -> BOOL {
              auto& out = *reinterpret_cast<std::map<unsigned, std::set<unsigned>>*>(param2);
              const unsigned first =
                  (static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(blockName)) - 1) * 16;
              for (unsigned k = 0; k < 16; ++k) {
                std::wstring text;
                if (FindString(first + k, lang, text) && !text.empty()) out[lang].insert(first + k);
              }
              return TRUE;
            },
            param);
        return TRUE;
      },
      reinterpret_cast<LONG_PTR>(&all));
  return all;
}

RcStringFile Load(const StringTableInfo& info) {
  RcStringFile file;
  std::string error;
  EXPECT_TRUE(LoadRcStringFile(std::string(TESSEL_STRINGS_DIR) + "/" + info.file, file, error))
      << error;
  return file;
}

// Restores the thread locale a test changed.
class CScopedThreadLocale {
 public:
  explicit CScopedThreadLocale(LCID lcid) : saved_(GetThreadLocale()) { SetThreadLocale(lcid); }
  ~CScopedThreadLocale() { SetThreadLocale(saved_); }
  CScopedThreadLocale(const CScopedThreadLocale&) = delete;
  CScopedThreadLocale& operator=(const CScopedThreadLocale&) = delete;

 private:
  LCID saved_;
};

}  // namespace

TEST(StringResources, EveryStringLoadsUnderItsLanguageAsWritten) {
  for (const auto& info : kStringTables) {
    for (const auto& table : Load(info).tables) {
      for (const auto& s : table.strings) {
        SCOPED_TRACE(std::string(info.file) + " string " + std::to_string(s.id));
        std::wstring text;
        ASSERT_TRUE(FindString(s.id, info.langId, text));
        EXPECT_EQ(text, Widen(s.text));
      }
    }
  }
}

TEST(StringResources, NothingIsCompiledBeyondTheScripts) {
  std::map<unsigned, std::set<unsigned>> expected;
  for (const auto& info : kStringTables) {
    for (const auto& table : Load(info).tables) {
      for (const auto& s : table.strings) expected[info.langId].insert(s.id);
    }
  }
  EXPECT_EQ(CompiledStrings(), expected);
}

// Spelled out here, independently of the scripts: a line break, a trailing
// blank and characters of every script the tables use.
TEST(StringResources, TextsComeOutAsTheirUtf16) {
  const struct {
    unsigned id;
    unsigned langId;
    const wchar_t* text;
  } cases[] = {
      {2235, 0x0409,
       L"All of the data in the Private Zone has been erased.\nPlease continue setting the new "
       L"password."},
      {2306, 0x0409, L"File Name : "},
      {2502, 0x0404, L"結束"},
      {2814, 0x0404, L"私密區"},
      {3314, 0x0411, L"プライベートゾーン"},
      {3733, 0x0412,
       L"암호가 틀렸습니다!!!\n새 암호를 설정하시겠습니까? (개인 영역의 모든 데이터가 "
       L"지워집니다.)"},
      {4314, 0x0804, L"私密区"},
      {4658, 0x0C0A, L"Nueva contraseña"},
      {5008, 0x0816, L"Execução automática"},
      {5747, 0x0410,
       L"È stata immessa una password errata 5 volte. Dopo un altro tentativo errato, la "
       L"zona privata verrà cancellata e la password verrà rimossa."},
      {6153, 0x040C, L"Éjecter"},
      {6657, 0x0407, L"Größe des privaten Bereichs ändern"},
      {6815, 0x0407, L"Öffentlicher Bereich"},
      {7150, 0x0419, L"ОК"},
      {7316, 0x0419, L"Общий объем"},
  };
  for (const auto& c : cases) {
    std::wstring text;
    ASSERT_TRUE(FindString(c.id, c.langId, text)) << c.id;
    EXPECT_EQ(text, c.text) << c.id;
  }
}

TEST(StringResources, EveryTextFitsTheCodePageOfItsLanguage) {
  for (const auto& info : kStringTables) {
    for (const auto& table : Load(info).tables) {
      for (const auto& s : table.strings) {
        SCOPED_TRACE(std::string(info.file) + " string " + std::to_string(s.id) + ": " + s.text);
        const std::wstring wide = Widen(s.text);
        char ansi[2048];
        BOOL usedDefault = FALSE;
        const int n = WideCharToMultiByte(info.codePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                                          static_cast<int>(wide.size()), ansi, sizeof ansi, nullptr,
                                          &usedDefault);
        ASSERT_GT(n, 0);
        EXPECT_FALSE(usedDefault);
        wchar_t back[2048];
        const int m = MultiByteToWideChar(info.codePage, 0, ansi, n, back, 2048);
        EXPECT_EQ(std::wstring(back, static_cast<size_t>(m)), wide);
      }
    }
  }
}

// LoadString picks the table of the thread's locale; the program's own
// strings exist in English only and must be found whatever the locale.
TEST(StringResources, LoadStringFindsTheTableOfTheThreadLocale) {
  for (const auto& info : kStringTables) {
    SCOPED_TRACE(info.file);
    CScopedThreadLocale locale(MAKELCID(info.langId, SORT_DEFAULT));
    for (const auto& table : Load(info).tables) {
      for (const auto& s : table.strings) {
        wchar_t buf[1024];
        const int n = LoadStringW(GetModuleHandleW(nullptr), s.id, buf, 1024);
        EXPECT_EQ(std::wstring(buf, static_cast<size_t>(n)), Widen(s.text)) << s.id;
      }
    }
    wchar_t buf[64];
    const int n = LoadStringW(GetModuleHandleW(nullptr), 200, buf, 64);
    EXPECT_EQ(std::wstring(buf, static_cast<size_t>(n)), L"Tessel.exe");
  }
}
