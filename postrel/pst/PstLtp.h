// The table and property layer of the personal folder file: a heap laid out
// in one node's data block, with property contexts (a sorted tree of property
// records) and table contexts (column descriptions, a row index and a row
// matrix) built on it. Builders only: every function returns the node's
// unencoded data block.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pst {

// Property types used in an ANSI file.
inline constexpr uint16_t kTypeInt16 = 0x0002;
inline constexpr uint16_t kTypeInt32 = 0x0003;
inline constexpr uint16_t kTypeBoolean = 0x000B;
inline constexpr uint16_t kTypeInt64 = 0x0014;
inline constexpr uint16_t kTypeString8 = 0x001E;
inline constexpr uint16_t kTypeTime = 0x0040;
inline constexpr uint16_t kTypeBinary = 0x0102;
inline constexpr uint16_t kTypeMultiInt32 = 0x1003;

inline constexpr uint32_t Tag(uint16_t id, uint16_t type) {
  return (static_cast<uint32_t>(id) << 16) | type;
}

// One property: its id, type and value bytes as stored (little-endian
// integers, ANSI text without terminator).
struct Prop {
  uint16_t id = 0;
  uint16_t type = 0;
  std::vector<uint8_t> data;

  uint32_t tag() const { return Tag(id, type); }
  static Prop Int32(uint16_t id, uint32_t v);
  static Prop Boolean(uint16_t id, bool v);
  static Prop String8(uint16_t id, const std::string& s);
  static Prop Binary(uint16_t id, std::vector<uint8_t> value);
};

// Bytes a value of `type` takes in a table row (variable data takes a 4-byte
// heap reference); 0 for types this writer does not lay out.
uint8_t CellSize(uint16_t type);

// Heap allocations of one node. Allocation ids (HIDs) are 1-based indexes
// shifted by 5, all in block 0, since every node written here fits one block.
class CHeapBuilder {
 public:
  explicit CHeapBuilder(uint8_t clientSig) : clientSig_(clientSig) {}

  uint32_t Alloc(std::span<const uint8_t> bytes);
  // Reserves an allocation to be filled later with Fill (same size).
  uint32_t Reserve(size_t size);
  void Fill(uint32_t hid, std::span<const uint8_t> bytes);
  void SetUserRoot(uint32_t hid) { userRoot_ = hid; }

  // The data block: header, allocations, allocation map.
  std::vector<uint8_t> Finish() const;

 private:
  uint8_t clientSig_;
  uint32_t userRoot_ = 0;
  std::vector<std::vector<uint8_t>> allocs_;
};

inline constexpr uint8_t kHeapSig = 0xEC;
inline constexpr uint8_t kClientTable = 0x7C;
inline constexpr uint8_t kClientTree = 0xB5;
inline constexpr uint8_t kClientProps = 0xBC;

// A sorted tree on the heap with keys and values of fixed size; records are
// key bytes followed by value bytes and must be sorted by key. Returns the
// HID of its header (hidRoot 0 when there are no records).
uint32_t AddTree(CHeapBuilder& heap, uint8_t cbKey, uint8_t cbEnt,
                 const std::vector<std::vector<uint8_t>>& records);

// A property context holding `props` (any order; ids must be unique).
std::vector<uint8_t> BuildPropertyContext(std::vector<Prop> props);

// One row of a table: its row id (the object's node id) and the cells that
// exist; cells whose tag is not a column are ignored.
struct Row {
  uint32_t rowId = 0;
  std::vector<Prop> cells;
};

// A table context with the given column tags and rows. Row id (0x67F2) and
// row version (0x67F3) columns are filled from Row::rowId and 0 when absent
// from the cells.
std::vector<uint8_t> BuildTableContext(const std::vector<uint32_t>& columns,
                                       const std::vector<Row>& rows);

// Reading the same structures back (the checker, tests). Values kept in a
// node's subnodes are not followed: such properties and row matrices are
// left out of what is read.
class CHeapView {
 public:
  // False with a reason when `block` (decoded) is not a well-formed heap.
  bool Open(std::span<const uint8_t> block, std::string& error);
  uint8_t clientSig() const { return d_[3]; }
  uint32_t userRoot() const;
  // The bytes of allocation `hid`; false when it is not one of this block's.
  bool Get(uint32_t hid, std::span<const uint8_t>& out) const;

 private:
  std::span<const uint8_t> d_;
  std::vector<uint16_t> offsets_;
};

// The leaf records (key then value bytes) of the tree whose header is `hid`,
// in stored order.
bool ReadTree(const CHeapView& heap, uint32_t hid, uint8_t& cbKey, uint8_t& cbEnt,
              std::vector<std::span<const uint8_t>>& records, std::string& error);

bool ReadPropertyContext(std::span<const uint8_t> block, std::vector<Prop>& props,
                         std::string& error);

struct TableView {
  std::vector<uint32_t> columns;  // tags in stored order
  std::vector<Row> rows;          // in row matrix order
  bool rowsInSubnode = false;     // rows stored outside the heap were not read
};
bool ReadTableContext(std::span<const uint8_t> block, TableView& table, std::string& error);

}  // namespace pst
