// The index file on the drive pairs every copied item with the item it was
// copied from, so that a later synchronisation knows which drive items are
// new, changed or unchanged.
//
// Layout (little-endian, no padding):
//   0  "UPI"          3 bytes, no terminator
//   3  version        u32, written as 65536, kept but never compared
//   7  marker         u32 0x12AB95DE
//   11 records        back to back, each:
//        PC EntryID     NUL-terminated ANSI
//        drive EntryID  NUL-terminated ANSI
//        PC time        IEEE 754 double (OLE Automation date)
//        drive time     IEEE 754 double
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

struct IndexRecord {
  std::string strPcEntryID;
  std::string strUsbEntryID;
  double dtPcModified = 0;
  double dtUsbModified = 0;
};

// The index of one operation: the records in the order they were added, and a
// map from drive EntryID to the record added last for it.
class CIndexList {
 public:
  void Clear();
  // Null (and nothing added) when either identifier is null or empty.
  IndexRecord* Add(const char* pcId, const char* usbId, double pcTime, double usbTime);
  IndexRecord* Lookup(const std::string& usbId) const;
  const std::vector<std::unique_ptr<IndexRecord>>& Records() const { return records_; }

 private:
  std::vector<std::unique_ptr<IndexRecord>> records_;
  std::unordered_map<std::string, IndexRecord*> byUsbId_;
};

inline constexpr uint32_t kIndexMarker = 0x12AB95DE;
inline constexpr uint32_t kIndexVersion = 65536;
inline constexpr size_t kIndexHeaderSize = 11;

// The 11-byte header.
std::string IndexFileHeader(uint32_t version);
// Parses an index file image into list by the reading rules: false (list
// empty) when the header is wrong; damage after the header ends the records
// but keeps what came before it.
bool ParseIndexFile(std::span<const uint8_t> image, CIndexList& list, uint32_t* version);

// The index file of the default account. Results are 1/0; file errors never
// escape.
class CIndexFile {
 public:
  CIndexFile() = default;
  ~CIndexFile() { Close(); }
  CIndexFile(const CIndexFile&) = delete;
  CIndexFile& operator=(const CIndexFile&) = delete;

  // Creates or truncates the file and writes the header; the file stays open
  // for WriteRecord. On failure shows "Create Personal Folder Index file
  // failed." when report is set.
  int Create(bool report);
  // A null identifier is written as an empty one.
  int WriteRecord(const char* pcId, const char* usbId, double pcTime, double usbTime);
  // Rewrites the whole file from list, in array order, into a new file that
  // then replaces the old one; shows no message.
  int WriteIndexFile(const CIndexList& list);
  // Fills list from the index file of account name (null: the default one).
  // 0 after showing "Open Personal Folder Index file failed." when the file
  // cannot be read or its header is wrong.
  int ReadIndexFile(CIndexList& list, const char* name);
  int Close();

  uint32_t Version() const { return version_; }

 private:
  int CreateAt(const std::string& path, bool report);

  std::FILE* file_ = nullptr;
  uint32_t version_ = kIndexVersion;
};
