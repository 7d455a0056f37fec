#include "emulator/FatVolume.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "base/Bytes.h"

namespace emu {

namespace {

constexpr int kMaxDepth = 32;  // deeper folders are taken as a damaged (looping) tree

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Days from 1970-01-01 of a civil date and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// UTF-8 to UTF-16 and back (names of long-name entries).
std::u16string ToUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) cp = c & (0x3F >> extra);
    ++i;
    for (int k = 0; k < extra && i < s.size(); ++k, ++i) cp = (cp << 6) | (s[i] & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string ToUtf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size())
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

uint8_t ShortNameChecksum(const uint8_t* name11) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i)
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + name11[i]);
  return sum;
}

// Characters a short name may hold (besides letters and digits).
bool ShortNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// A name Windows refuses on a FAT volume.
bool ValidLongName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255 * 3) return false;
  for (unsigned char c : name)
    if (c < 0x20 || std::strchr("\"*/:<>?\\|", c)) return false;
  if (name.back() == ' ' || name.back() == '.') return false;
  return ToUtf16(name).size() <= 255;
}

// The short name of `name` (11 bytes, space-padded) and whether it is the
// name exactly (so no long-name entries are needed). A name that is a short
// name but for its case ("IO.sys") gets that name in capitals, without a
// numeric tail, and keeps its case in a long name, as Windows stores it:
// boot programs and DOS look for "IO      SYS", not "IO~1    SYS".
std::string ShortName(const std::string& name, std::set<std::string>* used, bool* exact) {
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; };
  std::string base = name, ext;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  bool plain =
      base.size() <= 8 && ext.size() <= 3 && !base.empty() && (dot == std::string::npos || dot > 0);
  bool lowered = false;
  auto clean = [&](const std::string& part, size_t most) {
    std::string out;
    for (char c : part) {
      if (c == ' ' || c == '.') {
        plain = false;
        continue;
      }
      char u = upper(c);
      if (u != c) lowered = true;
      if (!ShortNameChar(u)) {
        plain = false;
        u = '_';
      }
      if (out.size() < most) out += u;
    }
    return out;
  };
  std::string b = clean(base, 8), e = clean(ext, 3);
  if (b.empty()) b = "_";
  auto pad = [](std::string s, size_t n) { return s.append(n - s.size(), ' '); };
  std::string candidate = pad(b, 8) + pad(e, 3);
  if (plain && !used->count(candidate)) {
    used->insert(candidate);
    *exact = !lowered;
    return candidate;
  }
  *exact = false;
  for (int n = 1; n < 1000000; ++n) {
    char tail[9];
    const int len = std::snprintf(tail, sizeof tail, "~%d", n);
    std::string numbered = b.substr(0, std::min<size_t>(b.size(), 8 - static_cast<size_t>(len)));
    numbered += tail;
    candidate = pad(numbered, 8) + pad(e, 3);
    if (!used->count(candidate)) break;
  }
  used->insert(candidate);
  return candidate;
}

// The entries of one name: long-name entries (last part first) then the
// short entry, without its cluster and size.
std::vector<uint8_t> NameEntries(const FatNode& node, const std::string& shortName, bool exact) {
  std::vector<uint8_t> out;
  const uint8_t* sn = reinterpret_cast<const uint8_t*>(shortName.data());
  if (!exact) {
    std::u16string wide = ToUtf16(node.name);
    const size_t parts = (wide.size() + 12) / 13;
    const uint8_t sum = ShortNameChecksum(sn);
    for (size_t p = parts; p-- > 0;) {
      uint8_t e[32] = {};
      e[0] = static_cast<uint8_t>((p + 1) | (p + 1 == parts ? 0x40 : 0));
      e[11] = 0x0F;
      e[13] = sum;
      static constexpr int kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
      for (int k = 0; k < 13; ++k) {
        const size_t i = p * 13 + k;
        const uint16_t ch = i < wide.size() ? wide[i] : i == wide.size() ? 0 : 0xFFFF;
        bytes::Put16LE(e + kOffsets[k], ch);
      }
      out.insert(out.end(), e, e + 32);
    }
  }
  uint8_t e[32] = {};
  std::memcpy(e, sn, 11);
  e[11] = static_cast<uint8_t>(
      (node.attributes & (kFatReadOnly | kFatHidden | kFatSystem | kFatArchive)) |
      (node.directory ? kFatDirectory : 0));
  uint16_t date, time;
  UnixToFatTime(node.mtime, &date, &time);
  bytes::Put16LE(e + 14, time);
  bytes::Put16LE(e + 16, date);
  bytes::Put16LE(e + 18, date);
  bytes::Put16LE(e + 22, time);
  bytes::Put16LE(e + 24, date);
  out.insert(out.end(), e, e + 32);
  return out;
}

void SetCluster(uint8_t* entry, uint32_t cluster) {
  bytes::Put16LE(entry + 26, static_cast<uint16_t>(cluster));
  bytes::Put16LE(entry + 20, static_cast<uint16_t>(cluster >> 16));
}

}  // namespace

int64_t FatTimeToUnix(uint16_t date, uint16_t time) {
  const unsigned day = std::max(1u, date & 31u), month = std::clamp((date >> 5) & 15u, 1u, 12u);
  const int64_t days = DaysFromCivil(1980 + (date >> 9), month, day);
  return days * 86400 + (time >> 11) * 3600 + ((time >> 5) & 63) * 60 + (time & 31) * 2;
}

void UnixToFatTime(int64_t t, uint16_t* date, uint16_t* time) {
  const int64_t lowest = DaysFromCivil(1980, 1, 1) * 86400;
  const int64_t highest = DaysFromCivil(2107, 12, 31) * 86400 + 86399;
  t = std::clamp(t, lowest, highest);
  int64_t days = t / 86400, secs = t % 86400, y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  *date = static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d);
  *time =
      static_cast<uint16_t>(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2));
}

bool CFatVolume::Open(const FatDisk& disk, std::string* error) {
  disk_ = disk;
  uint8_t s[512];
  if (disk.sectors == 0 || !disk.read(0, 1, s)) return Fail(error, "the zone cannot be read");
  auto looksLikeBoot = [](const uint8_t* b) {
    const uint16_t bps = bytes::Get16LE(b + 11);
    const uint8_t spc = b[13];
    return b[510] == 0x55 && b[511] == 0xAA && bps == 512 && spc && !(spc & (spc - 1)) &&
           bytes::Get16LE(b + 14) && b[16] >= 1 && b[16] <= 2;
  };
  base_ = 0;
  if (!looksLikeBoot(s)) {
    if (s[510] != 0x55 || s[511] != 0xAA) return Fail(error, "the zone holds no file system");
    base_ = bytes::Get32LE(s + 0x1BE + 8);
    const uint32_t count = bytes::Get32LE(s + 0x1BE + 12);
    if (!base_ || !count || base_ >= disk.sectors || count > disk.sectors - base_)
      return Fail(error, "the zone's partition does not lie inside the zone");
    if (!disk.read(base_, 1, s) || !looksLikeBoot(s))
      return Fail(error, "the zone's partition holds no FAT file system");
  }
  sectorsPerCluster_ = s[13];
  clusterBytes_ = 512 * sectorsPerCluster_;
  reserved_ = bytes::Get16LE(s + 14);
  fatCount_ = s[16];
  rootEntries_ = bytes::Get16LE(s + 17);
  uint32_t total = bytes::Get16LE(s + 19);
  if (!total) total = bytes::Get32LE(s + 32);
  fatSectors_ = bytes::Get16LE(s + 22);
  const bool fat32 = fatSectors_ == 0;
  if (fat32) {
    fatSectors_ = bytes::Get32LE(s + 36);
    rootCluster_ = bytes::Get32LE(s + 44);
    infoSector_ = bytes::Get16LE(s + 48);
  }
  rootStart_ = base_ + reserved_ + fatCount_ * fatSectors_;
  dataStart_ = rootStart_ + (rootEntries_ * 32 + 511) / 512;
  if (!fatSectors_ || total > disk.sectors - base_ || dataStart_ - base_ >= total)
    return Fail(error, "the boot sector's layout does not fit the zone");
  clusters_ = (total - (dataStart_ - base_)) / sectorsPerCluster_;
  bits_ = fat32 ? 32 : clusters_ < 4085 ? 12 : 16;
  if (fat32 && (rootCluster_ < 2 || rootCluster_ >= clusters_ + 2))
    return Fail(error, "the boot sector names no root folder");
  const size_t labelAt = fat32 ? 71 : 43;
  serial_ = bytes::Get32LE(s + labelAt - 4);
  label_.assign(reinterpret_cast<const char*>(s + labelAt), 11);
  while (!label_.empty() && label_.back() == ' ') label_.pop_back();
  if (uint64_t(fatSectors_) * 512 * 8 / bits_ < clusters_ + 2)
    return Fail(error, "the file allocation table is too small for the volume");
  if (!LoadFat(error)) return false;
  // The label entry is kept when the content is written anew.
  std::vector<uint8_t> entries;
  if (!ReadRoot(&entries, error)) return false;
  labelEntry_.clear();
  for (size_t off = 0; off + 32 <= entries.size() && entries[off]; off += 32)
    if (entries[off] != 0xE5 && entries[off + 11] != 0x0F && (entries[off + 11] & kFatLabel)) {
      labelEntry_.assign(&entries[off], &entries[off] + 32);
      break;
    }
  return true;
}

bool CFatVolume::LoadFat(std::string* error) {
  std::vector<uint8_t> raw(size_t(fatSectors_) * 512);
  if (!disk_.read(base_ + reserved_, fatSectors_, raw.data()))
    return Fail(error, "the file allocation table cannot be read");
  fat_.assign(clusters_ + 2, 0);
  for (uint32_t c = 0; c < clusters_ + 2; ++c) {
    if (bits_ == 12) {
      const uint16_t v = bytes::Get16LE(&raw[c + c / 2]);
      fat_[c] = (c & 1) ? v >> 4 : v & 0xFFF;
    } else if (bits_ == 16) {
      fat_[c] = bytes::Get16LE(&raw[2 * c]);
    } else {
      fat_[c] = bytes::Get32LE(&raw[4 * c]) & 0x0FFFFFFF;
    }
  }
  return true;
}

uint32_t CFatVolume::Eoc() const {
  return bits_ == 12 ? 0xFF8 : bits_ == 16 ? 0xFFF8 : 0x0FFFFFF8;
}

uint32_t CFatVolume::Next(uint32_t cluster) const {
  return cluster < fat_.size() ? fat_[cluster] : Eoc();
}

uint64_t CFatVolume::FreeBytes() const {
  uint64_t free = 0;
  for (uint32_t c = 2; c < clusters_ + 2; ++c) free += fat_[c] == 0;
  return free * clusterBytes_;
}

bool CFatVolume::ReadChain(uint32_t first, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  std::vector<uint8_t> buf(clusterBytes_);
  uint32_t steps = 0;
  for (uint32_t c = first; c >= 2 && c < Eoc(); c = Next(c)) {
    if (c >= clusters_ + 2 || ++steps > clusters_)
      return Fail(error, "a cluster chain leaves the volume or loops");
    if (!disk_.read(static_cast<uint32_t>(ClusterLba(c)), sectorsPerCluster_, buf.data()))
      return Fail(error, "a cluster cannot be read");
    out->insert(out->end(), buf.begin(), buf.end());
  }
  return true;
}

bool CFatVolume::ReadDirectory(const std::vector<uint8_t>& entries, FatNode* dir, int depth,
                               std::string* error) {
  if (depth > kMaxDepth) return Fail(error, "folders nest too deep (a damaged tree)");
  std::u16string longName;
  int longSum = -1;
  for (size_t off = 0; off + 32 <= entries.size(); off += 32) {
    const uint8_t* e = &entries[off];
    if (e[0] == 0) break;
    if (e[0] == 0xE5) {
      longSum = -1;
      continue;
    }
    if (e[11] == 0x0F) {
      static constexpr int kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
      std::u16string part;
      for (int k = 0; k < 13; ++k) {
        const char16_t ch = bytes::Get16LE(e + kOffsets[k]);
        if (ch == 0 || ch == 0xFFFF) break;
        part += ch;
      }
      if (e[0] & 0x40) longName.clear();
      longName = part + longName;
      longSum = e[13];
      continue;
    }
    if (e[11] & kFatLabel) {
      longSum = -1;
      continue;
    }
    std::string base(reinterpret_cast<const char*>(e), 8),
        ext(reinterpret_cast<const char*>(e + 8), 3);
    if (base[0] == 0x05) base[0] = static_cast<char>(0xE5);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    if (base == "." || base == "..") {
      longSum = -1;
      continue;
    }
    auto lower = [](std::string s) {
      for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      return s;
    };
    if (e[12] & 0x08) base = lower(base);
    if (e[12] & 0x10) ext = lower(ext);
    FatNode node;
    node.name = longSum == ShortNameChecksum(e) && !longName.empty()
                    ? ToUtf8(longName)
                    : (ext.empty() ? base : base + "." + ext);
    longSum = -1;
    node.directory = (e[11] & kFatDirectory) != 0;
    node.attributes = e[11] & (kFatReadOnly | kFatHidden | kFatSystem | kFatArchive);
    node.mtime = FatTimeToUnix(bytes::Get16LE(e + 24), bytes::Get16LE(e + 22));
    node.cluster =
        bytes::Get16LE(e + 26) | (bits_ == 32 ? uint32_t(bytes::Get16LE(e + 20)) << 16 : 0);
    node.size = node.directory ? 0 : bytes::Get32LE(e + 28);
    if (node.directory) {
      std::vector<uint8_t> sub;
      if (!ReadChain(node.cluster, &sub, error)) return false;
      if (!ReadDirectory(sub, &node, depth + 1, error)) return false;
    }
    dir->children.push_back(std::move(node));
  }
  return true;
}

bool CFatVolume::ReadRoot(std::vector<uint8_t>* entries, std::string* error) {
  if (bits_ == 32) return ReadChain(rootCluster_, entries, error);
  entries->resize(size_t(dataStart_ - rootStart_) * 512);
  return disk_.read(rootStart_, dataStart_ - rootStart_, entries->data()) ||
         Fail(error, "the root folder cannot be read");
}

bool CFatVolume::ReadTree(FatNode* root, std::string* error) {
  *root = FatNode();
  root->directory = true;
  std::vector<uint8_t> entries;
  return ReadRoot(&entries, error) && ReadDirectory(entries, root, 0, error);
}

bool CFatVolume::ReadFile(const FatNode& file,
                          const std::function<bool(const uint8_t*, size_t)>& sink,
                          std::string* error) {
  std::vector<uint8_t> buf(clusterBytes_);
  uint64_t left = file.size;
  uint32_t steps = 0;
  for (uint32_t c = file.cluster; left > 0; c = Next(c)) {
    if (c < 2 || c >= clusters_ + 2 || ++steps > clusters_)
      return Fail(error, "the chain of '" + file.name + "' ends before its size");
    if (!disk_.read(static_cast<uint32_t>(ClusterLba(c)), sectorsPerCluster_, buf.data()))
      return Fail(error, "a cluster of '" + file.name + "' cannot be read");
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, clusterBytes_));
    if (!sink(buf.data(), n)) return Fail(error, "'" + file.name + "' could not be stored");
    left -= n;
  }
  return true;
}

namespace {

// A folder laid out for writing: its entries, and where each child's short
// entry sits among them (to fill in the cluster once it is known).
struct Layout {
  std::vector<uint8_t> entries;
  std::vector<size_t> shortAt;
};

bool LayOut(const FatNode& dir, bool root, Layout* out, std::string* error) {
  std::set<std::string> used;
  if (!root) {
    // "." and "..", clusters filled in later.
    for (const char* dots : {".          ", "..         "}) {
      uint8_t e[32] = {};
      std::memcpy(e, dots, 11);
      e[11] = kFatDirectory;
      out->entries.insert(out->entries.end(), e, e + 32);
    }
  }
  std::set<std::string> names;
  for (const FatNode& c : dir.children) {
    if (!ValidLongName(c.name)) return Fail(error, "'" + c.name + "' is no valid name on FAT");
    std::string folded;
    for (char ch : c.name) folded += (ch >= 'a' && ch <= 'z') ? char(ch - 32) : ch;
    if (!names.insert(folded).second)
      return Fail(error, "'" + c.name + "' differs from another name only in case");
    bool exact = false;
    const std::string sn = ShortName(c.name, &used, &exact);
    std::vector<uint8_t> e = NameEntries(c, sn, exact);
    out->entries.insert(out->entries.end(), e.begin(), e.end());
    out->shortAt.push_back(out->entries.size() - 32);
  }
  return true;
}

}  // namespace

uint64_t CFatVolume::BytesNeeded(const FatNode& root) const {
  uint64_t clusters = 0;
  std::function<void(const FatNode&, bool)> walk = [&](const FatNode& d, bool isRoot) {
    Layout l;
    std::string ignored;
    LayOut(d, isRoot, &l, &ignored);
    if (!isRoot || bits_ == 32)
      clusters += std::max<uint64_t>(1, (l.entries.size() + clusterBytes_ - 1) / clusterBytes_);
    for (const FatNode& c : d.children) {
      if (c.directory)
        walk(c, false);
      else
        clusters += (c.size + clusterBytes_ - 1) / clusterBytes_;
    }
  };
  walk(root, true);
  return clusters * clusterBytes_;
}

bool CFatVolume::WriteTree(const FatNode& root, const Source& open, std::string* error) {
  if (bits_ == 0) return Fail(error, "no file system is open");
  // Every name is checked before anything changes.
  std::function<bool(const FatNode&, bool)> check = [&](const FatNode& d, bool isRoot) {
    Layout l;
    if (!LayOut(d, isRoot, &l, error)) return false;
    for (const FatNode& c : d.children)
      if (c.directory && !check(c, false)) return false;
    return true;
  };
  if (!check(root, true)) return false;
  if (BytesNeeded(root) > TotalBytes()) return Fail(error, "the zone is full");
  // The new table: only the two reserved entries survive.
  const uint32_t reserved0 = fat_[0], reserved1 = fat_[1];
  fat_.assign(clusters_ + 2, 0);
  fat_[0] = reserved0;
  fat_[1] = reserved1;
  uint32_t next = 2;
  auto allocate = [&](uint64_t bytes, uint32_t* first) {
    const uint32_t n =
        static_cast<uint32_t>(std::max<uint64_t>(1, (bytes + clusterBytes_ - 1) / clusterBytes_));
    if (uint64_t(next) + n > clusters_ + 2) return Fail(error, "the zone is full");
    *first = next;
    for (uint32_t i = 0; i < n; ++i) fat_[next + i] = i + 1 == n ? (Eoc() | 7) : next + i + 1;
    next += n;
    return true;
  };
  auto writeBytes = [&](uint32_t first, const uint8_t* data, size_t size) {
    std::vector<uint8_t> buf(((size + clusterBytes_ - 1) / clusterBytes_) * clusterBytes_, 0);
    if (buf.empty()) buf.resize(clusterBytes_, 0);
    std::memcpy(buf.data(), data, size);
    return disk_.write(static_cast<uint32_t>(ClusterLba(first)),
                       static_cast<uint32_t>(buf.size() / 512), buf.data()) ||
           Fail(error, "the zone refused a write");
  };
  // Writes a file's bytes into its (contiguous) clusters, a few at a time.
  auto writeFile = [&](const FatNode& f, uint32_t first) {
    std::vector<uint8_t> chunk;
    chunk.reserve(64 * 1024);
    uint32_t at = first;
    uint64_t written = 0;
    auto flush = [&](bool last) {
      size_t whole = last ? chunk.size() : chunk.size() / clusterBytes_ * clusterBytes_;
      if (!whole) return true;
      if (!writeBytes(at, chunk.data(), whole)) return false;
      const size_t used = (whole + clusterBytes_ - 1) / clusterBytes_;
      at += static_cast<uint32_t>(used);
      chunk.erase(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(whole));
      return true;
    };
    bool ok = open(f.source, [&](const uint8_t* p, size_t n) {
      written += n;
      if (written > f.size) return false;  // the file grew while it was copied
      chunk.insert(chunk.end(), p, p + n);
      return chunk.size() < 64 * 1024 || flush(false);
    });
    if (!ok || written != f.size)
      return Fail(error, "'" + f.name + "' changed or could not be read while it was copied");
    return flush(true);
  };
  std::function<bool(const FatNode&, bool, uint32_t, uint32_t)> writeDir =
      [&](const FatNode& d, bool isRoot, uint32_t self, uint32_t parent) {
        Layout l;
        if (!LayOut(d, isRoot, &l, error)) return false;
        if (isRoot && !labelEntry_.empty()) {
          l.entries.insert(l.entries.begin(), labelEntry_.begin(), labelEntry_.end());
          for (size_t& at : l.shortAt) at += 32;
        }
        if (!isRoot) {
          SetCluster(&l.entries[0], self);
          SetCluster(&l.entries[32], parent == rootCluster_ && bits_ == 32 ? 0 : parent);
        }
        std::vector<uint32_t> firsts(d.children.size());
        for (size_t i = 0; i < d.children.size(); ++i) {
          const FatNode& c = d.children[i];
          uint8_t* e = &l.entries[l.shortAt[i]];
          if (c.directory) {
            Layout sub;
            if (!LayOut(c, false, &sub, error) || !allocate(sub.entries.size(), &firsts[i]))
              return false;
          } else if (c.size) {
            if (c.size > 0xFFFFFFFFull)
              return Fail(error, "'" + c.name + "' is larger than FAT allows");
            if (!allocate(c.size, &firsts[i])) return false;
            bytes::Put32LE(e + 28, static_cast<uint32_t>(c.size));
          }
          SetCluster(e, firsts[i]);
        }
        // The folder's own entries.
        if (isRoot && bits_ != 32) {
          const size_t room = size_t(dataStart_ - rootStart_) * 512;
          if (l.entries.size() > room) return Fail(error, "the root folder is full");
          l.entries.resize(room, 0);
          if (!disk_.write(rootStart_, dataStart_ - rootStart_, l.entries.data()))
            return Fail(error, "the zone refused a write");
        } else if (!writeBytes(self, l.entries.data(), l.entries.size())) {
          return false;
        }
        for (size_t i = 0; i < d.children.size(); ++i) {
          const FatNode& c = d.children[i];
          if (c.directory) {
            if (!writeDir(c, false, firsts[i], isRoot ? (bits_ == 32 ? rootCluster_ : 0) : self))
              return false;
          } else if (c.size && !writeFile(c, firsts[i])) {
            return false;
          }
        }
        return true;
      };
  if (bits_ == 32) {
    // The root folder comes first, at the cluster the boot sector names.
    Layout l;
    if (!LayOut(root, true, &l, error)) return false;
    next = rootCluster_;
    uint32_t first = 0;
    // Clusters below the root stay free; allocation continues behind it.
    if (!allocate(l.entries.size() + labelEntry_.size(), &first)) return false;
  }
  if (!writeDir(root, true, rootCluster_, 0)) return false;
  // The tables, every copy.
  std::vector<uint8_t> raw(size_t(fatSectors_) * 512, 0);
  for (uint32_t c = 0; c < clusters_ + 2; ++c) {
    if (bits_ == 12) {
      uint8_t* p = &raw[c + c / 2];
      const uint16_t v = static_cast<uint16_t>(fat_[c] & 0xFFF);
      if (c & 1) {
        p[0] = static_cast<uint8_t>((p[0] & 0x0F) | (v << 4));
        p[1] = static_cast<uint8_t>(v >> 4);
      } else {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>((p[1] & 0xF0) | (v >> 8));
      }
    } else if (bits_ == 16) {
      bytes::Put16LE(&raw[2 * c], static_cast<uint16_t>(fat_[c]));
    } else {
      bytes::Put32LE(&raw[4 * c], fat_[c]);
    }
  }
  for (uint32_t k = 0; k < fatCount_; ++k)
    if (!disk_.write(base_ + reserved_ + k * fatSectors_, fatSectors_, raw.data()))
      return Fail(error, "the zone refused a write of the allocation table");
  if (bits_ == 32 && infoSector_ && infoSector_ < reserved_) {
    uint8_t info[512];
    if (disk_.read(base_ + infoSector_, 1, info) && bytes::Get32LE(info) == 0x41615252) {
      bytes::Put32LE(info + 488, static_cast<uint32_t>(FreeBytes() / clusterBytes_));
      bytes::Put32LE(info + 492, next < clusters_ + 2 ? next : 2);
      if (!disk_.write(base_ + infoSector_, 1, info))
        return Fail(error, "the zone refused a write");
    }
  }
  return true;
}

}  // namespace emu
