#include "ui/LoadText.h"

#include <windows.h>

#include "base/Language.h"
#include "device/USBDisk.h"

namespace {

// Resource language of each table, in offset order.
constexpr LANGID kTableLanguages[kLanguageCount] = {
    MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
    MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL),
    MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT),
    MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN),
    MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED),
    MAKELANGID(LANG_SPANISH, SUBLANG_SPANISH_MODERN),
    MAKELANGID(LANG_PORTUGUESE, SUBLANG_PORTUGUESE),
    MAKELANGID(LANG_ITALIAN, SUBLANG_ITALIAN),
    MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH),
    MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN),
    MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT),
};

// Looks string `id` up in its block: under `language` first, then under
// whatever language the block was stored with. Empty entries count as absent.
bool FindString(unsigned id, LANGID language, std::wstring& text) {
  HMODULE module = GetModuleHandleA(nullptr);
  const LPCSTR block = MAKEINTRESOURCEA((id >> 4) + 1);
  HRSRC found = FindResourceExA(module, MAKEINTRESOURCEA(6) /* RT_STRING */, block, language);
  if (!found) found = FindResourceA(module, block, MAKEINTRESOURCEA(6));
  if (!found) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* p = static_cast<const WCHAR*>(LockResource(loaded));
  if (!p) return false;
  const WCHAR* end = p + SizeofResource(module, found) / sizeof(WCHAR);
  for (unsigned i = 0; i < (id & 15); ++i) {
    if (p >= end) return false;
    p += 1 + *p;
  }
  if (p >= end || *p == 0 || p + 1 + *p > end) return false;
  text.assign(p + 1, *p);
  return true;
}

UINT TextCodePage() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  GetVersionExA(&version);
#pragma GCC diagnostic pop
  if (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5)
    return CP_THREAD_ACP;
  char number[8] = {};
  if (GetLocaleInfoA(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, number, sizeof number) > 0)
    return static_cast<UINT>(strtoul(number, nullptr, 10));
  return CP_ACP;
}

bool ToAnsi(const std::wstring& wide, std::string& text) {
  const UINT cp = TextCodePage();
  const int n = WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return false;
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(cp, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                      nullptr);
  text = out;
  return true;
}

}  // namespace

bool LoadTextAt(int offset, int number, std::string& text) {
  if (number < 0) return false;
  const int index = LanguageIndexForOffset(offset);
  std::wstring wide;
  if (!FindString(static_cast<unsigned>(kTextResourceBase + offset + number),
                  kTableLanguages[index], wide))
    return false;
  return ToAnsi(wide, text);
}

bool LoadProgramString(unsigned id, std::string& text) {
  std::wstring wide;
  if (!FindString(id, kTableLanguages[0], wide)) return false;
  return ToAnsi(wide, text);
}

bool LoadText(int number, std::string& text) {
  return LoadTextAt(theDisk.SelectedLanguage, number, text);
}

std::string LoadText(int number) {
  std::string text;
  LoadText(number, text);
  return text;
}
