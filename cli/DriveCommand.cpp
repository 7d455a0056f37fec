// tesselctl --drive emu:DIR [--lun 0|1] [--verbose] info | format ... | wp on|off | zone ...
//
// The program's own view of a drive: everything goes through FindDrive() and
// the drive object's commands, over the channel of the emulated drive.
// --verbose prints every command block the drive object sends, by name, on
// standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/Bytes.h"
#include "cli/CliArgs.h"
#include "cli/Commands.h"
#include "device/ConfigSector.h"
#include "device/DeviceChannel.h"
#include "device/TracingChannel.h"
#include "device/USBDisk.h"
#include "emulator/EmuDrive.h"
#include "emulator/EmulatorChannel.h"

namespace {

const char kDriveUsage[] =
    "usage: tesselctl --drive emu:DIR [--lun 0|1] [--verbose] info\n"
    "       tesselctl --drive emu:DIR [--lun 0|1] [--verbose] format (--visible | --at SECTOR)\n"
    "                 [--label NAME]\n"
    "       tesselctl --drive emu:DIR [--lun 0|1] [--verbose] wp on|off\n"
    "       tesselctl --drive emu:DIR [--lun 0|1] [--verbose] zone status|login|logout|password|\n"
    "                 hint|erase|resize|partition ... (zone --help)\n"
    "       tesselctl --drive emu:DIR [--lun 0|1] [--verbose] dosboot --fat16|--fat32 DOSDIR\n";

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "tesselctl: %s\n", why);
  std::fputs(kDriveUsage, stderr);
  return 2;
}

int Fail(const char* what) {
  std::fprintf(stderr, "tesselctl: %s\n", what);
  return 1;
}

const char* FamilyName(uint16_t family) {
  switch (family) {
    case FAMILY_A:
      return "A";
    case FAMILY_B:
      return "B";
    case FAMILY_C:
      return "C";
    case FAMILY_D:
      return "D";
    default:
      return "?";
  }
}

const char* VariantName(uint16_t variant) {
  switch (variant) {
    case VARIANT_M:
      return "M";
    case VARIANT_W:
      return "W";
    case VARIANT_NONE:
      return "none";
    default:
      return "?";
  }
}

uint32_t MiB(uint32_t sectors) {
  return static_cast<uint32_t>((uint64_t{sectors} + 1024) / 2048);
}

struct Zone {
  uint32_t start = 0, publicSize = 0, privateSize = 0;
};

// Unit l's zones as the configuration sector records them.
Zone ZoneOf(const CUSBDisk& d, uint8_t l) {
  Zone z;
  // Read only; the view takes the bytes as they are.
  const config::ConfigSector c(const_cast<uint8_t*>(d.config), d.Layout());
  if (!config::HasRecords(c.layout()) && l != 0) return z;  // the legacy layout has unit 0 only
  z.start = c.Start(l);
  z.publicSize = c.PublicSize(l);
  z.privateSize = c.PrivateSize(l);
  return z;
}

// The drive object for the command, on the channel it installed; closes the
// drive on every way out.
class CDriveSession {
 public:
  CDriveSession(std::unique_ptr<IDeviceChannel> channel, uint8_t lun)
      : channel_(std::move(channel)), scope_(*channel_) {
    disk_ = std::make_unique<CUSBDisk>();
    disk_->currentLun = lun;
  }
  ~CDriveSession() { disk_->CloseDevice(); }
  CUSBDisk& disk() { return *disk_; }

 private:
  std::unique_ptr<IDeviceChannel> channel_;
  CScopedDeviceChannel scope_;
  std::unique_ptr<CUSBDisk> disk_;
};

int Info(CUSBDisk& d) {
  const uint32_t visible = d.ReadCapacity();
  const uint32_t total = d.ReadTotalCapacity();
  const bool open = d.IsPrivateZoneOpen(d.currentLun);
  const bool wp = d.IsWriteProtected(d.currentLun);
  const bool secure = d.IsSecureController();
  const bool present = d.IsPrivateZonePresent(d.currentLun);
  const uint16_t firmware = d.ReadFirmwareVersion();
  std::printf("drive letter:       %c:", d.driveLetter);
  if (d.secondDriveLetter && d.lunCount == 2) std::printf(" (other unit %c:)", d.secondDriveLetter);
  std::printf("\n");
  std::printf("controller id:      0x%08X (family %s, variant %s)\n", d.controllerId,
              FamilyName(d.Family()), VariantName(d.Variant()));
  std::printf("serial:             %s\n", d.serial);
  std::printf("USB vendor id:      %.4X\n", d.usbVid);
  std::printf("USB product id:     %.4X\n", d.usbPid);
  std::printf("units:              %u (working on unit %u)\n", d.lunCount, d.currentLun);
  for (uint8_t l = 0; l < d.lunCount && l < 2; ++l) {
    const Zone z = ZoneOf(d, l);
    if (!z.publicSize && !z.privateSize) continue;
    std::printf(
        "unit %u zones:       start %u, public %u sectors (%u MiB), private %u sectors (%u MiB)\n",
        l, z.start, z.publicSize, MiB(z.publicSize), z.privateSize, MiB(z.privateSize));
  }
  std::printf("visible medium:     %u sectors (%u MiB)\n", visible, MiB(visible));
  std::printf("total capacity:     %u sectors (%u MiB)\n", total, MiB(total));
  std::printf("private zone:       %s\n", present ? (open ? "open" : "closed") : "none");
  std::printf("write protection:   %s%s\n", wp ? "on" : "off",
              d.wpSwitchPresent ? " (switch present)" : "");
  std::printf("secure controller:  %s\n", secure ? "yes" : "no");
  std::printf("configuration:      %s\n", d.mirroredConfig ? "mirrored in flash slots" : "raw");
  std::printf("firmware version:   %.4X\n", firmware);
  return 0;
}

bool ParseNumber(const std::string& text, uint32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (*end || v > 0xFFFFFFFFull) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

int Format(CUSBDisk& d, const Args& args) {
  bool visible = false, at = false;
  uint32_t start = 0;
  std::string label = "NO NAME";
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--visible") {
      visible = true;
    } else if (args[i] == "--at" && i + 1 < args.size()) {
      if (!ParseNumber(args[++i], &start)) return Usage("--at takes a sector number");
      at = true;
    } else if (args[i] == "--label" && i + 1 < args.size()) {
      label = args[++i];
      if (label.empty() || label.size() > 11) return Usage("a label has 1 to 11 characters");
      if (!ValidVolumeLabel(label))
        return Usage("a label holds no \"*+,./:;<=>?[\\]| and no leading space");
    } else {
      return Usage(("unknown format option '" + args[i] + "'").c_str());
    }
  }
  if (visible == at) return Usage("format takes one of --visible and --at SECTOR");

  uint32_t sectors = 0;
  if (visible) {
    sectors = d.ReadCapacity();
    if (!sectors) return Fail("the drive does not report the size of its visible medium");
  } else {
    // --at names the first sector of a zone: a unit's start (its public
    // zone) or the start of its private zone.
    for (uint8_t l = 0; l < 2 && !sectors; ++l) {
      const Zone z = ZoneOf(d, l);
      if (z.publicSize && start == z.start) sectors = z.publicSize;
      if (z.privateSize && start == z.start + z.publicSize) sectors = z.privateSize;
    }
    if (!sectors) {
      std::fprintf(stderr, "tesselctl: sector %u is not the first sector of a zone\n", start);
      return 1;
    }
  }
  if (!d.ComputeGeometry(sectors, label.c_str())) {
    std::fprintf(stderr, "tesselctl: a zone of %u sectors cannot be formatted\n", sectors);
    return 1;
  }
  if (visible && !d.LockVolume()) return Fail("the volume is in use and cannot be locked");
  const bool ok = visible ? d.FormatVisible() : d.FormatAt(start);
  if (visible) d.UnlockVolume();
  if (!ok) return Fail("writing the file system failed or did not read back");
  std::printf(
      "formatted %u sectors as FAT%u, %u sectors per cluster; partition at zone sector %u\n",
      sectors, d.fatType, d.sectorsPerCluster, d.hiddenSectors);
  return 0;
}

int WriteProtect(CUSBDisk& d, const Args& args) {
  if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) return Usage("wp takes on or off");
  const bool on = args[0] == "on";
  if (!d.SetWriteProtect(on, d.currentLun)) return Fail("the drive refused the write protection");
  std::printf("write protection %s\n", d.IsWriteProtected(d.currentLun) ? "on" : "off");
  return 0;
}

}  // namespace

int RunDriveCommand(const std::string& drive, const Args& argsIn) {
  if (drive.rfind("emu:", 0) != 0 || drive.size() == 4)
    return Usage("--drive takes emu:DIR, the folder of an emulated drive");
  const std::string dir = drive.substr(4);
  Args args = argsIn;
  uint8_t lun = 0;
  bool verbose = false;
  for (;;) {
    if (args.size() >= 2 && args[0] == "--lun") {
      if (args[1] != "0" && args[1] != "1") return Usage("--lun takes 0 or 1");
      lun = static_cast<uint8_t>(args[1][0] - '0');
      args.erase(args.begin(), args.begin() + 2);
    } else if (!args.empty() && (args[0] == "--verbose" || args[0] == "-v")) {
      verbose = true;
      args.erase(args.begin());
    } else {
      break;
    }
  }
  if (args.empty()) return Usage(nullptr);
  const std::string verb = args[0];
  args.erase(args.begin());
  if (verb != "info" && verb != "format" && verb != "wp" && verb != "zone" && verb != "dosboot")
    return Usage(("unknown drive command '" + verb + "'").c_str());

  std::unique_ptr<IDeviceChannel> channel = OpenEmulatorChannel(dir);
  if (!channel) {
    std::fprintf(stderr, "tesselctl: %s holds no emulated drive\n", dir.c_str());
    return 1;
  }
  // A damaged folder is named as such, rather than as a system without drives
  // or a drive that is not ours.
  std::string damage;
  if (!emu::CEmuDrive(dir).Check(&damage)) return Fail(damage.c_str());
  if (verbose)
    channel = std::make_unique<CTracingChannel>(std::move(channel), [](const std::string& line) {
      std::fprintf(stderr, "  %s\n", line.c_str());
    });
  CDriveSession session(std::move(channel), lun);
  CUSBDisk& d = session.disk();
  if (d.accessMode == AccessNone) return Fail("the emulated system has no way to reach drives");
  if (!d.FindDrive()) {
    std::fprintf(stderr, "tesselctl: no drive of ours found in %s (unplugged, or not identified)\n",
                 dir.c_str());
    return 1;
  }
  // The unit's records and commands exist only on a drive that has it.
  if (d.currentLun >= d.lunCount) {
    std::fprintf(stderr, "tesselctl: the drive has no unit %u (it has %u)\n", d.currentLun,
                 d.lunCount);
    return 1;
  }
  if (verb == "info") return Info(d);
  if (verb == "format") return Format(d, args);
  if (verb == "zone") return RunZoneCommand(d, args);
  if (verb == "dosboot") return RunDosBootCommand(d, args);
  return WriteProtect(d, args);
}
