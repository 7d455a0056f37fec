// tesselctl --drive emu:DIR [--lun N] zone status|login|logout|password|hint|erase|resize|partition
//
// The private-zone flows of the program, run from the terminal: the same
// code as the dialogs, with the terminal as the flow UI. Passwords are read
// from the terminal without echo, or line by line from standard input with
// --password-stdin; never from the command line, which other users can read.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>

#include "base/Bytes.h"
#include "cli/CliArgs.h"
#include "cli/Commands.h"
#include "device/ConfigSector.h"
#include "res/strings/RcStringTable.h"
#include "zone/PrivateZone.h"
#include "zone/ZoneSizes.h"

extern const char kEnglishStringTable[];  // res/strings/en.rc, embedded by the build

namespace {

const char kZoneUsage[] =
    "usage: tesselctl --drive emu:DIR [--lun 0|1] zone COMMAND [--password-stdin] [--yes]\n"
    "  status                       zones, login state, hint, wrong-password count\n"
    "  login | logout               switch the private zone in or out\n"
    "  password [--hint TEXT]       new password (asks the old one, the new one twice)\n"
    "  hint                         show the hint as the login dialog does\n"
    "  erase                        erase the private zone (asks its password); the\n"
    "                               password is empty afterwards\n"
    "  resize (--private SIZE | --public SIZE)   move the border (asks the password)\n"
    "  partition --unit0 SIZE       split the drive into units (SIZE 0: one unit)\n"
    "SIZE takes K, M or G; the dialogs' rule of whole MiB applies.\n";

int Usage(const std::string& why) {
  if (!why.empty()) std::fprintf(stderr, "tesselctl: %s\n", why.c_str());
  std::fputs(kZoneUsage, stderr);
  return 2;
}

// English texts of the program, by text number.
class CEnglishTexts {
 public:
  CEnglishTexts() {
    RcStringFile file;
    std::string error;
    if (!ParseRcStringFile(kEnglishStringTable, file, error)) return;
    for (const RcStringTable& t : file.tables)
      for (const RcString& s : t.strings) texts_[s.id] = s.text;
  }
  std::string Text(int number) const {
    auto it = texts_.find(2000u + static_cast<unsigned>(number));
    return it == texts_.end() ? std::string() : it->second;
  }

 private:
  std::map<unsigned, std::string> texts_;
};

// The terminal as the flow UI: notices on stdout, failures on stderr,
// questions answered by --yes or on the terminal.
class CTerminalFlowUi : public IFlowUi {
 public:
  explicit CTerminalFlowUi(bool yes) : yes_(yes) {}
  int ShowMessage(MessageKind kind, const std::string& text) override {
    if (kind == MSG_QUESTION) return Ask(text);
    lastKind = kind;
    ++shown;
    std::fprintf(kind == MSG_SUCCESS ? stdout : stderr, "%s\n", text.c_str());
    return kIdOk;
  }
  void RunWithWait(const std::string& text, bool,
                   const std::function<void(IProgressSink&)>& work) override {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    CQuietSink sink;
    work(sink);
  }
  void CloseExplorerWindows() override {}
  void RefreshExplorerWindows() override {}
  void OpenFolder(const std::string&) override {}
  void SetWaitCursor(bool) override {}

  MessageKind lastKind = MSG_FAILURE;
  int shown = 0;

 private:
  struct CQuietSink : IProgressSink {
    void SetRange(int, int) override {}
    void SetPos(int) override {}
    void SetStep(int) override {}
    void StepIt() override {}
  };
  int Ask(const std::string& text) {
    std::printf("%s\n", text.c_str());
    if (yes_) return kIdOk;
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty) {
      std::fputs("tesselctl: no terminal to answer on (use --yes)\n", stderr);
      return kIdCancel;
    }
    std::fputs("[y/N] ", tty);
    std::fflush(tty);
    char line[16] = {};
    const bool yes = std::fgets(line, sizeof line, tty) && (line[0] == 'y' || line[0] == 'Y');
    std::fclose(tty);
    return yes ? kIdOk : kIdCancel;
  }
  bool yes_;
};

// The PC as tesselctl sees it: no shell, no program to copy back; the label
// is read from the visible zone's boot sector.
class CCliZoneHost : public IZoneHost {
 public:
  explicit CCliZoneHost(CUSBDisk& disk) : disk_(disk) {}
  std::string Text(int number) override { return texts_.Text(number); }
  std::string ProgramPath() override { return std::string(); }
  bool SaveShellLink(const std::string&, const std::string&, const std::string&) override {
    return false;
  }
  bool PathExists(const std::string&) override { return false; }
  std::string CurrentDirectory() override {
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
  }
  void LeaveDrive() override {}
  std::string VolumeLabel(char) override {
    uint8_t mbr[512], boot[512];
    if (!disk_.ReadSectors(mbr, 0, 1)) return std::string();
    const uint32_t start = bytes::Get32LE(mbr + 0x1BE + 8);
    if (!disk_.ReadSectors(boot, start, 1) || boot[510] != 0x55 || boot[511] != 0xAA)
      return std::string();
    const bool fat32 = std::memcmp(boot + 82, "FAT32", 5) == 0;
    std::string label(reinterpret_cast<const char*>(boot + (fat32 ? 71 : 43)), 11);
    if (label == "NO NAME    ") return std::string();
    while (!label.empty() && label.back() == ' ') label.pop_back();
    return label;
  }
  bool CopyProgramToDrive(char) override { return false; }

 private:
  CUSBDisk& disk_;
  CEnglishTexts texts_;
};

struct Options {
  bool passwordStdin = false, yes = false;
  bool hintGiven = false;
  std::string hint;
  std::string privateSize, publicSize, unit0;
};

bool ReadPassword(const Options& o, const char* prompt, std::string& out) {
  if (ReadSecret(o.passwordStdin, prompt, out)) return true;
  std::fputs("tesselctl: no password given\n", stderr);
  return false;
}

bool ParseMiB(const std::string& text, uint32_t* mib) {
  const auto bytes = ParseByteSize(text);
  if (!bytes || *bytes % (1u << 20) || *bytes / (1u << 20) > 0xFFFFFFFFu / 2048) return false;
  *mib = static_cast<uint32_t>(*bytes >> 20);
  return true;
}

int Status(CUSBDisk& d, ZoneContext& z) {
  const LoginDialogState st = PrepareLoginDialog(z);
  if (!st.found) return 1;
  if (!d.FindDrive()) return 1;
  uint8_t s[512] = {};
  const bool config = d.ReadConfig(s, d.configSelector);
  uint32_t start = 0, size = 0;
  const bool extent = PrivateZoneExtent(d, d.currentLun, &start, &size);
  const bool open = d.IsPrivateZoneOpen(d.currentLun);
  bool secure = false;
  d.ReadSecureMode(&secure);
  const uint32_t visible = d.ReadCapacity();
  d.CloseDevice();
  std::printf("unit:               %u\n", d.currentLun);
  std::printf("private zone:       %s\n", st.zonePresent ? (open ? "open" : "closed") : "none");
  if (extent && st.zonePresent)
    std::printf("private zone size:  %u sectors (%u MiB) at drive sector %u\n", size,
                SectorsToMiB(size), start);
  std::printf("visible medium:     %u sectors (%u MiB)\n", visible, SectorsToMiB(visible));
  std::printf("password limit:     %d characters, hint %d\n", st.passwordLimit, HintLimit(d));
  std::printf("password kept:      %s\n",
              secure ? "no (it unwraps the zone's keys)" : "on the drive");
  std::printf("hint:               %s\n", d.hint);
  if (config) std::printf("wrong passwords:    %u\n", s[config::kWrongPasswords + d.currentLun]);
  return 0;
}

int Login(ZoneContext& z, const Options& o) {
  const LoginDialogState st = PrepareLoginDialog(z);
  if (!st.found) return 1;
  std::string password;
  if (!ReadPassword(o, "Password: ", password)) return 1;
  if (password.size() > static_cast<size_t>(st.passwordLimit)) password.resize(st.passwordLimit);
  return ::Login(z, password) == LoginResult::LoggedIn && z.disk.FindDrive() &&
                 z.disk.IsPrivateZoneOpen(z.disk.currentLun)
             ? 0
             : 1;
}

int NewPassword(ZoneContext& z, const Options& o) {
  if (!PrepareLoginDialog(z).found) return 1;
  std::string old, password, again;
  if (!ReadPassword(o, "Old password: ", old)) return 1;
  if (!CheckButtonPassword(z, old)) return 1;
  if (!ReadPassword(o, "New password: ", password) ||
      !ReadPassword(o, "New password again: ", again))
    return 1;
  const std::string hint = o.hintGiven ? o.hint : std::string(z.disk.hint);
  return StoreNewPassword(z, password, again, hint) ? 0 : 1;
}

int Hint(ZoneContext& z) {
  if (!PrepareLoginDialog(z).found) return 1;
  std::printf("%s\n", HintLines(z.disk.hint).c_str());
  return 0;
}

int Erase(ZoneContext& z, const Options& o, CTerminalFlowUi& ui) {
  if (!PrepareLoginDialog(z).found) return 1;
  std::string password;
  if (!ReadPassword(o, "Password: ", password)) return 1;
  if (!CheckButtonPassword(z, password)) return 1;
  if (ui.ShowMessage(MSG_QUESTION, z.host.Text(zonetext::kEraseZone)) != kIdOk) return 1;
  if (!ErasePrivateZone(z)) {
    std::fprintf(stderr, "%s\n", z.host.Text(zonetext::kIncomplete).c_str());
    return 1;
  }
  std::printf("The private zone was erased; its password is empty.\n");
  return 0;
}

int Resize(ZoneContext& z, const Options& o) {
  if (o.privateSize.empty() == o.publicSize.empty())
    return Usage("resize takes one of --private SIZE and --public SIZE");
  uint32_t mib = 0;
  if (!ParseMiB(o.privateSize.empty() ? o.publicSize : o.privateSize, &mib))
    return Usage("a size is a whole number of MiB");
  if (!PrepareLoginDialog(z).found) return 1;
  if (z.disk.FindDrive()) {
    const bool wp = z.disk.IsWriteProtected(z.disk.currentLun);
    z.disk.CloseDevice();
    if (wp) {
      z.ui.ShowMessage(MSG_FAILURE, z.host.Text(zonetext::kWriteProtected));
      return 1;
    }
  }
  std::string password;
  if (!ReadPassword(o, "Password: ", password)) return 1;
  if (!CheckButtonPassword(z, password)) return 1;
  CZoneDivision div;
  if (!PrepareResize(z, &div)) {
    z.ui.ShowMessage(MSG_FAILURE, z.host.Text(zonetext::kNoDevice));
    return 1;
  }
  const bool set = o.privateSize.empty() ? div.SetFirstMiB(mib) : div.SetSecondMiB(mib);
  if (!set) {
    z.ui.ShowMessage(MSG_FAILURE, z.host.Text(o.privateSize.empty() ? zonetext::kPublicTooLarge
                                                                    : zonetext::kPrivateTooLarge));
    return 1;
  }
  bool ok = false;
  RunResize(z, div, &ok);
  if (ok)
    std::printf("public zone %u MiB, private zone %u MiB\n", SectorsToMiB(div.first),
                SectorsToMiB(div.second));
  return ok ? 0 : 1;
}

int Partition(ZoneContext& z, const Options& o) {
  uint32_t mib = 0;
  if (o.unit0.empty() || !ParseMiB(o.unit0, &mib)) return Usage("partition takes --unit0 SIZE");
  PartitionLayout layout;
  if (!PreparePartition(z, &layout)) {
    std::fputs("tesselctl: only family B and variant M drives can be partitioned\n", stderr);
    return 1;
  }
  if (!layout.division.SetFirstMiB(mib)) {
    z.ui.ShowMessage(MSG_FAILURE, z.host.Text(zonetext::kPublicTooLarge));
    return 1;
  }
  bool ok = false;
  if (RunPartition(z, layout, &ok) == DialogEnd::Stay) return 1;
  return ok ? 0 : 1;
}

}  // namespace

int RunZoneCommand(CUSBDisk& disk, const Args& args) {
  if (args.empty()) return Usage("");
  const std::string verb = args[0];
  Options o;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool value = i + 1 < args.size();
    if (a == "--password-stdin")
      o.passwordStdin = true;
    else if (a == "--yes")
      o.yes = true;
    else if (a == "--hint" && value)
      o.hint = args[++i], o.hintGiven = true;
    else if (a == "--private" && value)
      o.privateSize = args[++i];
    else if (a == "--public" && value)
      o.publicSize = args[++i];
    else if (a == "--unit0" && value)
      o.unit0 = args[++i];
    else
      return Usage("unknown zone option '" + a + "'");
  }
  disk.CloseDevice();
  CTerminalFlowUi ui(o.yes);
  CCliZoneHost host(disk);
  ZoneContext z{disk, ui, host};
  if (verb == "status") return Status(disk, z);
  if (verb == "login") return Login(z, o);
  if (verb == "logout") return LogoutFromMenu(z) ? 0 : 1;
  if (verb == "password") return NewPassword(z, o);
  if (verb == "hint") return Hint(z);
  if (verb == "erase") return Erase(z, o, ui);
  if (verb == "resize") return Resize(z, o);
  if (verb == "partition") return Partition(z, o);
  return Usage("unknown zone command '" + verb + "'");
}
