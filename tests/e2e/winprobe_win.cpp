// winprobe.exe: the end-to-end driver's eyes inside Wine. It reads what a
// user could see of the desktop (windows, their controls, the notification
// area) and does the few file and volume calls a test asks of "a Windows
// program", then prints the answer as JSON on stdout. It never sends input:
// input goes through the X server, as a user's does.
//
//   winprobe windows                 top-level windows
//   winprobe children HWND           every descendant window of HWND
//   winprobe tray                    the notification area and its icons' tooltips
//   winprobe volume ROOT             GetDiskFreeSpaceExA and GetVolumeInformationA
//   winprobe write PATH HEXBYTES     create PATH with the bytes
//   winprobe read PATH               the bytes of PATH (hex)
//   winprobe copy SRC DST            CopyFileA
//   winprobe list DIR                FindFirstFile over DIR\*: names, sizes, attributes
//
// Exit code 0 with the answer; 1 with {"error": code} when a call fails
// (code: GetLastError()); 2 for bad usage.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string TextOf(HWND w) {
  // WM_GETTEXT is marshalled across processes; GetWindowText is not for
  // controls of other processes.
  wchar_t buf[1024] = {};
  DWORD_PTR got = 0;
  SendMessageTimeoutW(w, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000,
                      &got);
  buf[1023] = 0;
  return Utf8(buf);
}

std::string ClassOf(HWND w) {
  wchar_t buf[256] = {};
  GetClassNameW(w, buf, 256);
  return Utf8(buf);
}

std::string Describe(HWND w, bool child) {
  RECT r{};
  GetWindowRect(w, &r);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  const LONG exStyle = GetWindowLongW(w, GWL_EXSTYLE);
  const std::string cls = ClassOf(w);
  char head[512];
  std::snprintf(head, sizeof head,
                "{\"hwnd\": %llu, \"pid\": %lu, \"rect\": [%ld, %ld, %ld, %ld], "
                "\"visible\": %s, \"enabled\": %s, \"topmost\": %s, \"style\": %ld, "
                "\"exstyle\": %ld, ",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(w)),
                static_cast<unsigned long>(pid), r.left, r.top, r.right, r.bottom,
                IsWindowVisible(w) ? "true" : "false", IsWindowEnabled(w) ? "true" : "false",
                (exStyle & WS_EX_TOPMOST) ? "true" : "false", style, exStyle);
  std::string s = head;
  s += "\"class\": " + Json(cls) + ", \"text\": " + Json(TextOf(w));
  if (child) {
    s += ", \"id\": " + std::to_string(GetDlgCtrlID(w));
    s += ", \"parent\": " + std::to_string(reinterpret_cast<uintptr_t>(GetParent(w)));
    if (cls == "Button") {
      DWORD_PTR check = 0;
      SendMessageTimeoutW(w, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &check);
      s += ", \"checked\": " + std::to_string(check);
    }
  } else {
    s += ", \"owner\": " + std::to_string(reinterpret_cast<uintptr_t>(GetWindow(w, GW_OWNER)));
  }
  return s + "}";
}

BOOL CALLBACK Collect(HWND w, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
  return TRUE;
}

void PrintList(const std::vector<HWND>& windows, bool child) {
  std::printf("[");
  for (size_t i = 0; i < windows.size(); ++i)
    std::printf("%s\n %s", i ? "," : "", Describe(windows[i], child).c_str());
  std::printf("\n]\n");
}

int Failed() {
  std::printf("{\"error\": %lu}\n", GetLastError());
  return 1;
}

HWND ParseHandle(const char* text) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(text, nullptr, 0)));
}

int Volume(const char* root) {
  ULARGE_INTEGER avail{}, total{}, freeBytes{};
  if (!GetDiskFreeSpaceExA(root, &avail, &total, &freeBytes)) return Failed();
  char label[MAX_PATH + 1] = {}, fsName[MAX_PATH + 1] = {};
  DWORD serial = 0, maxLen = 0, flags = 0;
  BOOL info = GetVolumeInformationA(root, label, sizeof label, &serial, &maxLen, &flags, fsName,
                                    sizeof fsName);
  std::printf("{\"total\": %llu, \"free\": %llu, \"available\": %llu, \"type\": %u",
              static_cast<unsigned long long>(total.QuadPart),
              static_cast<unsigned long long>(freeBytes.QuadPart),
              static_cast<unsigned long long>(avail.QuadPart), GetDriveTypeA(root));
  if (info)
    std::printf(", \"label\": %s, \"serial\": %lu, \"filesystem\": %s", Json(label).c_str(),
                static_cast<unsigned long>(serial), Json(fsName).c_str());
  std::printf("}\n");
  return 0;
}

int Write(const char* path, const char* hex) {
  std::string bytes;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
    char pair[3] = {hex[i], hex[i + 1], 0};
    bytes += static_cast<char>(std::strtoul(pair, nullptr, 16));
  }
  HANDLE f =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return Failed();
  DWORD done = 0;
  BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  CloseHandle(f);
  if (!ok || done != bytes.size()) return Failed();
  std::printf("{\"written\": %lu}\n", static_cast<unsigned long>(done));
  return 0;
}

int Read(const char* path) {
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return Failed();
  std::string hex;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) {
    for (DWORD i = 0; i < got; ++i) {
      char two[3];
      std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(buf[i]));
      hex += two;
    }
  }
  CloseHandle(f);
  std::printf("{\"hex\": \"%s\"}\n", hex.c_str());
  return 0;
}

int List(const char* dir) {
  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFileA((std::string(dir) + "\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return Failed();
  std::printf("[");
  bool first = true;
  do {
    if (!std::strcmp(d.cFileName, ".") || !std::strcmp(d.cFileName, "..")) continue;
    const unsigned long long size =
        (static_cast<unsigned long long>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    std::printf("%s\n {\"name\": %s, \"size\": %llu, \"attributes\": %lu}", first ? "" : ",",
                Json(d.cFileName).c_str(), size, static_cast<unsigned long>(d.dwFileAttributes));
    first = false;
  } while (FindNextFileA(h, &d));
  FindClose(h);
  std::printf("\n]\n");
  return 0;
}

// The notification area: Wine's explorer draws the icons into the tray
// window itself, right-aligned, and keeps one tooltip window per icon, owned
// by the tray window, which shows the icon's tip while the mouse rests on it.
int Tray() {
  HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
  if (!tray) {
    std::printf("{\"tray\": null, \"tooltips\": []}\n");
    return 0;
  }
  std::vector<HWND> all, tips;
  EnumWindows(&Collect, reinterpret_cast<LPARAM>(&all));
  for (HWND w : all)
    if (GetWindow(w, GW_OWNER) == tray && ClassOf(w) == "tooltips_class32") tips.push_back(w);
  std::printf("{\"tray\": %s, \"tooltips\": ", Describe(tray, false).c_str());
  PrintList(tips, false);
  std::printf("}\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: winprobe windows|children HWND|tray|volume ROOT|write PATH HEX|"
                 "read PATH|copy SRC DST|list DIR\n");
    return 2;
  }
  const std::string cmd = argv[1];
  if (cmd == "windows") {
    std::vector<HWND> all;
    EnumWindows(&Collect, reinterpret_cast<LPARAM>(&all));
    PrintList(all, false);
    return 0;
  }
  if (cmd == "children" && argc == 3) {
    std::vector<HWND> kids;
    EnumChildWindows(ParseHandle(argv[2]), &Collect, reinterpret_cast<LPARAM>(&kids));
    PrintList(kids, true);
    return 0;
  }
  if (cmd == "tray") return Tray();
  if (cmd == "volume" && argc == 3) return Volume(argv[2]);
  if (cmd == "write" && argc == 4) return Write(argv[2], argv[3]);
  if (cmd == "read" && argc == 3) return Read(argv[2]);
  if (cmd == "copy" && argc == 4) return CopyFileA(argv[2], argv[3], FALSE) ? 0 : Failed();
  if (cmd == "list" && argc == 3) return List(argv[2]);
  std::fprintf(stderr, "winprobe: bad usage\n");
  return 2;
}
