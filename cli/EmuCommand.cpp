// tesselctl emu ...: create, plug, unplug, show and export an emulated drive,
// arm its faults, set the emulated PC's system, map its letters into Wine.
#include <strings.h>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "cli/CliArgs.h"
#include "cli/Commands.h"
#include "device/CommandBlocks.h"
#include "device/ConfigSector.h"
#include "device/ControllerMemory.h"
#include "emulator/EmuDrive.h"
#include "emulator/FatVolume.h"
#include "emulator/WineMap.h"

using namespace emu;

namespace {

const char kUsage[] =
    "usage: tesselctl emu create DIR [--family A|B|C|D] [--variant M|W] [--secure]\n"
    "                 [--size SIZE] [--private SIZE] [--luns 1|2] [--cd SIZE] [--serial TEXT]\n"
    "                 [--mirrored] [--blank] [--letters XYZ] [--unit0 SIZE] [--os SYSTEM]\n"
    "                 [--unplugged] [--unformatted]\n"
    "       tesselctl emu plug DIR | unplug DIR | show DIR\n"
    "       tesselctl emu export DIR --lun N --zone public|private [--partition] [--head N] FILE\n"
    "       tesselctl emu fault DIR RULE | --list | --clear\n"
    "       tesselctl emu os DIR 95|98|me|nt4|2000|xp|vista\n"
    "       tesselctl emu language DIR LANGID|system   (LANGID in hex: 0407 German)\n"
    "       tesselctl emu wine-map DIR PREFIX [--no-registry]\n"
    "       tesselctl emu zone DIR [--lun N] public|private\n"
    "       tesselctl emu ls DIR [--lun N] [PATH]\n"
    "       tesselctl emu cp DIR [--lun N] SRC DST   (drive:PATH names a file on the drive)\n"
    "SIZE takes a K, M or G suffix (binary units); a bare number is bytes.\n"
    "RULE: fail|vanish|torn|lock|open|aspi-hang|aspi-late|eject-veto|refuse|short\n"
    "      [op=XX[/YY]]"
    " [after=N] [count=N|-1] [sectors=N]\n";

int Usage(const std::string& why) {
  std::fprintf(stderr, "tesselctl emu: %s\n%s", why.c_str(), kUsage);
  return 2;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "tesselctl emu: %s\n", why.c_str());
  return 1;
}

bool ParseSize(const std::string& text, uint64_t* out) {
  const auto v = ParseByteSize(text);
  if (v) *out = *v;
  return v.has_value();
}

int Create(const Args& a) {
  if (a.size() < 2) return Usage("create needs a folder");
  CreateOptions o;
  o.format = true;
  for (size_t i = 2; i < a.size(); ++i) {
    const std::string& opt = a[i];
    auto value = [&]() -> const std::string* { return i + 1 < a.size() ? &a[++i] : nullptr; };
    auto size = [&](uint64_t* out) {
      const std::string* v = value();
      return v && ParseSize(*v, out);
    };
    if (opt == "--family") {
      const std::string* v = value();
      if (!v || !ParseFamily(*v, &o.family)) return Usage("--family takes A, B, C or D");
    } else if (opt == "--variant") {
      const std::string* v = value();
      if (!v || !ParseVariant(*v, &o.variant)) return Usage("--variant takes M or W");
    } else if (opt == "--secure") {
      o.secure = true;
    } else if (opt == "--mirrored") {
      o.mirrored = true;
    } else if (opt == "--blank") {
      o.blank = true;
    } else if (opt == "--unplugged") {
      o.plugged = false;
    } else if (opt == "--unformatted") {
      o.format = false;
    } else if (opt == "--size") {
      if (!size(&o.sizeBytes)) return Usage("bad --size");
    } else if (opt == "--private") {
      if (!size(&o.privateBytes)) return Usage("bad --private");
    } else if (opt == "--unit0") {
      if (!size(&o.unit0Bytes)) return Usage("bad --unit0");
    } else if (opt == "--cd") {
      if (!size(&o.cdBytes)) return Usage("bad --cd");
    } else if (opt == "--luns") {
      const std::string* v = value();
      if (!v || (*v != "1" && *v != "2")) return Usage("--luns takes 1 or 2");
      o.luns = *v == "2" ? 2 : 1;
    } else if (opt == "--serial") {
      const std::string* v = value();
      if (!v) return Usage("--serial needs a text");
      o.serial = *v;
    } else if (opt == "--letters") {
      const std::string* v = value();
      if (!v || v->empty() || v->size() > 3) return Usage("--letters takes one to three letters");
      o.letters = *v;
      for (char& c : o.letters) c = static_cast<char>(c & ~0x20);
    } else if (opt == "--os") {
      const std::string* v = value();
      if (!v) return Usage("--os needs a system");
      o.os = *v;
    } else {
      return Usage("unknown option '" + opt + "'");
    }
  }
  std::string error;
  if (!CEmuDrive::Create(a[1], o, &error)) return Fail(error);
  return 0;
}

const char* Onoff(bool b) {
  return b ? "on" : "off";
}

std::string Text(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n && p[i]; ++i) s += (p[i] >= 0x20 && p[i] < 0x7F) ? char(p[i]) : '?';
  return s;
}

void PrintConfig(const EmuState& s, const uint8_t* c, bool valid) {
  const Layout layout = LayoutOf(s.family, s.variant);
  std::printf("configuration sector (%s layout%s):\n",
              layout == Layout::Legacy     ? "legacy"
              : layout == Layout::VariantM ? "variant-M"
                                           : "family-B",
              s.mirrored ? ", mirrored in flash slots" : ", raw");
  if (!valid) {
    std::printf("  unreadable: signature %02X %02X does not pair\n", c[0], c[1]);
    return;
  }
  // Read only; the view takes the bytes as they are.
  const config::ConfigSector sector(const_cast<uint8_t*>(c), layout);
  const config::LayoutTable& t = sector.table();
  std::printf("  signature      %02X %02X\n", c[config::kSignature], c[config::kSignatureCheck]);
  std::printf("  usb ids        %04X:%04X\n", bytes::Get16LE(c + config::kVendorId),
              bytes::Get16LE(c + config::kProductId));
  std::printf("  serial         %s\n", Text(sector.Serial(), config::kSerialLength).c_str());
  if (layout == Layout::Legacy) {
    std::printf("  password       %s\n", c[t.password] ? "set" : "empty");
    std::printf("  hint           \"%s\"\n", Text(c + t.hint, t.hintLength).c_str());
    if (s.family == Family::A) std::printf("  public copy    %" PRIu32 "\n", sector.VisibleSize());
    std::printf("  unit 0         start %" PRIu32 " public %" PRIu32 " private %" PRIu32 "\n",
                sector.Start(0), sector.PublicSize(0), sector.PrivateSize(0));
    std::printf("  write protect  %s\n", Onoff(sector.WriteProtectByte()));
  } else {
    const int records = sector.RecordCount();
    std::printf("  records        %d\n", records);
    for (int r = 0; r < records && r < 3; ++r) {
      const uint8_t flags = sector.Flags(r);
      std::printf("  record %d       flags %02X%s start %" PRIu32 " public %" PRIu32
                  " private %" PRIu32 "\n",
                  r, flags, flags == config::LunRecord::kCdUnit ? " (CD)" : "", sector.Start(r),
                  sector.PublicSize(r), sector.PrivateSize(r));
    }
    using config::SecurityRecord;
    for (int r = 0; r < s.diskUnits; ++r) {
      const uint8_t* sec = sector.Security(r);
      std::printf("  unit %d         password %s, hint \"%s\"\n", r,
                  sec[SecurityRecord::kPassword] ? "set" : "empty",
                  Text(sec + SecurityRecord::kHint, SecurityRecord::kHintLength).c_str());
    }
    if (layout == Layout::FamilyB)
      std::printf("  wp switch byte %02X\n", sector.WriteProtectByte());
  }
  for (int l = 0; l < s.diskUnits; ++l)
    std::printf("  wrong passwords of unit %d: %d\n", l, c[config::kWrongPasswords + l]);
}

int Show(const std::string& dir) {
  CEmuDrive drive(dir);
  std::string error;
  // What is shown is read from the flash too: a damaged folder is named, not shown as a drive.
  if (!drive.Check(&error)) return Fail(error);
  int rc = 0;
  std::vector<FaultRule> faults;
  bool ok = drive.WithController(
      [&](CEmuController& c, EmuState& s) {
        std::printf("drive %s\n", dir.c_str());
        std::printf("controller     family %c variant %c%s, id %08X, firmware %04X\n",
                    FamilyLetter(s.family), VariantLetter(s.variant),
                    s.secure ? ", hardware encryption" : "", ControllerIdOf(s.family, s.variant),
                    s.firmwareVersion);
        std::printf("power          %s (plugged %u times)\n",
                    s.plugged ? "plugged in" : "unplugged", s.plugCount);
        std::printf("system         Windows %u.%u build %u (%s)\n", s.osMajor, s.osMinor, s.osBuild,
                    s.osPlatform == 1 ? "9x, ASPI" : "NT, pass-through");
        if (s.language)
          std::printf("language       %04X\n", s.language);
        else
          std::printf("language       the host's own\n");
        const FlashGeometry& g = s.geometry;
        std::printf(
            "flash          %u sectors a page, %u pages a block, %u units; user area %u "
            "sectors\n",
            g.SectorsPerPage(), g.PagesPerBlock(), g.Units(), s.userSectors);
        uint8_t config[512];
        bool valid = c.ReadEffectiveConfig(false, config);
        PrintConfig(s, config, valid);
        if (s.secure) {
          uint8_t sec[512];
          bool secValid = c.ReadEffectiveConfig(true, sec);
          std::printf("secure sector  %s, key configuration %02X\n",
                      secValid ? "readable" : "unreadable", sec[config::kSecureKeyConfig]);
        }
        std::printf("memory:\n");
        std::printf("  blocks         active %u spare %u (0x%04X)\n", s.activeBlock, s.spareBlock,
                    mem::kBlockNumbers);
        for (int l = 0; l < s.diskUnits; ++l) {
          const UnitState& u = s.units[l];
          std::printf("unit %d          letter %c:, start %u, public %u, private %u sectors\n", l,
                      u.letter ? u.letter : '-', u.start, u.publicSize, u.privateSize);
          std::printf(
              "               visible zone %s, write protect public %s private %s, "
              "media changes %u\n",
              u.privateIn ? "private" : "public", Onoff(u.wpPublic), Onoff(u.wpPrivate),
              u.mediaChanges);
          const bool zoneByte = s.family == Family::B || s.variant == Variant::M;
          const uint16_t at =
              static_cast<uint16_t>((s.family == Family::B ? mem::kZoneStateB : mem::kZoneStateM) +
                                    mem::kZoneStateByte + mem::kUnitStride * l);
          if (zoneByte)
            std::printf("               memory 0x%04X = %02X\n", at, c.ReadMemoryByte(at));
        }
        if (s.family == Family::C || s.family == Family::D)
          std::printf("  zone byte      0x%04X = %02X\n", mem::kZoneStateCD + mem::kZoneStateCDByte,
                      c.ReadMemoryByte(mem::kZoneStateCD + mem::kZoneStateCDByte));
        if (s.cdSize)
          std::printf("cd unit        letter %c:, start %u, %u sectors\n",
                      s.cdLetter ? s.cdLetter : '-', s.cdStart, s.cdSize);
        if (s.family == Family::B) {
          uint8_t a[16], b[16];
          c.GetKeys(a, b);
          bool loaded = false;
          for (int i = 0; i < 16; ++i) loaded = loaded || a[i] || b[i];
          std::printf("key registers  %s (0x%04X-0x%04X), key configuration 0x%04X = %02X\n",
                      loaded ? "loaded" : "cleared", mem::kKeyB,
                      mem::kKeyB + mem::kKeyRegisterBytes - 1, mem::kKeyConfig,
                      c.ReadMemoryByte(mem::kKeyConfig));
        }
        std::printf("prevent removal %s\n", Onoff(s.preventRemoval));
      },
      &error);
  if (!ok) return Fail(error);
  if (drive.ListFaults(&faults, &error) && !faults.empty()) {
    std::printf("armed faults:\n");
    for (const auto& f : faults) std::printf("  %s\n", f.ToString().c_str());
  }
  return rc;
}

int Export(const Args& a) {
  if (a.size() < 2) return Usage("export needs a folder");
  int lun = -1;
  int zone = -1;
  bool partition = false;
  uint32_t head = 0;
  std::string file;
  for (size_t i = 2; i < a.size(); ++i) {
    if (a[i] == "--lun" && i + 1 < a.size()) {
      ++i;
      if (a[i] != "0" && a[i] != "1") return Usage("--lun takes 0 or 1");
      lun = a[i][0] - '0';
    } else if (a[i] == "--zone" && i + 1 < a.size()) {
      ++i;
      if (a[i] != "public" && a[i] != "private") return Usage("--zone takes public or private");
      zone = a[i] == "private";
    } else if (a[i] == "--partition") {
      partition = true;
    } else if (a[i] == "--head" && i + 1 < a.size()) {
      char* end = nullptr;
      const unsigned long n = std::strtoul(a[++i].c_str(), &end, 10);
      if (*end || !n || n > 0xFFFFFFFFul) return Usage("--head takes a sector count");
      head = static_cast<uint32_t>(n);
    } else if (!a[i].empty() && a[i][0] != '-' && file.empty()) {
      file = a[i];
    } else {
      return Usage("unexpected '" + a[i] + "'");
    }
  }
  if (lun < 0 || zone < 0 || file.empty()) return Usage("export needs --lun, --zone and a FILE");
  CEmuDrive drive(a[1]);
  EmuState s;
  std::string error;
  if (!drive.Snapshot(&s, &error)) return Fail(error);
  if (zone && s.secure) {
    bool loaded = false;
    drive.WithController(
        [&](CEmuController& c, EmuState&) {
          uint8_t ka[16], kb[16];
          c.GetKeys(ka, kb);
          for (int i = 0; i < 16; ++i) loaded = loaded || ka[i] || kb[i];
        },
        &error);
    if (!loaded)
      std::fprintf(stderr,
                   "tesselctl emu: note: the key registers are cleared; the private zone is "
                   "written as the controller shows it now, undecipherable\n");
  }
  if (!drive.ExportZone(lun, zone == 1, file, &error, partition, head)) return Fail(error);
  return 0;
}

int FaultCmd(const Args& a) {
  if (a.size() < 3) return Usage("fault needs a folder and a rule, --list or --clear");
  CEmuDrive drive(a[1]);
  std::string error;
  if (a[2] == "--clear") return drive.ClearFaults(&error) ? 0 : Fail(error);
  if (a[2] == "--list") {
    std::vector<FaultRule> rules;
    if (!drive.ListFaults(&rules, &error)) return Fail(error);
    for (const auto& r : rules) std::printf("%s\n", r.ToString().c_str());
    return 0;
  }
  std::string text;
  for (size_t i = 2; i < a.size(); ++i) text += (i > 2 ? " " : "") + a[i];
  FaultRule rule;
  if (!CFaultSet::ParseRule(text, &rule, &error)) return Usage(error);
  return drive.AddFault(rule, &error) ? 0 : Fail(error);
}

// --lun N among the arguments from index 2 on; the rest are returned.
bool TakeLun(const Args& a, int* lun, std::vector<std::string>* rest) {
  for (size_t i = 2; i < a.size(); ++i) {
    if (a[i] == "--lun") {
      if (i + 1 >= a.size() || (a[i + 1] != "0" && a[i + 1] != "1")) return false;
      *lun = a[++i][0] - '0';
    } else {
      rest->push_back(a[i]);
    }
  }
  return true;
}

void PrintTree(const FatNode& dir, const std::string& prefix) {
  for (const FatNode& c : dir.children) {
    const std::string path = prefix + c.name;
    char attrs[5] = {c.attributes & kFatReadOnly ? 'R' : '-', c.attributes & kFatHidden ? 'H' : '-',
                     c.attributes & kFatSystem ? 'S' : '-', c.attributes & kFatArchive ? 'A' : '-',
                     0};
    uint16_t date, time;
    UnixToFatTime(c.mtime, &date, &time);
    std::printf("%s %10" PRIu64 " %04d-%02d-%02d %02d:%02d:%02d %s%s\n", attrs, c.size,
                1980 + (date >> 9), (date >> 5) & 15, date & 31, time >> 11, (time >> 5) & 63,
                (time & 31) * 2, path.c_str(), c.directory ? "/" : "");
    if (c.directory) PrintTree(c, path + "/");
  }
}

int List(const Args& a) {
  int lun = 0;
  std::vector<std::string> rest;
  if (!TakeLun(a, &lun, &rest) || rest.size() > 1) return Usage("ls takes [--lun N] [PATH]");
  FatNode root;
  std::string error;
  if (!CEmuDrive(a[1]).ListFiles(lun, &root, &error)) return Fail(error);
  const FatNode* at = &root;
  std::string prefix;
  if (!rest.empty()) {
    std::string part;
    for (char ch : rest[0] + "/") {
      if (ch != '/' && ch != '\\') {
        part += ch;
        continue;
      }
      if (part.empty()) continue;
      const FatNode* next = nullptr;
      for (const FatNode& c : at->children)
        if (strcasecmp(c.name.c_str(), part.c_str()) == 0) next = &c;
      if (!next) return Fail("no '" + rest[0] + "' on the drive");
      prefix += next->name + "/";
      at = next;
      part.clear();
    }
    if (!at->directory) {
      FatNode one;
      one.children.push_back(*at);
      prefix.resize(prefix.size() - at->name.size() - 1);
      PrintTree(one, prefix);
      return 0;
    }
  }
  PrintTree(*at, prefix);
  return 0;
}

// The controller's zone switch, sent as the program's login and logout send
// it, when the unit does not show `zone` already.
int Zone(const Args& a) {
  int lun = 0;
  std::vector<std::string> rest;
  if (!TakeLun(a, &lun, &rest) || rest.size() != 1 || (rest[0] != "public" && rest[0] != "private"))
    return Usage("zone takes [--lun N] public|private");
  CEmuDrive drive(a[1]);
  EmuState s;
  std::string error;
  if (!drive.Snapshot(&s, &error)) return Fail(error);
  if (!s.plugged) return Fail("the drive is unplugged");
  if (lun >= s.diskUnits) return Fail("the drive has no unit " + std::to_string(lun));
  if (s.units[lun].privateIn == (rest[0] == "private")) return 0;
  if (!s.units[lun].privateSize)
    return Fail("unit " + std::to_string(lun) + " has no private zone");
  const cmd::Block block = cmd::SwitchZone();
  const ScsiAnswer answer = drive.Execute(lun, 0, block.data(), false, nullptr, 0);
  if (!answer.carriedOut || answer.status != kStatusGood)
    return Fail("the zone switch was refused");
  return 0;
}

int Copy(const Args& a) {
  int lun = 0;
  std::vector<std::string> rest;
  if (!TakeLun(a, &lun, &rest) || rest.size() != 2) return Usage("cp takes [--lun N] SRC DST");
  const std::string tag = "drive:";
  const bool fromDrive = rest[0].rfind(tag, 0) == 0, toDrive = rest[1].rfind(tag, 0) == 0;
  if (fromDrive == toDrive) return Usage("cp copies between the host and drive:PATH");
  std::string error;
  CEmuDrive drive(a[1]);
  const bool ok = fromDrive ? drive.CopyFromDrive(lun, rest[0].substr(tag.size()), rest[1], &error)
                            : drive.CopyToDrive(lun, rest[0], rest[1].substr(tag.size()), &error);
  return ok ? 0 : Fail(error);
}

}  // namespace

int RunEmuCommand(const Args& args) {
  if (args.empty()) return Usage("missing subcommand");
  const std::string& cmd = args[0];
  if (cmd == "create") return Create(args);
  if (args.size() < 2) return Usage(cmd + " needs a folder");
  const std::string& dir = args[1];
  std::string error;
  if (cmd == "plug" || cmd == "unplug") {
    if (args.size() != 2) return Usage("unexpected '" + args[2] + "'");
    CEmuDrive drive(dir);
    bool ok = cmd == "plug" ? drive.Plug(&error) : drive.Unplug(&error);
    return ok ? 0 : Fail(error);
  }
  if (cmd == "show") {
    if (args.size() != 2) return Usage("unexpected '" + args[2] + "'");
    return Show(dir);
  }
  if (cmd == "export") return Export(args);
  if (cmd == "ls") return List(args);
  if (cmd == "zone") return Zone(args);
  if (cmd == "cp") return Copy(args);
  if (cmd == "fault") return FaultCmd(args);
  if (cmd == "os") {
    if (args.size() != 3) return Usage("os needs a folder and a system");
    return CEmuDrive(dir).SetOs(args[2], &error) ? 0 : Fail(error);
  }
  if (cmd == "language") {
    if (args.size() != 3) return Usage("language needs a folder and a language identifier");
    unsigned long id = 0;
    if (args[2] != "system") {
      char* end = nullptr;
      id = std::strtoul(args[2].c_str(), &end, 16);
      if (args[2].empty() || args[2].size() > 4 || *end || id == 0)
        return Usage("language takes a hexadecimal language identifier (0407) or system");
    }
    return CEmuDrive(dir).SetLanguage(static_cast<uint16_t>(id), &error) ? 0 : Fail(error);
  }
  if (cmd == "wine-map") {
    if (args.size() < 3 || args.size() > 4 || (args.size() == 4 && args[3] != "--no-registry"))
      return Usage("wine-map needs a folder and a prefix");
    return MapDriveIntoWine(dir, args[2], args.size() == 3, &error) ? 0 : Fail(error);
  }
  return Usage("unknown subcommand '" + cmd + "'");
}
