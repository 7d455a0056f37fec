// tesselctl --drive emu:DIR dosboot --fat16|--fat32 DOSDIR
// tesselctl autorun-inf FILE [--letter X]
//
// The DOS boot disk and the autorun.inf reading of the program, on the
// command line: dosboot runs the same layout and copy as the DOS Boot dialog
// (the system files go into the new volume through our FAT writer, where
// Windows would copy them through the drive's letter); autorun-inf prints
// the command the program would start for a drive's autorun.inf.
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/Clock.h"
#include "boottools/AutorunJob.h"
#include "boottools/DosBootLayout.h"
#include "boottools/FatFileWriter.h"
#include "cli/Commands.h"
#include "device/USBDisk.h"

namespace {

namespace fs = std::filesystem;

// The dialog's seams on Linux: files from the host, the volume read through
// the drive object, no Explorer and no cursor.
class CCliDosBootHost : public dosboot::IDosBootHost {
 public:
  explicit CCliDosBootHost(CUSBDisk& d) : d_(d) {}
  bool ReadVolumeInfo(char, std::string* label, uint32_t* serial) override {
    return dosboot::ReadVolumeIdentity(d_, label, serial);
  }
  bool CopyFileTo(const std::string& from, const std::string& to) override {
    std::vector<uint8_t> data;
    if (to.size() < 4 || !ReadHostFile(from, &data)) return false;
    // Locked, as Windows writes a volume: what the letter holds is on the
    // medium first, and the letter shows the new file after the unlock.
    if (!d_.FindDrive()) return false;
    const bool ok =
        d_.LockVolume() && dosboot::WriteRootFile(d_, to.substr(3), data, LocalFatTime());
    d_.UnlockVolume();
    d_.CloseDevice();
    if (ok) std::printf("copied %s\n", to.c_str());
    return ok;
  }
  uint32_t LocalFatTime() override {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return dosboot::FatTimestamp(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                                 t.tm_sec);
  }
  void CloseDriveExplorerWindows() override {}
  void WaitCursor(bool) override {}
  void ShowPlainMessage(const char* text) override {
    std::fprintf(stderr, "tesselctl: %s\n", text);
  }

 private:
  // The source as the program names it ("DIR\IO.sys"), on a case-sensitive
  // file system: backslashes as separators, the file name in any case.
  static bool ReadHostFile(std::string path, std::vector<uint8_t>* data) {
    for (char& c : path) c = c == '\\' ? '/' : c;
    const fs::path p(path);
    std::error_code ec;
    fs::path found;
    if (fs::is_regular_file(p, ec)) {
      found = p;
    } else {
      const fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
      for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (Upper(e.path().filename().string()) == Upper(p.filename().string()) &&
            e.is_regular_file(ec))
          found = e.path();
      }
    }
    if (found.empty()) return false;
    std::ifstream in(found, std::ios::binary);
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return static_cast<bool>(in) || in.eof();
  }
  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  CUSBDisk& d_;
};

int Usage(const char* usage, const char* why) {
  if (why) std::fprintf(stderr, "tesselctl: %s\n", why);
  std::fputs(usage, stderr);
  return 2;
}

const char kDosBootUsage[] = "usage: tesselctl --drive emu:DIR dosboot --fat16|--fat32 DOSDIR\n";
const char kAutorunUsage[] = "usage: tesselctl autorun-inf FILE [--letter X]\n";

}  // namespace

int RunDosBootCommand(CUSBDisk& d, const Args& args) {
  if (args.size() != 2 || (args[0] != "--fat16" && args[0] != "--fat32"))
    return Usage(kDosBootUsage, "dosboot takes --fat16 or --fat32 and the DOS folder");
  if (!fs::is_directory(args[1])) return Usage(kDosBootUsage, "DOSDIR is not a folder");
  d.CloseDevice();  // the writer finds the drive itself
  // The waits give Windows time to re-mount the volume; an emulated drive
  // has nothing to wait for.
  CVirtualClock noWaits;
  CScopedClock clockScope(noWaits);
  CCliDosBootHost host(d);
  dosboot::CDosBootWriter writer(d, host);
  switch (writer.Run(args[0] == "--fat16", args[1])) {
    case dosboot::Result::kDone:
      std::printf("DOS Boot OK\n");
      return 0;
    case dosboot::Result::kNoDevice:
      std::fprintf(stderr, "No Device Exist\n");
      return 1;
    case dosboot::Result::kFailed:
      break;
  }
  std::fprintf(stderr, "DOS Boot Fail\n");
  return 1;
}

int RunAutorunInfCommand(const Args& args) {
  std::string file;
  char letter = 'E';
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--letter" && i + 1 < args.size()) {
      const std::string& l = args[++i];
      if (l.size() != 1 || !std::isalpha(static_cast<unsigned char>(l[0])))
        return Usage(kAutorunUsage, "--letter takes one drive letter");
      letter = static_cast<char>(std::toupper(static_cast<unsigned char>(l[0])));
    } else if (file.empty() && args[i].rfind("--", 0) != 0) {
      file = args[i];
    } else {
      return Usage(kAutorunUsage, nullptr);
    }
  }
  if (file.empty()) return Usage(kAutorunUsage, "autorun-inf needs a file");
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tesselctl: cannot open %s\n", file.c_str());
    return 1;
  }
  std::vector<uint8_t> data(autorun::kAutorunInfReadSize);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<size_t>(in.gcount()));
  std::string command;
  if (!autorun::CommandFromAutorunInf(data.data(), data.size(), letter, &command)) {
    std::fprintf(stderr, "tesselctl: %s names no command to start\n", file.c_str());
    return 1;
  }
  std::printf("%s\n", command.c_str());
  return 0;
}
