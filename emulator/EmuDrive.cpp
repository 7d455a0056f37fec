#include "emulator/EmuDrive.h"

#include "emulator/HostFiles.h"
#include "emulator/ZoneFiles.h"
#include "zone/FormatState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/Bytes.h"
#include "device/ConfigSector.h"
#include "device/ControllerIds.h"
#include "device/ControllerMemory.h"
#include "emulator/EmuCrypto.h"

namespace fs = std::filesystem;

namespace emu {

namespace {

constexpr uint32_t kDriveNoRootDir = 1, kDriveRemovable = 2, kDriveCdRom = 5;
constexpr uint32_t kVetoOutstandingOpen = 6, kVetoIllegalDeviceRequest = 8;

ScsiAnswer Lost() {
  return ScsiAnswer{};
}

std::string ZoneFolderName(bool privateZone) {
  return privateZone ? "private" : "public";
}

// Keeps the per-zone file folders in step with the state: while plugged, the
// visible zone's folder is named "view" (the target of the unit's Wine drive
// letter) and the other keeps its zone name; unplugged, both keep their names
// and the letter's target is gone.
void ArrangeViews(const std::string& dir, const EmuState& s) {
  // The CD unit's files: a plain folder, "view" while the drive is plugged.
  if (!s.cdSize) return;
  std::error_code ec;
  const fs::path unitDir = fs::path(dir) / "cd";
  fs::create_directories(unitDir, ec);
  const fs::path view = unitDir / "view", disc = unitDir / "disc";
  if (s.plugged && !fs::exists(view, ec)) {
    fs::create_directories(disc, ec);
    fs::rename(disc, view, ec);
  } else if (!s.plugged && fs::exists(view, ec)) {
    fs::rename(view, disc, ec);
  }
}

// What the letters' files depend on: power, units, zones, sizes, volume
// locks and controller memory (the key registers).
std::string MediumOf(const EmuState& s) {
  std::string m = std::to_string(s.plugged) + ' ' + std::to_string(s.diskUnits);
  for (const UnitState& u : s.units)
    m += ' ' + std::to_string(u.privateIn) + ' ' + std::to_string(u.start) + ' ' +
         std::to_string(u.publicSize) + ' ' + std::to_string(u.privateSize);
  for (uint64_t owner : s.volumeLock) m += ' ' + std::to_string(owner != 0);
  for (const auto& [address, value] : s.ram)
    m += ' ' + std::to_string(address) + '=' + std::to_string(value);
  return m;
}

// Each unit's public zone gets an empty FAT file system, as a drive leaves
// the factory.
bool FormatPublicZones(EmuState& s, CEmuFolder& folder, std::string* error) {
  CEmuController c(s, folder);
  for (int l = 0; l < s.diskUnits; ++l) {
    CFormatState f;
    const std::string label = "TESSEL";
    if (!f.ComputeGeometry(s.units[l].publicSize, label.c_str())) {
      *error = "the public zone of unit " + std::to_string(l) + " is too small to format";
      return false;
    }
    const std::vector<uint8_t> image = f.BuildMetadataImage();
    if (!c.WriteZone(l, false, 0, static_cast<uint32_t>(image.size() / 512), image.data())) {
      *error = "cannot write the file system of unit " + std::to_string(l);
      return false;
    }
  }
  return true;
}

std::string RandomSerial() {
  uint8_t r[22];
  RandomBytes(r, sizeof r);
  std::string s = "TSK";
  for (uint8_t b : r) s += static_cast<char>('0' + b % 10);
  return s;
}

// The secure sector of a fresh hardware-encrypting drive: every unit's keys
// wrapped under the empty password, as the drive leaves the factory.
std::vector<uint8_t> BuildSecureSector(uint8_t signature, const std::string& serial, int units) {
  using config::SecureRecord;
  std::vector<uint8_t> s(config::kSectorSize, 0);
  s[config::kSignature] = signature;
  s[config::kSignatureCheck] = static_cast<uint8_t>(~signature);
  const uint8_t emptyPassword[16] = {};
  uint8_t check[16];
  Md5(reinterpret_cast<const uint8_t*>(serial.data()), serial.size(), check);
  for (int l = 0; l < units; ++l) {
    uint8_t* rec = &s[config::SecureRecordAt(l)];
    uint8_t key[16];
    RandomBytes(key, 16);
    AesEncryptBlock(emptyPassword, key, rec + SecureRecord::kKeyA);
    RandomBytes(key, 16);
    AesEncryptBlock(emptyPassword, key, rec + SecureRecord::kKeyB);
    AesEncryptBlock(emptyPassword, check, rec + SecureRecord::kCheck);
  }
  return s;
}

struct OsRow {
  const char* name;
  uint32_t major, minor, build, platform;
};
constexpr OsRow kSystems[] = {
    {"95", 4, 0, 950, 1},     {"98", 4, 10, 1998, 1},  {"me", 4, 90, 3000, 1},
    {"nt4", 4, 0, 1381, 2},   {"2000", 5, 0, 2195, 2}, {"xp", 5, 1, 2600, 2},
    {"vista", 6, 0, 6000, 2},
};

bool ApplyOs(const std::string& name, EmuState& s, std::string* error) {
  for (const OsRow& r : kSystems)
    if (name == r.name) {
      s.osMajor = r.major;
      s.osMinor = r.minor;
      s.osBuild = r.build;
      s.osPlatform = r.platform;
      return true;
    }
  *error = "unknown system '" + name + "' (95, 98, me, nt4, 2000, xp, vista)";
  return false;
}

}  // namespace

std::string UnitViewFolder(const std::string& dir, int unit) {
  return (fs::path(dir) / (unit == kCdUnit ? std::string("cd") : "lun" + std::to_string(unit)) /
          "view")
      .string();
}

bool CEmuDrive::Create(const std::string& dir, const CreateOptions& o, std::string* error) {
  auto fail = [&](const std::string& why) {
    *error = why;
    return false;
  };
  // An empty name would make the current folder the drive's.
  if (dir.empty()) return fail("the drive needs a folder name");
  const Layout layout = LayoutOf(o.family, o.variant);
  if (o.variant != Variant::None && o.family != Family::A)
    return fail("variants M and W exist only on family A");
  if (o.secure && o.family != Family::B) return fail("--secure needs family B");
  if (o.mirrored && o.family != Family::A && o.family != Family::B)
    return fail("a mirrored configuration exists only on families A and B");
  if (o.blank && !o.mirrored) return fail("only a mirrored controller can start blank");
  if (o.luns != 1 && o.luns != 2) return fail("--luns must be 1 or 2");
  if ((o.luns == 2 || o.cdBytes) && layout == Layout::Legacy)
    return fail("two units and a CD unit need family B or family A variant M");
  if (o.sizeBytes % 512 || o.privateBytes % 512 || o.cdBytes % 2048)
    return fail("sizes must be whole sectors (512 bytes; the CD 2048 bytes)");
  if (o.serial.size() > 25) return fail("the serial holds at most 25 characters");
  if (!o.geometry.Plausible()) return fail("no flash part has that geometry");
  const uint64_t total = o.sizeBytes / 512, cd = o.cdBytes / 512, priv = o.privateBytes / 512;
  if (total > 0xFFFFFFF0ull) return fail("size too large for 32-bit sector addresses");
  if (total == 0) return fail("the drive needs a size above 0 (--size)");
  if (cd >= total) return fail("the CD unit does not fit the drive");
  if (o.unit0Bytes % 512) return fail("sizes must be whole sectors (512 bytes; the CD 2048 bytes)");
  if (o.unit0Bytes && o.luns != 2) return fail("the size of unit 0 is given only for two units");
  uint64_t unitSize[2] = {(total - cd) / uint64_t(o.luns), (total - cd) / uint64_t(o.luns)};
  if (o.unit0Bytes) {
    unitSize[0] = o.unit0Bytes / 512;
    if (unitSize[0] >= total - cd) return fail("unit 0 leaves no room for unit 1");
    unitSize[1] = total - cd - unitSize[0];
  }
  for (int l = 0; l < o.luns; ++l)
    if (priv >= unitSize[l]) return fail("the private zone must be smaller than its unit");
  std::string letters = o.letters.empty() ? "GHF" : o.letters;
  for (char c : letters)
    if (c < 'D' || c > 'Z') return fail("drive letters must be D to Z");
  // Letters not given are the first of G, H, F, then D to Z that is still free.
  for (char c : std::string("GHFDEIJKLMNOPQRSTUVWXYZ"))
    if (letters.size() < 3 && letters.find(c) == std::string::npos) letters += c;
  for (size_t i = 0; i < 3; ++i)
    if (letters.find(letters[i], i + 1) != std::string::npos)
      return fail("each unit needs a drive letter of its own");

  std::error_code ec;
  fs::create_directories(fs::path(dir), ec);
  CEmuFolder folder(dir);
  if (folder.HoldsDrive()) return fail("'" + dir + "' already holds an emulated drive");

  EmuState s;
  if (!ApplyOs(o.os, s, error)) return false;
  s.family = o.family;
  s.variant = o.variant;
  s.secure = o.secure;
  s.mirrored = o.mirrored;
  s.geometry = o.geometry;
  s.userSectors = static_cast<uint32_t>(total);
  s.diskUnits = o.luns;
  ConfigContents c;
  c.layout = layout;
  c.family = o.family;
  c.vid = o.vid ? o.vid : USB_VENDOR_ID;
  c.pid = o.pid ? o.pid : USB_PRODUCT_ID;
  c.serial = o.serial.empty() ? RandomSerial() : o.serial;
  // Every letter is reserved now: a later partition may bring unit 1 or the CD unit.
  for (int l = 0; l < 2; ++l) s.units[l].letter = letters[static_cast<size_t>(l)];
  s.cdLetter = letters[2];
  for (int l = 0; l < o.luns; ++l) {
    UnitState& u = s.units[l];
    u.start = l ? static_cast<uint32_t>(unitSize[0]) : 0;
    u.privateSize = static_cast<uint32_t>(priv);
    u.publicSize = static_cast<uint32_t>(unitSize[l] - priv);
    c.starts[l] = u.start;
    c.publicSizes[l] = u.publicSize;
    c.privateSizes[l] = u.privateSize;
  }
  c.records = o.luns;
  if (cd) {
    s.cdStart = static_cast<uint32_t>(total - cd);
    s.cdSize = static_cast<uint32_t>(cd);
    c.flags[o.luns] = 5;
    c.starts[o.luns] = s.cdStart;
    c.publicSizes[o.luns] = s.cdSize;
    c.records = o.luns + 1;
  }
  std::vector<uint8_t> config = BuildConfigSector(c);
  std::vector<uint8_t> secure;
  if (o.secure) secure = BuildSecureSector(c.signature, c.serial, o.luns);

  const uint32_t K = s.geometry.SectorsPerBlock();
  if (!folder.CreateImage(uint64_t(kSystemBlocks) * K + total, error)) return false;
  // Boot record: bytes 194-195 name the block of the version sector.
  uint8_t sector[512] = {};
  std::memcpy(sector, "TESSEL BOOT", 11);
  bytes::Put16BE(sector + mem::kVersionBlockField, kVersionBlock);
  bool ok = folder.WriteSectors(0, 1, sector);
  std::memset(sector, 0, sizeof sector);
  bytes::Put16BE(sector + mem::kVersionField, s.firmwareVersion);
  ok = ok && folder.WriteSectors(uint64_t(kVersionBlock) * K, 1, sector);
  if (o.mirrored) {
    if (!o.blank) {
      uint64_t page = uint64_t(kConfigBlockFirst) * K;
      uint32_t offset = o.family == Family::B ? 1 : 0;
      ok = ok && folder.WriteSectors(page + offset, 1, config.data());
      if (o.secure) ok = ok && folder.WriteSectors(page + 2, 1, secure.data());
    }
  } else {
    ok = ok && folder.WriteSectors(kRawConfigSector, 1, config.data());
    if (o.secure) ok = ok && folder.WriteSectors(kRawSecureSector, 1, secure.data());
  }
  if (!ok) return fail("cannot write the flash image in '" + dir + "'");
  s.plugged = o.plugged;
  if (o.plugged) {
    s.plugCount = 1;
    CEmuController(s, folder).PowerOn();
  }
  if (o.format && !FormatPublicZones(s, folder, error)) return false;
  if (!folder.SaveState(s, error)) return false;
  ArrangeViews(dir, s);
  if (o.plugged) {
    CZoneFiles(folder, s).Settle();
    if (!folder.SaveState(s, error)) return false;
  }
  return true;
}

bool CEmuDrive::Transact(const std::function<bool(EmuState&, CFaultSet&, bool*)>& fn,
                         std::string* error) {
  std::string localError;
  if (!error) error = &localError;
  CFolderLock lock(folder_);
  if (!lock.Locked()) {
    *error = "the drive folder '" + folder_.Dir() + "' is missing or held by a stuck process";
    return false;
  }
  EmuState s;
  CFaultSet faults;
  if (!folder_.LoadState(&s, error) || !folder_.LoadFaults(&faults, error)) return false;
  bool changed = false;
  const bool plugged = s.plugged;
  bool zoneIn[2] = {s.units[0].privateIn, s.units[1].privateIn};
  const int units = s.diskUnits;
  const std::string medium = MediumOf(s);
  bool result = fn(s, faults, &changed);
  // The letters' files follow the drive when what they show changed (the
  // previous operation left them settled).
  if (MediumOf(s) != medium) {
    const uint64_t writes = s.userWrites;
    CZoneFiles(folder_, s).Settle();
    changed = changed || s.userWrites != writes;
  }
  if (changed && !folder_.SaveState(s, error)) return false;
  if (faults.Changed() && !folder_.SaveFaults(faults, error)) return false;
  if (changed && (plugged != s.plugged || units != s.diskUnits ||
                  zoneIn[0] != s.units[0].privateIn || zoneIn[1] != s.units[1].privateIn))
    ArrangeViews(folder_.Dir(), s);
  return result;
}

bool CEmuDrive::Peek(EmuState* s, std::string* error) const {
  std::string localError;
#ifdef _WIN32
  // A file open for reading cannot be replaced on Windows, so readers there
  // keep out of a writer's way through the lock.
  CFolderLock lock(folder_);
  if (!lock.Locked()) return false;
#endif
  return folder_.LoadState(s, error ? error : &localError);
}

void CEmuDrive::PowerOff(EmuState& s) {
  s.plugged = false;
  s.ram.clear();
  s.preventRemoval = false;
  for (auto& owner : s.volumeLock) owner = 0;
  for (auto& u : s.units) u.privateIn = false;
}

namespace {

// The flash image must hold every physical sector of the drive: a short one
// (cut by a full disk, a copy) would read as erased flash past its end.
bool ImageFits(CEmuFolder& folder, const EmuState& s, std::string* error) {
  const uint64_t need = uint64_t(kSystemBlocks) * s.geometry.SectorsPerBlock() + s.userSectors;
  const uint64_t have = folder.ImageSectors();
  if (!std::filesystem::exists(std::filesystem::path(folder.PathOf("flash.img")))) {
    if (error) *error = "flash.img is missing in '" + folder.Dir() + "'";
    return false;
  }
  if (have < need) {
    if (error)
      *error = "flash.img in '" + folder.Dir() + "' is truncated: " + std::to_string(have) +
               " sectors, the drive has " + std::to_string(need);
    return false;
  }
  return true;
}

}  // namespace

bool CEmuDrive::Check(std::string* error) {
  EmuState s;
  CFaultSet faults;
  return folder_.LoadState(&s, error) && folder_.LoadFaults(&faults, error) &&
         ImageFits(folder_, s, error);
}

bool CEmuDrive::Plug(std::string* error) {
  return Transact(
      [&](EmuState& s, CFaultSet&, bool* changed) {
        if (!ImageFits(folder_, s, error)) return false;
        if (s.plugged) return true;
        s.plugged = true;
        ++s.plugCount;
        for (auto& owner : s.volumeLock) owner = 0;
        CEmuController(s, folder_).PowerOn();
        *changed = true;
        return true;
      },
      error);
}

bool CEmuDrive::Unplug(std::string* error) {
  return Transact(
      [&](EmuState& s, CFaultSet& faults, bool* changed) {
        if (!s.plugged) return true;
        CZoneFiles(folder_, s, &faults).Flush(-1, error);  // what cannot be stored is kept
        PowerOff(s);
        *changed = true;
        return true;
      },
      error);
}

bool CEmuDrive::Snapshot(EmuState* out, std::string* error) {
  return Peek(out, error);
}

bool CEmuDrive::SetLanguage(uint16_t langId, std::string* error) {
  return Transact(
      [&](EmuState& s, CFaultSet&, bool* changed) {
        s.language = langId;
        *changed = true;
        return true;
      },
      error);
}

bool CEmuDrive::SetOs(const std::string& os, std::string* error) {
  return Transact(
      [&](EmuState& s, CFaultSet&, bool* changed) {
        *changed = true;
        return ApplyOs(os, s, error);
      },
      error);
}

int CEmuDrive::UnitOfLetter(char letter) {
  EmuState s;
  if (!letter || !Peek(&s, nullptr) || !s.plugged) return -1;
  for (int l = 0; l < s.diskUnits; ++l)
    if (s.units[l].letter == letter) return l;
  return s.cdSize && s.cdLetter == letter ? kCdUnit : -1;
}

uint32_t CEmuDrive::DriveType(char letter) {
  int unit = UnitOfLetter(letter);
  if (unit < 0) return kDriveNoRootDir;
  return unit == kCdUnit ? kDriveCdRom : kDriveRemovable;
}

bool CEmuDrive::OpenVolume(int unit) {
  return Transact(
      [&](EmuState& s, CFaultSet& faults, bool*) {
        if (!s.plugged || (unit == kCdUnit ? !s.cdSize : unit >= s.diskUnits)) return false;
        return !faults.Fire(FaultKind::Open, nullptr, nullptr);
      },
      nullptr);
}

bool CEmuDrive::LockVolume(int unit, uint64_t owner) {
  return Transact(
      [&](EmuState& s, CFaultSet& faults, bool* changed) {
        if (!s.plugged || unit < 0 || unit > 2) return false;
        if (faults.Fire(FaultKind::Lock, nullptr, nullptr)) return false;
        if (s.volumeLock[unit] && s.volumeLock[unit] != owner) return false;
        if (unit < 2 && !s.volumeLock[unit]) {
          CZoneFiles(folder_, s, &faults).Flush(unit, nullptr);
          if (!s.plugged) {  // the power went during the flush
            *changed = true;
            return false;
          }
        }
        s.volumeLock[unit] = owner;
        *changed = true;
        return true;
      },
      nullptr);
}

bool CEmuDrive::UnlockVolume(int unit, uint64_t owner) {
  return Transact(
      [&](EmuState& s, CFaultSet&, bool* changed) {
        if (!s.plugged || unit < 0 || unit > 2 || s.volumeLock[unit] != owner) return false;
        s.volumeLock[unit] = 0;
        if (unit < 2) CZoneFiles(folder_, s).Refresh(unit);
        *changed = true;
        return true;
      },
      nullptr);
}

void CEmuDrive::ReleaseVolume(int unit, uint64_t owner) {
  Transact(
      [&](EmuState& s, CFaultSet&, bool* changed) {
        if (unit >= 0 && unit <= 2 && s.volumeLock[unit] == owner && owner) {
          s.volumeLock[unit] = 0;
          *changed = true;
          if (unit < 2) CZoneFiles(folder_, s).Refresh(unit);  // as an unlock
        }
        return true;
      },
      nullptr);
}

uint32_t CEmuDrive::DeviceNumberOf(int unit) {
  EmuState s;
  if (!Peek(&s, nullptr) || !s.plugged) return ~0u;
  if (unit >= 0 && unit < s.diskUnits) return s.deviceNumber + static_cast<uint32_t>(unit);
  if (unit == kCdUnit && s.cdSize) return s.deviceNumber + 2;
  return ~0u;
}

ScsiAnswer CEmuDrive::Execute(int unit, uint8_t lunField, const uint8_t* cdb, bool dataIn,
                              uint8_t* data, uint32_t length) {
  ScsiAnswer answer;
  Transact(
      [&](EmuState& s, CFaultSet& faults, bool* changed) {
        if (!s.plugged || (unit == kCdUnit ? !s.cdSize : unit < 0 || unit >= s.diskUnits))
          return false;
        FaultRule rule;
        if (faults.Fire(FaultKind::Vanish, cdb, &rule)) {
          PowerOff(s);
          *changed = true;
          return false;
        }
        if (faults.Fire(FaultKind::Fail, cdb, &rule)) return false;
        if (faults.Fire(FaultKind::Refuse, cdb, &rule)) {
          answer = ScsiAnswer{true, kStatusCheckCondition, kSenseHardwareError, 0};
          return true;
        }
        if (length && faults.Fire(FaultKind::Short, cdb, &rule)) {
          // The data phase ends halfway: a read hands over half of what the
          // controller produced, a write never reaches the controller.
          answer = ScsiAnswer{true, kStatusGood, kSenseNone, length / 2};
          if (dataIn) {
            std::vector<uint8_t> whole(length, 0);
            CEmuController controller(s, folder_);
            const ScsiAnswer full =
                controller.Execute(unit, lunField, cdb, dataIn, whole.data(), length);
            if (full.status) answer = full;
            std::memcpy(data, whole.data(), answer.dataLength);
            *changed = controller.Dirty();
          }
          return true;
        }
        std::optional<uint32_t> torn;
        if (faults.Fire(FaultKind::Torn, cdb, &rule)) torn = rule.sectors;
        CEmuController controller(s, folder_);
        answer = controller.Execute(unit, lunField, cdb, dataIn, data, length, torn);
        if (torn) {
          answer = Lost();
          PowerOff(s);
        }
        *changed = controller.Dirty() || torn.has_value();
        return true;
      },
      nullptr);
  return answer;
}

int CEmuDrive::UnitAtAspi(uint8_t adapter, uint8_t target, uint8_t lun) {
  EmuState s;
  if (!Peek(&s, nullptr) || !s.plugged || adapter != s.aspiAdapter || target != s.aspiTarget)
    return -1;
  if (lun < s.diskUnits) return lun;
  return s.cdSize && lun == s.diskUnits ? kCdUnit : -1;
}

uint32_t CEmuDrive::AspiSupportInfo() {
  EmuState s;
  if (!Peek(&s, nullptr)) return 0;
  return (1u << 8) | s.aspiAdapterCount;  // status 1: completed
}

bool CEmuDrive::AspiFault(FaultKind kind, const uint8_t* cdb) {
  return Transact(
      [&](EmuState&, CFaultSet& faults, bool*) { return faults.Fire(kind, cdb, nullptr); },
      nullptr);
}

std::vector<DeviceRecord> CEmuDrive::DeviceRecords(bool allClasses) {
  std::vector<DeviceRecord> list;
  Transact(
      [&](EmuState& s, CFaultSet&, bool*) {
        // The PC's own disk comes first; it sits on no ASPI target of ours.
        list.push_back({"GENERIC IDE  DISK TYPE47",
                        {"GenDisk"},
                        {{"Manufacturer", "(Standard disk drives)"},
                         {"CurrentDriveLetterAssignment", "C"},
                         {"SCSITargetID", "1"},
                         {"SCSILUN", "0"}},
                        false});
        if (allClasses) {
          list.push_back({"USB Root Hub", {"USB\\ROOT_HUB"}, {}, false});
          list.push_back({"USB Optical Mouse", {"USB\\VID_046D&PID_C077&REV_7200"}, {}, false});
        }
        if (!s.plugged) return true;
        uint8_t config[512];
        CEmuController controller(s, folder_);
        controller.ReadEffectiveConfig(false, config);
        char usb[64];
        std::snprintf(usb, sizeof usb, "USB\\VID_%.4X&PID_%.4X", USB_VENDOR_ID, USB_PRODUCT_ID);
        if (config::SignatureOk(config))
          std::snprintf(usb, sizeof usb, "USB\\VID_%.4X&PID_%.4X",
                        bytes::Get16LE(config + config::kVendorId),
                        bytes::Get16LE(config + config::kProductId));
        if (allClasses)
          list.push_back(
              {"USB Mass Storage Device", {std::string(usb) + "&REV_0100", usb}, {}, true});
        for (int l = 0; l < s.diskUnits; ++l)
          list.push_back({"TESSEL Flash Disk",
                          {"USBSTOR\\DiskTESSEL__Flash_Disk______1.00", "GenDisk"},
                          {{"Manufacturer", "TESSEL"},
                           {"CurrentDriveLetterAssignment", std::string(1, s.units[l].letter)},
                           {"SCSITargetID", std::to_string(s.aspiTarget)},
                           {"SCSILUN", std::to_string(l)}},
                          true});
        if (allClasses && s.cdSize)
          list.push_back({"TESSEL CD-ROM",
                          {"USBSTOR\\CdRomTESSEL__CD-ROM__________1.00", "GenCdRom"},
                          {{"Manufacturer", "TESSEL"},
                           {"CurrentDriveLetterAssignment", std::string(1, s.cdLetter)}},
                          true});
        return true;
      },
      nullptr);
  return list;
}

bool CEmuDrive::RemoveDevice(const DeviceRecord& record) {
  if (!record.removable) return false;
  return Transact(
      [&](EmuState& s, CFaultSet&, bool* changed) {
        if (!s.plugged) return false;
        CZoneFiles(folder_, s).Flush(-1, nullptr);
        PowerOff(s);
        *changed = true;
        return true;
      },
      nullptr);
}

uint32_t CEmuDrive::RequestEject() {
  uint32_t veto = kVetoIllegalDeviceRequest;
  Transact(
      [&](EmuState& s, CFaultSet& faults, bool* changed) {
        if (!s.plugged) return false;
        const bool locked = s.volumeLock[0] || s.volumeLock[1] || s.volumeLock[2];
        if (faults.Fire(FaultKind::EjectVeto, nullptr, nullptr) || s.preventRemoval || locked) {
          veto = kVetoOutstandingOpen;
          return false;
        }
        CZoneFiles(folder_, s, &faults).Flush(-1, nullptr);
        PowerOff(s);
        veto = 0;
        *changed = true;
        return true;
      },
      nullptr);
  return veto;
}

bool CEmuDrive::AddFault(const FaultRule& rule, std::string* error) {
  return Transact(
      [&](EmuState&, CFaultSet& faults, bool*) {
        faults.Add(rule);
        return true;
      },
      error);
}

// Clearing needs no reading of the old rules, so it is also the way out of a
// damaged faults file.
bool CEmuDrive::ClearFaults(std::string* error) {
  CFolderLock lock(folder_);
  if (!lock.Locked()) {
    *error = "the drive folder '" + folder_.Dir() + "' is missing or held by a stuck process";
    return false;
  }
  EmuState s;
  return folder_.LoadState(&s, error) && folder_.SaveFaults(CFaultSet(), error);
}

bool CEmuDrive::ListFaults(std::vector<FaultRule>* out, std::string* error) {
  return Transact(
      [&](EmuState&, CFaultSet& faults, bool*) {
        *out = faults.Rules();
        return true;
      },
      error);
}

bool CEmuDrive::WithController(const std::function<void(CEmuController&, EmuState&)>& fn,
                               std::string* error) {
  return Transact(
      [&](EmuState& s, CFaultSet&, bool* changed) {
        CEmuController controller(s, folder_);
        fn(controller, s);
        *changed = controller.Dirty();
        return true;
      },
      error);
}

bool CEmuDrive::ExportZone(int unit, bool privateZone, const std::string& file, std::string* error,
                           bool partitionOnly, uint32_t headSectors) {
  return Transact(
      [&](EmuState& s, CFaultSet&, bool*) {
        if (unit < 0 || unit >= s.diskUnits) {
          *error = "the drive has no unit " + std::to_string(unit);
          return false;
        }
        const UnitState& u = s.units[unit];
        uint32_t size = privateZone ? u.privateSize : u.publicSize;
        if (!size) {
          *error =
              "unit " + std::to_string(unit) + " has no " + ZoneFolderName(privateZone) + " zone";
          return false;
        }
        CZoneFiles(folder_, s).Flush(unit, nullptr);  // the files at the letter first
        CEmuController controller(s, folder_);
        std::vector<uint8_t> buf(128 * 512);
        uint32_t first = 0;
        if (partitionOnly) {
          if (!controller.ReadZone(unit, privateZone, 0, 1, buf.data()) || buf[510] != 0x55 ||
              buf[511] != 0xAA) {
            *error = "the zone holds no partition table";
            return false;
          }
          first = bytes::Get32LE(&buf[0x1BE + 8]);
          uint32_t count = bytes::Get32LE(&buf[0x1BE + 12]);
          if (!count || first >= size || count > size - first) {
            *error = "the zone's first partition does not lie inside the zone";
            return false;
          }
          size = first + count;
        }
        std::ofstream out(fs::path(file), std::ios::binary | std::ios::trunc);
        if (!out) {
          *error = "cannot write '" + file + "'";
          return false;
        }
        uint32_t chunks = 0;
        const uint32_t readEnd = headSectors && headSectors < size ? headSectors : size;
        for (uint32_t done = first; done < readEnd;) {
          uint32_t n = std::min<uint32_t>(128, readEnd - done);
          if (!controller.ReadZone(unit, privateZone, done, n, buf.data())) {
            *error = "the flash image is shorter than the zone";
            return false;
          }
          // Zero chunks become holes: a 32 GiB zone exports as a sparse file.
          const std::streamsize bytes = std::streamsize(n) * 512;
          if (std::all_of(buf.begin(), buf.begin() + bytes, [](uint8_t b) { return b == 0; }))
            out.seekp(bytes, std::ios::cur);
          else
            out.write(reinterpret_cast<const char*>(buf.data()), bytes);
          done += n;
          if (++chunks % 1024 == 0) folder_.TouchLock();  // every 64 MiB
        }
        out.close();
        std::error_code ec;
        if (out) fs::resize_file(fs::path(file), uint64_t{size - first} * 512, ec);  // a hole at the end
        if (!out || ec) *error = "cannot write '" + file + "'";
        return static_cast<bool>(out) && !ec;
      },
      error);
}

namespace {

bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// Splits "a/b\\c" into its parts.
std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path + "/") {
    if (c == '/' || c == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return parts;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

const FatNode* FindNode(const FatNode& root, const std::string& path) {
  const FatNode* at = &root;
  for (const std::string& part : PathParts(path)) {
    const FatNode* next = nullptr;
    for (const FatNode& c : at->children)
      if (SameName(c.name, part)) next = &c;
    if (!next) return nullptr;
    at = next;
  }
  return at;
}

// Copies a host file or folder with its time and attributes.
bool CopyHost(const fs::path& from, const fs::path& to, std::string* error) {
  std::error_code ec;
  const bool dir = fs::is_directory(from, ec);
  if (dir) {
    fs::create_directories(to, ec);
    for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
      if (!CopyHost(it->path(), to / it->path().filename(), error)) return false;
  } else if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec)) {
    *error = "cannot copy " + from.string() + ": " + ec.message();
    return false;
  }
  SetHostModified(to.string(), HostModified(from.string()));
  SetHostAttributes(to.string(), dir, HostAttributes(from.string(), dir));
  return true;
}

}  // namespace

bool CEmuDrive::WithZoneFiles(int unit,
                              const std::function<bool(EmuState&, CFatVolume&, const FatNode&)>& fn,
                              std::string* error) {
  return Transact(
      [&](EmuState& s, CFaultSet&, bool*) {
        if (!s.plugged) return Fail(error, "the drive is unplugged");
        if (unit < 0 || unit >= s.diskUnits)
          return Fail(error, "the drive has no unit " + std::to_string(unit));
        CZoneFiles(folder_, s).Flush(unit, nullptr);  // the files at the letter first
        CEmuController c(s, folder_);
        CFatVolume v;
        FatNode root;
        return v.Open(ZoneDisk(c, s, unit, s.units[unit].privateIn), error) &&
               v.ReadTree(&root, error) && fn(s, v, root);
      },
      error);
}

bool CEmuDrive::ListFiles(int unit, FatNode* root, std::string* error) {
  return WithZoneFiles(
      unit,
      [&](EmuState&, CFatVolume&, const FatNode& tree) {
        *root = tree;
        return true;
      },
      error);
}

bool CEmuDrive::CopyFromDrive(int unit, const std::string& drivePath, const std::string& hostPath,
                              std::string* error) {
  return WithZoneFiles(
      unit,
      [&](EmuState&, CFatVolume& v, const FatNode& root) {
        const FatNode* node = FindNode(root, drivePath);
        if (!node) return Fail(error, "no '" + drivePath + "' on the drive");
        std::error_code ec;
        fs::path target = fs::path(hostPath);
        if (fs::is_directory(target, ec) && !PathParts(drivePath).empty())
          target /= fs::path(std::u8string(node->name.begin(), node->name.end()));
        FatNode holder;
        holder.directory = true;
        if (node->directory && PathParts(drivePath).empty()) {
          holder = *node;
        } else {
          holder.children.push_back(*node);
          holder.children.back().name = target.filename().string();
          target = target.parent_path().empty() ? fs::path(".") : target.parent_path();
        }
        return ExtractTree(v, holder, target.string(), error);
      },
      error);
}

bool CEmuDrive::CopyToDrive(int unit, const std::string& hostPath, const std::string& drivePath,
                            std::string* error) {
  std::error_code ec;
  if (!fs::exists(fs::path(hostPath), ec)) return Fail(error, "no '" + hostPath + "'");
  return WithZoneFiles(
      unit,
      [&](EmuState& s, CFatVolume& v, const FatNode& root) {
        // The zone's files and the new ones are put together in a work
        // folder and written as the zone's new content.
        const fs::path work = fs::path(folder_.PathOf("lun" + std::to_string(unit))) / "copy.tmp";
        RemoveHostTree(work.string());
        bool ok = ExtractTree(v, root, work.string(), error);
        if (ok) {
          const FatNode* node = FindNode(root, drivePath);
          fs::path target = work;
          for (const std::string& part : PathParts(drivePath)) target /= part;
          if (node && node->directory)
            target /= fs::path(hostPath).filename();
          else if (!node && !PathParts(drivePath).empty() &&
                   !fs::is_directory(target.parent_path(), ec))
            ok =
                Fail(error, "no folder '" + target.parent_path().lexically_relative(work).string() +
                                "' on the drive");
          if (ok && node && !node->directory) RemoveHostTree(target.string());
          ok = ok && CopyHost(fs::path(hostPath), target, error) &&
               StoreHostTree(v, work.string(), error);
        }
        RemoveHostTree(work.string());
        CZoneFiles(folder_, s).Refresh(unit);
        return ok;
      },
      error);
}

}  // namespace emu
