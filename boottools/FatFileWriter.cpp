#include "boottools/FatFileWriter.h"

#include <cctype>
#include <cstring>

#include "base/Bytes.h"
#include "device/USBDisk.h"

namespace dosboot {
namespace {

using bytes::Get16LE;
using bytes::Get32LE;
using bytes::Put16LE;
using bytes::Put32LE;

constexpr uint32_t kSector = 512;

struct Volume {
  bool fat16 = true;
  uint32_t start = 0, fatLba = 0, fatSectors = 0, fats = 0;
  uint32_t rootLba = 0, rootSectors = 0, rootCluster = 0;
  uint32_t dataLba = 0, clusters = 0, spc = 0;
  uint32_t infoLba = 0, infoBackupLba = 0;  // FAT32 FSInfo sectors, 0 when none

  uint32_t ClusterLba(uint32_t c) const { return dataLba + (c - 2) * spc; }
  uint32_t EntriesPerSector() const { return fat16 ? 256 : 128; }
};

bool ReadVolume(CUSBDisk& d, Volume* v) {
  uint8_t s[kSector];
  if (!d.ReadSectors(s, 0, 1) || Get16LE(s + 510) != 0xAA55) return false;
  v->start = Get32LE(s + 446 + 8);
  if (!d.ReadSectors(s, v->start, 1) || Get16LE(s + 11) != kSector || !s[13] || !s[16])
    return false;
  v->spc = s[13];
  v->fats = s[16];
  v->fatLba = v->start + Get16LE(s + 14);
  const uint32_t fat16Size = Get16LE(s + 22);
  v->fat16 = fat16Size != 0;
  v->fatSectors = v->fat16 ? fat16Size : Get32LE(s + 36);
  const uint32_t total = Get16LE(s + 19) ? Get16LE(s + 19) : Get32LE(s + 32);
  const uint32_t afterFats = v->fatLba + v->fats * v->fatSectors;
  if (v->fat16) {
    v->rootLba = afterFats;
    v->rootSectors = (Get16LE(s + 17) * 32u + kSector - 1) / kSector;
    v->dataLba = v->rootLba + v->rootSectors;
  } else {
    v->rootCluster = Get32LE(s + 44);
    v->dataLba = afterFats;
    v->rootLba = v->ClusterLba(v->rootCluster);
    v->rootSectors = v->spc;  // the first cluster of the root directory
    const uint16_t info = Get16LE(s + 48), backup = Get16LE(s + 50);
    if (info && info != 0xFFFF) v->infoLba = v->start + info;
    if (v->infoLba && backup && backup != 0xFFFF) v->infoBackupLba = v->start + backup + info;
  }
  if (v->dataLba - v->start >= total) return false;
  v->clusters = (total - (v->dataLba - v->start)) / v->spc;
  return true;
}

// FAT entries are read and written a sector at a time through this cache.
class CFatCache {
 public:
  CFatCache(CUSBDisk& d, const Volume& v) : d_(d), v_(v) {}
  bool Get(uint32_t cluster, uint32_t* value) {
    if (!Load(cluster / v_.EntriesPerSector())) return false;
    const uint32_t i = cluster % v_.EntriesPerSector();
    *value = v_.fat16 ? Get16LE(buf_ + 2 * i) : Get32LE(buf_ + 4 * i) & 0x0FFFFFFF;
    return true;
  }
  bool Set(uint32_t cluster, uint32_t value) {
    if (!Load(cluster / v_.EntriesPerSector())) return false;
    const uint32_t i = cluster % v_.EntriesPerSector();
    if (v_.fat16)
      Put16LE(buf_ + 2 * i, static_cast<uint16_t>(value));
    else
      Put32LE(buf_ + 4 * i, (Get32LE(buf_ + 4 * i) & 0xF0000000) | (value & 0x0FFFFFFF));
    dirty_ = true;
    return true;
  }
  bool Flush() {
    if (!dirty_) return true;
    dirty_ = false;
    for (uint32_t f = 0; f < v_.fats; ++f)
      if (!d_.WriteSectors(buf_, v_.fatLba + f * v_.fatSectors + loaded_, 1)) return false;
    return true;
  }

 private:
  bool Load(uint32_t sector) {
    if (sector == loaded_) return true;
    if (sector >= v_.fatSectors || !Flush()) return false;
    if (!d_.ReadSectors(buf_, v_.fatLba + sector, 1)) return false;
    loaded_ = sector;
    return true;
  }
  CUSBDisk& d_;
  const Volume& v_;
  uint8_t buf_[kSector] = {};
  uint32_t loaded_ = 0xFFFFFFFF;
  bool dirty_ = false;
};

// The first run of `count` free clusters; 0 when there is none.
uint32_t FindFreeRun(CFatCache& fat, const Volume& v, uint32_t count) {
  uint32_t run = 0;
  for (uint32_t c = 2; c < v.clusters + 2; ++c) {
    uint32_t value = 0;
    if (!fat.Get(c, &value)) return 0;
    run = value == 0 ? run + 1 : 0;
    if (run == count) return c - count + 1;
  }
  return 0;
}

bool UpdateInfo(CUSBDisk& d, uint32_t lba, uint32_t used, uint32_t next) {
  uint8_t s[kSector];
  if (!d.ReadSectors(s, lba, 1)) return false;
  if (Get32LE(s) != 0x41615252 || Get32LE(s + 484) != 0x61417272) return true;  // no FSInfo
  const uint32_t free = Get32LE(s + 488);
  if (free != 0xFFFFFFFF) Put32LE(s + 488, free >= used ? free - used : 0);
  Put32LE(s + 492, next);
  return d.WriteSectors(s, lba, 1);
}

}  // namespace

bool ReadVolumeIdentity(CUSBDisk& d, std::string* label, uint32_t* serial) {
  Volume v;
  uint8_t s[kSector];
  if (!ReadVolume(d, &v) || !d.ReadSectors(s, v.start, 1)) return false;
  const uint8_t* ext = s + (v.fat16 ? 36 : 64);
  std::string name;
  *serial = ext[2] == 0x29 ? Get32LE(ext + 3) : 0;
  if (ext[2] == 0x29) name.assign(reinterpret_cast<const char*>(ext + 7), 11);
  if (name == "NO NAME    ") name.clear();
  std::vector<uint8_t> dir(size_t{v.rootSectors} * kSector);
  if (d.ReadSectors(dir.data(), v.rootLba, v.rootSectors)) {
    for (size_t e = 0; e < dir.size() && dir[e]; e += 32) {
      if (dir[e] != 0xE5 && (dir[e + 11] & 0x3F) == 0x08) {
        name.assign(reinterpret_cast<const char*>(&dir[e]), 11);
        break;
      }
    }
  }
  while (!name.empty() && (name.back() == ' ' || name.back() == 0)) name.pop_back();
  *label = name;
  return true;
}

bool ShortName(const std::string& name, char out[11]) {
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
    return false;
  std::memset(out, ' ', 11);
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '.') continue;
    if (c <= ' ' || c >= 0x7F || std::strchr("\"*+,/:;<=>?[\\]|", c)) return false;
  }
  for (size_t i = 0; i < base.size(); ++i) out[i] = static_cast<char>(std::toupper(base[i]));
  for (size_t i = 0; i < ext.size(); ++i) out[8 + i] = static_cast<char>(std::toupper(ext[i]));
  return true;
}

bool WriteRootFile(CUSBDisk& d, const std::string& name, const std::vector<uint8_t>& data,
                   uint32_t fatTime) {
  char shortName[11];
  Volume v;
  if (!ShortName(name, shortName) || !ReadVolume(d, &v)) return false;

  // A free directory slot, and the name not taken before the end.
  std::vector<uint8_t> dir(size_t{v.rootSectors} * kSector);
  if (!d.ReadSectors(dir.data(), v.rootLba, v.rootSectors)) return false;
  size_t slot = dir.size();
  for (size_t e = 0; e < dir.size(); e += 32) {
    if (dir[e] == 0) {
      if (slot == dir.size()) slot = e;
      break;
    }
    if (dir[e] == 0xE5) {
      if (slot == dir.size()) slot = e;
      continue;
    }
    if (!(dir[e + 11] & 0x08) && std::memcmp(&dir[e], shortName, 11) == 0) return false;
  }
  if (slot == dir.size()) return false;

  const uint32_t clusterBytes = v.spc * kSector;
  const uint32_t count = static_cast<uint32_t>((data.size() + clusterBytes - 1) / clusterBytes);
  CFatCache fat(d, v);
  uint32_t first = 0;
  if (count) {
    first = FindFreeRun(fat, v, count);
    if (!first) return false;
    std::vector<uint8_t> body(size_t{count} * clusterBytes, 0);
    std::memcpy(body.data(), data.data(), data.size());
    if (!d.WriteSectors(body.data(), v.ClusterLba(first), count * v.spc)) return false;
    const uint32_t end = v.fat16 ? 0xFFFF : 0x0FFFFFFF;
    for (uint32_t i = 0; i < count; ++i)
      if (!fat.Set(first + i, i + 1 == count ? end : first + i + 1)) return false;
    if (!fat.Flush()) return false;
  }

  uint8_t* e = &dir[slot];
  std::memset(e, 0, 32);
  std::memcpy(e, shortName, 11);
  e[11] = 0x20;  // archive
  Put32LE(e + 14, fatTime);
  Put16LE(e + 18, static_cast<uint16_t>(fatTime >> 16));
  Put16LE(e + 20, static_cast<uint16_t>(first >> 16));
  Put32LE(e + 22, fatTime);
  Put16LE(e + 26, static_cast<uint16_t>(first));
  Put32LE(e + 28, static_cast<uint32_t>(data.size()));
  const uint32_t sector = static_cast<uint32_t>(slot / kSector);
  if (!d.WriteSectors(&dir[size_t{sector} * kSector], v.rootLba + sector, 1)) return false;

  if (!v.fat16 && count) {
    for (uint32_t lba : {v.infoLba, v.infoBackupLba})
      if (lba && !UpdateInfo(d, lba, count, first + count)) return false;
  }
  return true;
}

}  // namespace dosboot
