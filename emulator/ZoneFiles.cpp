#include "emulator/ZoneFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "emulator/EmuDrive.h"
#include "emulator/HostFiles.h"

namespace fs = std::filesystem;

namespace emu {

namespace {

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

std::string Utf8Name(const fs::path& p) {
  const auto u8 = p.filename().u8string();
  return std::string(u8.begin(), u8.end());
}

fs::path FromUtf8(const std::string& s) {
  return fs::path(std::u8string(s.begin(), s.end()));
}

bool ScanInto(const fs::path& folder, FatNode* dir, int depth, std::string* error) {
  if (depth > 32) return Fail(error, "folders nest too deep in " + folder.string());
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    entries.push_back(*it);
  if (ec) return Fail(error, "cannot read the folder " + folder.string() + ": " + ec.message());
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) {
              return a.path().filename() < b.path().filename();
            });
  for (const fs::directory_entry& e : entries) {
    FatNode n;
    n.name = Utf8Name(e.path());
    if (n.name.rfind(".windows-", 0) == 0) continue;  // Wine's label and serial files
    n.directory = e.is_directory(ec);
    const std::string path = e.path().string();
    n.attributes = HostAttributes(path, n.directory);
    n.mtime = HostModified(path);
    n.source = path;
    if (n.directory) {
      if (!ScanInto(e.path(), &n, depth + 1, error)) return false;
    } else {
      n.size = e.file_size(ec);
      if (ec) return Fail(error, "cannot read " + path);
    }
    dir->children.push_back(std::move(n));
  }
  return true;
}

// One line per file and folder: what the folder held when it was last in
// step with its zone. Times to FAT's two seconds.
void Manifest(const FatNode& dir, const std::string& prefix, std::ostream& out) {
  for (const FatNode& c : dir.children) {
    const std::string path = prefix + "/" + c.name;
    out << (c.directory ? "d " : "f ") << c.size << ' ' << (c.directory ? 0 : c.mtime / 2) << ' '
        << int(c.attributes) << ' ' << path << '\n';
    if (c.directory) Manifest(c, path, out);
  }
}

std::string ManifestOf(const std::string& folder) {
  FatNode root;
  std::string ignored;
  if (!ScanHostTree(folder, &root, &ignored)) return "?";
  std::ostringstream out;
  Manifest(root, "", out);
  return out.str();
}

}  // namespace

FatDisk ZoneDisk(CEmuController& c, const EmuState& s, int unit, bool privateZone) {
  FatDisk d;
  d.sectors = privateZone ? s.units[unit].privateSize : s.units[unit].publicSize;
  d.read = [&c, unit, privateZone](uint32_t lba, uint32_t n, uint8_t* out) {
    return c.ReadZone(unit, privateZone, lba, n, out);
  };
  d.write = [&c, unit, privateZone](uint32_t lba, uint32_t n, const uint8_t* in) {
    return c.WriteZone(unit, privateZone, lba, n, in);
  };
  return d;
}

bool ScanHostTree(const std::string& folder, FatNode* root, std::string* error) {
  *root = FatNode();
  root->directory = true;
  return ScanInto(fs::path(folder), root, 0, error);
}

bool ExtractTree(CFatVolume& volume, const FatNode& root, const std::string& dest,
                 std::string* error) {
  std::error_code ec;
  fs::create_directories(fs::path(dest), ec);
  if (ec) return Fail(error, "cannot create " + dest + ": " + ec.message());
  for (const FatNode& c : root.children) {
    const fs::path target = fs::path(dest) / FromUtf8(c.name);
    if (c.directory) {
      if (!ExtractTree(volume, c, target.string(), error)) return false;
    } else {
      std::ofstream out(target, std::ios::binary | std::ios::trunc);
      if (!out) return Fail(error, "cannot create " + target.string());
      if (!volume.ReadFile(
              c,
              [&](const uint8_t* p, size_t n) {
                out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
                return static_cast<bool>(out);
              },
              error))
        return false;
      out.close();
      if (!out) return Fail(error, "cannot write " + target.string());
    }
    SetHostModified(target.string(), c.mtime);
    if (!SetHostAttributes(target.string(), c.directory, c.attributes))
      return Fail(error, "cannot set the attributes of " + target.string());
  }
  return true;
}

bool StoreHostTree(CFatVolume& volume, const std::string& folder, std::string* error) {
  FatNode root;
  if (!ScanHostTree(folder, &root, error)) return false;
  if (volume.BytesNeeded(root) > volume.TotalBytes())
    return Fail(error, "the files do not fit the zone (" +
                           std::to_string(volume.BytesNeeded(root)) + " bytes of " +
                           std::to_string(volume.TotalBytes()) + ")");
  return volume.WriteTree(
      root,
      [](const std::string& source, const std::function<bool(const uint8_t*, size_t)>& sink) {
        std::ifstream in(fs::path(source), std::ios::binary);
        if (!in) return false;
        std::vector<char> buf(1 << 16);
        while (in) {
          in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
          const std::streamsize got = in.gcount();
          if (got > 0 && !sink(reinterpret_cast<const uint8_t*>(buf.data()), size_t(got)))
            return false;
        }
        return in.eof();
      },
      error);
}

// --- the record of each unit's folder ------------------------------------------

struct CZoneFiles::Record {
  std::string status = "none";  // none, mounted, flushing, unreadable
  int zone = 0;                 // 1: the private zone
  std::string fingerprint;      // the medium the folder was read from (or found unreadable)
  std::string manifest;         // the folder's files as read
};

namespace {

// A fingerprint without the count of sector writes: which zone, sizes,
// power cycle and keys the folder belongs to.
std::string Medium(const std::string& fingerprint) {
  std::istringstream in(fingerprint);
  std::string out, word;
  for (int i = 0; in >> word; ++i)
    if (i != 1) out += word + ' ';
  return out;
}

std::string RecordName(int unit) {
  return "lun" + std::to_string(unit) + "/sync.state";
}

}  // namespace

bool CZoneFiles::Load(int unit, Record* r) const {
  std::ifstream in(fs::path(folder_.PathOf(RecordName(unit))), std::ios::binary);
  if (!in) return false;
  std::string line;
  std::getline(in, r->status);
  std::getline(in, line);
  r->zone = line == "1";
  std::getline(in, r->fingerprint);
  std::ostringstream rest;
  rest << in.rdbuf();
  r->manifest = rest.str();
  return true;
}

void CZoneFiles::Save(int unit, const Record& r) const {
  std::error_code ec;
  fs::create_directories(fs::path(folder_.PathOf("lun" + std::to_string(unit))), ec);
  folder_.WriteFileAtomic(
      RecordName(unit),
      r.status + "\n" + std::to_string(r.zone) + "\n" + r.fingerprint + "\n" + r.manifest, nullptr);
}

std::string CZoneFiles::Fingerprint(int unit, bool privateZone) const {
  const UnitState& u = s_.units[unit];
  std::ostringstream f;
  f << (privateZone ? 1 : 0) << ' ' << s_.userWrites << ' ' << u.start << ' ' << u.publicSize << ' '
    << u.privateSize;
  if (privateZone && s_.secure) {
    // Which keys the zone is read under (a hash: the keys never reach a file).
    CEmuController c(s_, folder_);
    uint8_t a[16], b[16];
    c.GetKeys(a, b);
    uint32_t h = 2166136261u;
    for (int i = 0; i < 16; ++i) h = (h ^ a[i]) * 16777619u, h = (h ^ b[i]) * 16777619u;
    f << ' ' << h;
  }
  return f.str();
}

void CZoneFiles::KeepAside(int unit, Record* r) {
  const fs::path unitDir = fs::path(folder_.PathOf("lun" + std::to_string(unit)));
  std::error_code ec;
  for (int k = 1; k < 10000; ++k) {
    const fs::path aside = unitDir / ("unsaved-" + std::to_string(k));
    if (fs::exists(aside, ec)) continue;
    fs::rename(unitDir / "view", aside, ec);
    break;
  }
  r->status = "none";
  Save(unit, *r);
}

FatDisk CZoneFiles::FlushDisk(CEmuController& c, int unit, bool privateZone) {
  FatDisk d = ZoneDisk(c, s_, unit, privateZone);
  if (!faults_) return d;
  auto plain = d.write;
  d.write = [this, plain](uint32_t lba, uint32_t n, const uint8_t* in) {
    if (!s_.plugged) return false;
    static const uint8_t kWrite10[10] = {0x2A};
    FaultRule rule;
    if (faults_->Fire(FaultKind::Vanish, kWrite10, &rule)) {
      CEmuDrive::PowerOff(s_);
      return false;
    }
    if (faults_->Fire(FaultKind::Torn, kWrite10, &rule)) {
      if (rule.sectors) plain(lba, std::min<uint32_t>(n, rule.sectors), in);
      CEmuDrive::PowerOff(s_);
      return false;
    }
    return plain(lba, n, in);
  };
  return d;
}

void CZoneFiles::SaveFigures(int unit, const CFatVolume* volume) const {
  const std::string name = "lun" + std::to_string(unit) + "/volume.info";
  if (!volume) {
    std::error_code ec;
    fs::remove(fs::path(folder_.PathOf(name)), ec);
    return;
  }
  folder_.WriteFileAtomic(name,
                          std::to_string(volume->TotalBytes()) + " " +
                              std::to_string(volume->FreeBytes()) + " " +
                              std::to_string(volume->ClusterBytes()) + "\n",
                          nullptr);
}

bool CZoneFiles::FlushUnit(int unit, Record* r, std::string* error) {
  const std::string view = UnitViewFolder(folder_.Dir(), unit);
  std::error_code ec;
  if ((r->status != "mounted" && r->status != "flushing") || !fs::is_directory(fs::path(view), ec))
    return true;
  if (r->status == "mounted" && ManifestOf(view) == r->manifest) return true;  // nothing new
  // The zone must still be the one the folder was read from, under the same keys.
  const std::string now = Fingerprint(unit, r->zone == 1);
  if (Medium(now) != Medium(r->fingerprint)) {
    KeepAside(unit, r);
    return Fail(error,
                "the zone changed before the files at the letter reached it; they are kept "
                "in lun" +
                    std::to_string(unit) + "/unsaved-*");
  }
  if (r->status == "mounted" && now != r->fingerprint) {
    // Sectors were written under a folder with unflushed changes: the medium wins.
    KeepAside(unit, r);
    return Fail(error,
                "the zone was written while the letter had unsaved files; they are kept "
                "in lun" +
                    std::to_string(unit) + "/unsaved-*");
  }
  CEmuController c(s_, folder_);
  CFatVolume volume;
  if (!volume.Open(FlushDisk(c, unit, r->zone == 1), error)) {
    KeepAside(unit, r);
    return false;
  }
  r->status = "flushing";
  Save(unit, *r);
  if (!StoreHostTree(volume, view, error))
    return false;  // stays "flushing": done again later  // stays "flushing": done again later
  r->status = "mounted";
  r->fingerprint = Fingerprint(unit, r->zone == 1);
  r->manifest = ManifestOf(view);
  Save(unit, *r);
  SaveFigures(unit, &volume);
  return true;
}

bool CZoneFiles::Flush(int unit, std::string* error) {
  bool ok = true;
  for (int l = 0; l < s_.diskUnits; ++l) {
    if (unit >= 0 && l != unit) continue;
    Record r;
    if (Load(l, &r) && !FlushUnit(l, &r, error)) ok = false;
  }
  return ok;
}

void CZoneFiles::Mount(int unit, Record* r) {
  const std::string view = UnitViewFolder(folder_.Dir(), unit);
  const std::string fresh = view + ".new";
  const bool privateZone = s_.units[unit].privateIn;
  RemoveHostTree(fresh);
  CEmuController c(s_, folder_);
  CFatVolume volume;
  FatNode root;
  std::string error;
  const uint32_t size = privateZone ? s_.units[unit].privateSize : s_.units[unit].publicSize;
  const bool readable = size && volume.Open(ZoneDisk(c, s_, unit, privateZone), &error) &&
                        volume.ReadTree(&root, &error) && ExtractTree(volume, root, fresh, &error);
  // The folder goes only when nothing holds a file in it open (Windows
  // refuses); otherwise the record stays and the next operation tries again.
  std::error_code ec;
  if (!RemoveHostTree(view) && fs::exists(fs::path(view), ec)) {
    RemoveHostTree(fresh);
    return;
  }
  r->zone = privateZone;
  r->fingerprint = Fingerprint(unit, privateZone);
  r->manifest.clear();
  r->status = "unreadable";
  if (!readable) {
    RemoveHostTree(fresh);
    SaveFigures(unit, nullptr);
  } else {
    SaveFigures(unit, &volume);
    // Wine takes a folder's volume label and serial from these two files.
    std::ofstream(fs::path(fresh) / ".windows-label") << volume.Label() << '\n';
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08x", volume.Serial());
    std::ofstream(fs::path(fresh) / ".windows-serial") << serial << '\n';
    fs::rename(fs::path(fresh), fs::path(view), ec);
    r->status = ec ? "none" : "mounted";
    r->manifest = ManifestOf(view);
  }
  Save(unit, *r);
}

void CZoneFiles::Settle() {
  for (int l = 0; l < 2; ++l) {
    const std::string view = UnitViewFolder(folder_.Dir(), l);
    std::error_code ec;
    Record r;
    const bool known = Load(l, &r);
    const bool present = s_.plugged && l < s_.diskUnits;
    const fs::path pending = fs::path(folder_.PathOf("lun" + std::to_string(l))) / "pending";
    if (!present) {
      if (!known) continue;
      if (fs::exists(fs::path(view), ec)) {
        // Normally in step already (unplugging is a flush point). Files the
        // power took before they reached the zone wait for the next plug.
        const bool unsaved =
            r.status == "flushing" || (r.status == "mounted" && ManifestOf(view) != r.manifest);
        if (unsaved && !fs::exists(pending, ec)) {
          fs::rename(fs::path(view), pending, ec);
          r.status = "pending";
          Save(l, r);
          continue;
        }
        if (unsaved) KeepAside(l, &r);
        RemoveHostTree(view);
      }
      if (r.status != "none" && r.status != "pending") {
        r.status = "none";
        Save(l, r);
      }
      continue;
    }
    if (known && r.status == "pending") {
      // Back from a power loss: the folder is flushed again, into its zone
      // if that still reads under the same keys, or else kept aside.
      RemoveHostTree(view);
      fs::rename(pending, fs::path(view), ec);
      r.status = "flushing";
      Save(l, r);
    }
    if (s_.volumeLock[l]) continue;  // locked: left as it is until the unlock
    const bool privateZone = s_.units[l].privateIn;
    const std::string now = Fingerprint(l, privateZone);
    const bool shown = fs::is_directory(fs::path(view), ec);
    // Sector writes alone do not refresh a folder in use, as Windows keeps
    // its view of a mounted volume; an unlock or a new plug does (Refresh).
    if (known && r.status == "mounted" && Medium(r.fingerprint) == Medium(now) && shown) continue;
    if (known && r.status == "unreadable" && Medium(r.fingerprint) == Medium(now) && !shown)
      continue;
    Reread(l, &r, known);
  }
}

void CZoneFiles::Reread(int unit, Record* r, bool known) {
  std::error_code ec;
  const bool shown = fs::is_directory(fs::path(UnitViewFolder(folder_.Dir(), unit)), ec);
  if (known && shown && (r->status == "mounted" || r->status == "flushing")) {
    std::string error;
    FlushUnit(unit, r, &error);           // into the zone it was read from, or kept aside
    if (r->status == "flushing") return;  // could not finish: the folder stays as it is
  }
  Mount(unit, r);
  folder_.TouchLock();
}

void CZoneFiles::Refresh(int unit) {
  if (!s_.plugged || unit >= s_.diskUnits || s_.volumeLock[unit]) return;
  Record r;
  const bool known = Load(unit, &r);
  const std::string now = Fingerprint(unit, s_.units[unit].privateIn);
  std::error_code ec;
  const bool shown = fs::is_directory(fs::path(UnitViewFolder(folder_.Dir(), unit)), ec);
  if (known && r.status == "mounted" && r.fingerprint == now && shown) return;
  if (known && r.status == "unreadable" && r.fingerprint == now && !shown) return;
  Reread(unit, &r, known);
}

}  // namespace emu
