#include "postrel/IndexFile.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/Bytes.h"
#include "postrel/MailFiles.h"
#include "postrel/PostrelGlobals.h"
#include "postrel/PostrelHost.h"

void CIndexList::Clear() {
  byUsbId_.clear();
  records_.clear();
}

IndexRecord* CIndexList::Add(const char* pcId, const char* usbId, double pcTime, double usbTime) {
  if (!pcId || !*pcId || !usbId || !*usbId) return nullptr;
  auto record = std::make_unique<IndexRecord>();
  record->strPcEntryID = pcId;
  record->strUsbEntryID = usbId;
  record->dtPcModified = pcTime;
  record->dtUsbModified = usbTime;
  IndexRecord* raw = record.get();
  records_.push_back(std::move(record));
  byUsbId_[raw->strUsbEntryID] = raw;  // a later record shadows an earlier one
  return raw;
}

IndexRecord* CIndexList::Lookup(const std::string& usbId) const {
  auto it = byUsbId_.find(usbId);
  return it == byUsbId_.end() ? nullptr : it->second;
}

std::string IndexFileHeader(uint32_t version) {
  uint8_t header[kIndexHeaderSize];
  std::memcpy(header, "UPI", 3);
  bytes::Put32LE(header + 3, version);
  bytes::Put32LE(header + 7, kIndexMarker);
  return std::string(reinterpret_cast<const char*>(header), sizeof header);
}

bool ParseIndexFile(std::span<const uint8_t> image, CIndexList& list, uint32_t* version) {
  list.Clear();
  if (image.size() < kIndexHeaderSize) return false;
  const uint8_t* p = image.data();
  if (std::memcmp(p, "UPI", 3) != 0 || bytes::Get32LE(p + 7) != kIndexMarker) return false;
  if (version) *version = bytes::Get32LE(p + 3);

  const size_t size = image.size();
  size_t pos = kIndexHeaderSize;
  // The text up to the next NUL from pos, or false when the file ends first.
  auto takeString = [&](std::string& out) {
    const uint8_t* nul = std::find(p + pos, p + size, uint8_t{0});
    if (nul == p + size) return false;
    out.assign(reinterpret_cast<const char*>(p + pos), static_cast<size_t>(nul - (p + pos)));
    pos = static_cast<size_t>(nul - p) + 1;
    return true;
  };
  std::string pcId, usbId;
  while (pos < size) {
    if (!takeString(pcId) || !takeString(usbId) || size - pos < 16) break;
    double pcTime = std::bit_cast<double>(bytes::Get64LE(p + pos));
    double usbTime = std::bit_cast<double>(bytes::Get64LE(p + pos + 8));
    pos += 16;
    if (!list.Add(pcId.c_str(), usbId.c_str(), pcTime, usbTime)) break;
  }
  return true;
}

int CIndexFile::Create(bool report) {
  return CreateAt(GetUpiPath(nullptr), report);
}

int CIndexFile::CreateAt(const std::string& path, bool report) {
  Close();
  IPostrelHost* host = PostrelHost();
  if (!host) return 0;
  file_ = std::fopen(host->FilePath(path).c_str(), "wb");
  std::string header = IndexFileHeader(version_);
  if (!file_ || std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
    Close();
    if (report) host->ShowMessage(postrel_text::kCreateIndexFailed);
    return 0;
  }
  return 1;
}

int CIndexFile::WriteRecord(const char* pcId, const char* usbId, double pcTime, double usbTime) {
  if (!file_) return 0;
  std::string record;
  record.append(pcId ? pcId : "").push_back('\0');
  record.append(usbId ? usbId : "").push_back('\0');
  uint8_t times[16];
  bytes::Put64LE(times, std::bit_cast<uint64_t>(pcTime));
  bytes::Put64LE(times + 8, std::bit_cast<uint64_t>(usbTime));
  record.append(reinterpret_cast<const char*>(times), sizeof times);
  return std::fwrite(record.data(), 1, record.size(), file_) == record.size() ? 1 : 0;
}

// Written beside the index and put in its place whole: a write that fails
// midway leaves the old index, not a cut one (after which the next
// synchronisation would copy every drive item to the PC again).
int CIndexFile::WriteIndexFile(const CIndexList& list) {
  IPostrelHost* host = PostrelHost();
  if (!host) return 0;
  const std::string path = GetUpiPath(nullptr), fresh = path + ".new";
  CIndexFile out;
  bool ok = out.CreateAt(fresh, false) != 0;
  for (const auto& r : list.Records()) {
    if (!ok) break;
    ok = out.WriteRecord(r->strPcEntryID.c_str(), r->strUsbEntryID.c_str(), r->dtPcModified,
                         r->dtUsbModified) != 0;
  }
  ok = out.Close() && ok;
  ok = ok && host->ReplaceFile(host->FilePath(fresh), host->FilePath(path));
  if (!ok) std::remove(host->FilePath(fresh).c_str());
  return ok ? 1 : 0;
}

int CIndexFile::ReadIndexFile(CIndexList& list, const char* name) {
  list.Clear();
  IPostrelHost* host = PostrelHost();
  if (!host) return 0;
  std::vector<uint8_t> image;
  bool ok = false;
  if (std::FILE* f = std::fopen(host->FilePath(GetUpiPath(name)).c_str(), "rb")) {
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
      image.insert(image.end(), chunk, chunk + n);
    ok = !std::ferror(f);
    std::fclose(f);
  }
  if (!ok || !ParseIndexFile(image, list, &version_)) {
    list.Clear();
    host->ShowMessage(postrel_text::kOpenIndexFailed);
    return 0;
  }
  return 1;
}

int CIndexFile::Close() {
  if (!file_) return 1;
  // A write that failed earlier may have dropped its bytes, leaving nothing
  // for fclose to fail on: the stream's error flag still tells.
  bool clean = !std::ferror(file_);
  int rc = std::fclose(file_);
  file_ = nullptr;
  return clean && rc == 0 ? 1 : 0;
}
