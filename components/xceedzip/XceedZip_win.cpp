// XceedZip.dll: the program's zip component, written over the portable
// container code. It keeps its instances in a table of small handles and
// exports its entries through "g_xzFunctions" (filetools/ZipComponent.h).
// Paths, passwords and texts cross as narrow strings of the system code
// page; inside the archive names and the comment are UTF-8, the password
// bytes of AES members UTF-8 as other tools expect.
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filetools/ZipComponent.h"
#include "filetools/ZipContainer.h"

namespace fs = std::filesystem;
namespace zc = zipcomponent;

namespace {

std::wstring Wide(const std::string& text, UINT codePage = CP_ACP) {
  if (text.empty()) return {};
  int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
  return w;
}

std::string Narrow(const std::wstring& text, UINT codePage = CP_ACP) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

std::string AnsiToUtf8(const std::string& s) {
  return Narrow(Wide(s), CP_UTF8);
}

// A comment that is UTF-8 is shown in the code page; other bytes as they are.
std::string Utf8ToAnsi(const std::string& s) {
  if (s.empty()) return s;
  if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                           nullptr, 0))
    return s;
  return Narrow(Wide(s, CP_UTF8));
}

std::string Utf8(const fs::path& p) {
  std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

struct Instance {
  zc::EventCallback callback = nullptr;
  std::string archive, source, password, extractFolder;
  int32_t keepFolders = 0;
  int32_t removeSource = 0;
};

std::map<zc::Handle, std::unique_ptr<Instance>>& Instances() {
  static std::map<zc::Handle, std::unique_ptr<Instance>> instances;
  return instances;
}

Instance* Find(zc::Handle h) {
  auto it = Instances().find(h);
  return it == Instances().end() ? nullptr : it->second.get();
}

uint32_t ErrorOf(zipfile::ZipStatus status) {
  using S = zipfile::ZipStatus;
  switch (status) {
    case S::Ok:
      return 0;
    case S::IoError:
      return zc::kErrRead;
    case S::NotZip:
    case S::Corrupt:
      return zc::kErrFormat;
    case S::Refused:
    case S::Exists:
      return zc::kErrRefused;
    case S::WrongPassword:
      return zc::kErrPassword;
    case S::Abandoned:
      return zc::kErrCancelled;
    case S::NoSpace:
      return zc::kErrSpace;
    case S::Unsupported:
    case S::TooLarge:
      break;
  }
  return zc::kErrUnsupported;
}

std::string Fire(Instance& in, int32_t event, std::vector<uint8_t>& record) {
  std::memcpy(record.data(), &event, 4);
  const uint32_t room = static_cast<uint32_t>(record.size() - zc::kRecordText);
  std::memcpy(record.data() + 4, &room, 4);
  if (in.callback) in.callback(event, record.data());
  record.back() = 0;
  return reinterpret_cast<const char*>(record.data() + zc::kRecordText);
}

uint32_t Create() {
  static zc::Handle next = 0;
  zc::Handle h = ++next;
  Instances()[h] = std::make_unique<Instance>();
  return h;
}

uint32_t Free(zc::Handle h) {
  return Instances().erase(h) ? 0u : uint32_t{zc::kErrNoInstance};
}

template <typename Fn>
uint32_t With(zc::Handle h, Fn fn) {
  Instance* in = Find(h);
  return in ? static_cast<uint32_t>(fn(*in)) : uint32_t{zc::kErrNoInstance};
}

uint32_t SetCallback(zc::Handle h, zc::EventCallback cb) {
  return With(h, [&](Instance& in) { return in.callback = cb, 0u; });
}
uint32_t SetPassword(zc::Handle h, const char* s) {
  return With(h, [&](Instance& in) { return in.password = s ? s : "", 0u; });
}
uint32_t SetSourceFile(zc::Handle h, const char* s) {
  return With(h, [&](Instance& in) { return in.source = s ? s : "", 0u; });
}
uint32_t SetKeepFolders(zc::Handle h, int32_t v) {
  return With(h, [&](Instance& in) { return in.keepFolders = v, 0u; });
}
uint32_t ClearSourceFiles(zc::Handle h) {
  return With(h, [&](Instance& in) { return in.source.clear(), 0u; });
}
uint32_t SetExtractFolder(zc::Handle h, const char* s) {
  return With(h, [&](Instance& in) { return in.extractFolder = s ? s : "", 0u; });
}
uint32_t SetArchive(zc::Handle h, const char* s) {
  return With(h, [&](Instance& in) { return in.archive = s ? s : "", 0u; });
}
uint32_t SetRemoveSource(zc::Handle h, int32_t v) {
  return With(h, [&](Instance& in) { return in.removeSource = v, 0u; });
}

uint32_t Make(zc::Handle h) {
  return With(h, [](Instance& in) -> uint32_t {
    if (in.archive.empty() || in.source.empty() || in.keepFolders) return zc::kErrArguments;
    std::vector<uint8_t> record(zc::kCommentRecordSize, 0);
    const std::string hint = Fire(in, zc::kEventComment, record);
    const fs::path source(Wide(in.source));
    zipfile::WriteRequest request{source, fs::path(Wide(in.archive)), Utf8(source.filename()),
                                  AnsiToUtf8(in.password), AnsiToUtf8(hint)};
    zipfile::ZipResult r = zipfile::WriteContainer(request);
    if (!r) return ErrorOf(r.status);
    if (in.removeSource) DeleteFileW(source.c_str());
    return 0;
  });
}

bool NameFits(const std::string& archive, const std::string& member) {
  const fs::path a(Wide(archive));
  std::wstring expected = a.filename().wstring();
  const size_t dot = expected.rfind(L'.');
  if (dot == std::wstring::npos || dot == 0) return false;
  expected.resize(dot);
  const std::wstring m = Wide(member, CP_UTF8);
  return CompareStringOrdinal(expected.c_str(), -1, m.c_str(), -1, TRUE) == CSTR_EQUAL;
}

zipfile::ExtractOptions ExtractOptions() {
  zipfile::ExtractOptions options;
  options.replace = true;  // the caller moved an existing file aside, or asked to replace it
  options.legacyName = [](const std::string& raw) { return AnsiToUtf8(raw); };
  return options;
}

uint32_t Query(zc::Handle h, int32_t* files, int32_t* nameFits, int32_t* sizeLow, int32_t* sizeHigh,
               int32_t* encrypted) {
  return With(h, [&](Instance& in) -> uint32_t {
    zipfile::ZipReader reader;
    zipfile::ZipResult r = reader.Open(fs::path(Wide(in.archive)));
    if (!r) return ErrorOf(r.status);
    const uint64_t size = reader.Member().size;
    if (files) *files = static_cast<int32_t>(reader.MemberCount());
    if (nameFits) *nameFits = NameFits(in.archive, reader.MemberFileName(ExtractOptions()));
    if (sizeLow) *sizeLow = static_cast<int32_t>(size & 0xFFFFFFFF);
    if (sizeHigh) *sizeHigh = static_cast<int32_t>(size >> 32);
    if (encrypted) *encrypted = reader.Member().Encrypted();
    return 0;
  });
}

uint32_t Extract(zc::Handle h) {
  return With(h, [](Instance& in) -> uint32_t {
    zipfile::ZipReader reader;
    zipfile::ZipResult r = reader.Open(fs::path(Wide(in.archive)));
    if (!r) return ErrorOf(r.status);
    std::vector<uint8_t> comment(zc::kCommentRecordSize, 0);
    const std::string text = Utf8ToAnsi(reader.Comment());
    std::memcpy(comment.data() + zc::kRecordText, text.data(),
                std::min(text.size(), zc::kCommentBufferSize - 1));
    Fire(in, zc::kEventComment, comment);
    std::string password = AnsiToUtf8(in.password);
    zipfile::PasswordPrompt prompt = [&in](const std::string& member, std::string& next) {
      std::vector<uint8_t> record(zc::kPasswordRecordSize, 0);
      const std::string name = Narrow(Wide(member, CP_UTF8));
      std::memcpy(record.data() + zc::kRecordText, name.data(),
                  std::min(name.size(), zc::kNameBufferSize - 1));
      Fire(in, zc::kEventPassword, record);
      int32_t retry = 0;
      std::memcpy(&retry, record.data() + zc::kRecordRetry, 4);
      if (retry != 1) return false;
      record[zc::kRecordPassword + zc::kPasswordBufferSize - 1] = 0;
      next = AnsiToUtf8(reinterpret_cast<const char*>(record.data() + zc::kRecordPassword));
      return true;
    };
    const fs::path folder(Wide(in.extractFolder.empty() ? std::string(".\\") : in.extractFolder));
    r = reader.Extract(folder, password, prompt, ExtractOptions());
    return ErrorOf(r.status);
  });
}

uint32_t NotThere() {
  return zc::kErrUnsupported;
}

}  // namespace

// The table the program binds: entries it does not use answer "not done".
extern "C" __declspec(dllexport) void* g_xzFunctions[zc::kTableSize];
void* g_xzFunctions[zc::kTableSize];

namespace {
const bool kTableFilled = [] {
  for (void*& entry : g_xzFunctions) entry = reinterpret_cast<void*>(&NotThere);
  auto set = [](size_t n, auto fn) { g_xzFunctions[n] = reinterpret_cast<void*>(fn); };
  set(zc::kCreate, &Create);
  set(zc::kFree, &Free);
  set(zc::kSetCallback, &SetCallback);
  set(zc::kSetPassword, &SetPassword);
  set(zc::kSetSourceFile, &SetSourceFile);
  set(zc::kSetKeepFolders, &SetKeepFolders);
  set(zc::kClearSourceFiles, &ClearSourceFiles);
  set(zc::kSetExtractFolder, &SetExtractFolder);
  set(zc::kSetArchive, &SetArchive);
  set(zc::kQuery, &Query);
  set(zc::kExtract, &Extract);
  set(zc::kMake, &Make);
  set(zc::kSetRemoveSource, &SetRemoveSource);
  return true;
}();
}  // namespace
