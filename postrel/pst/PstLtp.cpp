/*
 * Turns property lists and table rows into the bytes of a single heap block, and reads such blocks
 * back. The building side collects allocations in CHeapBuilder, links them by heap id and
 * serialises them with Finish; it throws when the input cannot be laid out. The reading side opens
 * a CHeapView first, which validates the allocation map, and then resolves ids through it to reach
 * trees, values and rows. Readers stop at the first inconsistency, returning false with a text in
 * error. Both sides share the rules on which values sit in place and which are heap ids, so a
 * change to one needs the same change in the other.
 */
#include "postrel/pst/PstLtp.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "base/Bytes.h"
#include "postrel/pst/PstFormat.h"

namespace pst {
namespace {

constexpr uint16_t kRowIdProp = 0x67F2;
constexpr uint16_t kRowVerProp = 0x67F3;
constexpr size_t kHeapHeaderSize = 12;
constexpr size_t kTableInfoSize = 22;
constexpr size_t kColumnDescSize = 8;
// In the ANSI file a row index maps a 4-byte row id to a 2-byte row number.
constexpr uint8_t kRowIndexValueSize = 2;

std::vector<uint8_t> Le32(uint32_t v) {
  std::vector<uint8_t> out(4);
  bytes::Put32LE(out.data(), v);
  return out;
}

// Fixed-size values of at most four bytes live in the property record itself.
bool StoredInline(uint16_t type) {
  return type == kTypeInt16 || type == kTypeInt32 || type == kTypeBoolean;
}

// Free space category of a heap block, which a writer consults to pick a block
// for new allocations.
uint8_t FillLevel(size_t freeBytes) {
  // The level is the index of the first limit the free space reaches: 3000 bytes miss 3584 but
  // reach 2560, giving 1. Fewer than 8 bytes give 15.
  static constexpr size_t kLimits[] = {3584, 2560, 2048, 1792, 1536, 1280, 1024, 768,
                                       512,  256,  128,  64,   32,   16,   8};
  uint8_t level = 0;
  for (size_t limit : kLimits) {
    if (freeBytes >= limit) return level;
    ++level;
  }
  return 15;
}

}  // namespace

Prop Prop::Int32(uint16_t id, uint32_t v) {
  return Prop{id, kTypeInt32, Le32(v)};
}
Prop Prop::Boolean(uint16_t id, bool v) {
  return Prop{id, kTypeBoolean, {static_cast<uint8_t>(v ? 1 : 0)}};
}
Prop Prop::String8(uint16_t id, const std::string& s) {
  return Prop{id, kTypeString8, std::vector<uint8_t>(s.begin(), s.end())};
}
Prop Prop::Binary(uint16_t id, std::vector<uint8_t> value) {
  return Prop{id, kTypeBinary, std::move(value)};
}

// Width of a column within a table row. String, binary and multi-value columns take 4 bytes
// because the cell holds a heap id. 0 means the type has no layout, which LayOutColumns refuses.
uint8_t CellSize(uint16_t type) {
  switch (type) {
    case kTypeBoolean:
      return 1;
    case kTypeInt16:
      return 2;
    case kTypeInt32:
    case kTypeString8:
    case kTypeBinary:
    case kTypeMultiInt32:
      return 4;
    case kTypeInt64:
    case kTypeTime:
      return 8;
    default:
      return 0;
  }
}

// Copies the bytes and returns their heap id, the 1-based position shifted left by five: 0x20 for
// the first allocation, 0x40 for the second. Id 0 stays free to mean that there is none.
uint32_t CHeapBuilder::Alloc(std::span<const uint8_t> bytes) {
  allocs_.emplace_back(bytes.begin(), bytes.end());
  return static_cast<uint32_t>(allocs_.size()) << 5;
}

// Hands out an id before the content is known, for a structure that comes first but refers to
// later allocations. Fill must later supply exactly this many bytes.
uint32_t CHeapBuilder::Reserve(size_t size) {
  allocs_.emplace_back(size, 0);
  return static_cast<uint32_t>(allocs_.size()) << 5;
}

void CHeapBuilder::Fill(uint32_t hid, std::span<const uint8_t> bytes) {
  std::vector<uint8_t>& a = allocs_.at((hid >> 5) - 1);
  if (a.size() != bytes.size()) throw std::logic_error("heap fill of another size");
  std::copy(bytes.begin(), bytes.end(), a.begin());
}

// Writes the heap header, the allocations in id order, then the map of their offsets. A single
// 3-byte allocation gives offsets 12 and 15, one padding byte, a map at 16 and 24 bytes in total.
std::vector<uint8_t> CHeapBuilder::Finish() const {
  std::vector<uint8_t> out(kHeapHeaderSize);
  std::vector<uint16_t> offsets;
  for (const auto& a : allocs_) {
    offsets.push_back(static_cast<uint16_t>(out.size()));
    out.insert(out.end(), a.begin(), a.end());
  }
  // The closing offset gives the last allocation its length. It is taken before the padding, or
  // the padding byte would count as part of that allocation.
  offsets.push_back(static_cast<uint16_t>(out.size()));
  if (out.size() % 2) out.push_back(0);  // the allocation map is 2-byte aligned
  const size_t mapAt = out.size();
  out.resize(mapAt + 4 + 2 * offsets.size());
  bytes::Put16LE(&out[mapAt], static_cast<uint16_t>(allocs_.size()));
  bytes::Put16LE(&out[mapAt + 2], 0);
  for (size_t i = 0; i < offsets.size(); ++i) bytes::Put16LE(&out[mapAt + 4 + 2 * i], offsets[i]);
  // Must come before the fill level, where the subtraction would wrap. It also rejects any heap
  // too large for the 16-bit offsets written above.
  if (out.size() > kMaxBlockData) throw std::length_error("heap larger than one block");

  bytes::Put16LE(&out[0], static_cast<uint16_t>(mapAt));
  out[2] = kHeapSig;
  out[3] = clientSig_;
  bytes::Put32LE(&out[4], userRoot_);
  out[8] = FillLevel(kMaxBlockData - out.size());
  return out;
}

// Writes a tree with a single leaf level and returns the id of its header. Records are stored in
// the order given, so the caller must sort them by key, or ReadTree will refuse the tree. Without
// records the root is 0.
uint32_t AddTree(CHeapBuilder& heap, uint8_t cbKey, uint8_t cbEnt,
                 const std::vector<std::vector<uint8_t>>& records) {
  uint32_t root = 0;
  if (!records.empty()) {
    std::vector<uint8_t> flat;
    for (const auto& r : records) {
      if (r.size() != static_cast<size_t>(cbKey) + cbEnt)
        throw std::logic_error("tree record size");
      flat.insert(flat.end(), r.begin(), r.end());
    }
    root = heap.Alloc(flat);
  }
  uint8_t header[8] = {kClientTree, cbKey, cbEnt, 0, 0, 0, 0, 0};
  bytes::Put32LE(&header[4], root);
  return heap.Alloc(header);
}

// Property ids must be distinct: sorting puts equal ones side by side, and ReadTree rejects a
// repeated key when the block is read back.
std::vector<uint8_t> BuildPropertyContext(std::vector<Prop> props) {
  std::sort(props.begin(), props.end(), [](const Prop& a, const Prop& b) { return a.id < b.id; });
  CHeapBuilder heap(kClientProps);
  // The tree header takes the first allocation, 0x20, but its root is known only after the values
  // and records are allocated, so its content is filled in last.
  const uint32_t header = heap.Reserve(8);
  heap.SetUserRoot(header);
  std::vector<std::vector<uint8_t>> records;
  for (const Prop& p : props) {
    std::vector<uint8_t> rec(8, 0);
    bytes::Put16LE(&rec[0], p.id);
    bytes::Put16LE(&rec[2], p.type);
    if (StoredInline(p.type)) {
      std::copy_n(p.data.begin(), std::min<size_t>(p.data.size(), 4), rec.begin() + 4);
    } else {
      // An empty value still gets an allocation of its own, because ReadPropertyContext refuses 0
      // as a value id.
      bytes::Put32LE(&rec[4], heap.Alloc(p.data));
    }
    records.push_back(std::move(rec));
  }
  uint8_t tree[8] = {kClientTree, 2, 6, 0, 0, 0, 0, 0};
  if (!records.empty()) {
    // Keys are the 2-byte ids; each record is id, type, value.
    std::vector<uint8_t> flat;
    for (const auto& r : records) flat.insert(flat.end(), r.begin(), r.end());
    bytes::Put32LE(&tree[4], heap.Alloc(flat));
  }
  heap.Fill(header, tree);
  return heap.Finish();
}

namespace {

struct ColumnSlot {
  uint32_t tag;
  uint16_t ib;
  uint8_t cb;
  uint8_t bit;
};

// Orders the row: row id, row version, then the 8-, 4-, 2- and 1-byte
// columns, each group by tag; existence bits follow the same order.
std::vector<ColumnSlot> LayOutColumns(const std::vector<uint32_t>& columns, uint16_t ends[4]) {
  std::vector<uint32_t> order;
  for (uint32_t special : {Tag(kRowIdProp, kTypeInt32), Tag(kRowVerProp, kTypeInt32)})
    if (std::find(columns.begin(), columns.end(), special) != columns.end())
      order.push_back(special);
  // The row id has to lead the row, since ReadTableContext compares the first four bytes of a row
  // with its index entry.
  if (order.empty() || order[0] != Tag(kRowIdProp, kTypeInt32))
    throw std::logic_error("table without row id column");
  for (uint8_t size : {8, 4, 2, 1}) {
    std::vector<uint32_t> group;
    for (uint32_t t : columns) {
      const uint8_t cb = CellSize(static_cast<uint16_t>(t & 0xFFFF));
      if (cb == 0) throw std::logic_error("column type without a layout");
      if (cb == size && std::find(order.begin(), order.end(), t) == order.end()) group.push_back(t);
    }
    std::sort(group.begin(), group.end());
    order.insert(order.end(), group.begin(), group.end());
  }
  std::vector<ColumnSlot> slots;
  uint16_t ib = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    const uint8_t cb = CellSize(static_cast<uint16_t>(order[i] & 0xFFFF));
    slots.push_back({order[i], ib, cb, static_cast<uint8_t>(i)});
    ib = static_cast<uint16_t>(ib + cb);
    // An empty width group inherits the end of the group before it. Row id, row version, a 16-bit
    // and a Boolean column start at 0, 4, 8 and 10, so the first three ends are 8, 10 and 11; one
    // byte for four existence bits makes the row 12 bytes long.
    if (cb >= 4) ends[0] = ib;
    if (cb >= 2) ends[1] = ib;
    ends[2] = ib;
  }
  ends[3] = static_cast<uint16_t>(ib + (order.size() + 7) / 8);
  return slots;
}

}  // namespace

// Allocation follows dependency: the table information is reserved, then come the row index, the
// cell values and the matrix that holds their ids, and last the information is filled in with the
// ids now known. Rows must have distinct ids, as they are keys of the index.
std::vector<uint8_t> BuildTableContext(const std::vector<uint32_t>& columns,
                                       const std::vector<Row>& rows) {
  uint16_t ends[4] = {0, 0, 0, 0};
  std::vector<ColumnSlot> slots = LayOutColumns(columns, ends);
  const size_t rowSize = ends[3];

  CHeapBuilder heap(kClientTable);
  const uint32_t info = heap.Reserve(kTableInfoSize + kColumnDescSize * slots.size());
  heap.SetUserRoot(info);

  std::vector<uint32_t> rowIds;
  for (const Row& r : rows) rowIds.push_back(r.rowId);
  std::vector<size_t> byId(rows.size());
  for (size_t i = 0; i < byId.size(); ++i) byId[i] = i;
  std::sort(byId.begin(), byId.end(), [&](size_t a, size_t b) { return rowIds[a] < rowIds[b]; });
  std::vector<std::vector<uint8_t>> indexRecords;
  // The index is sorted by row id, but its value is the row's place in the matrix, which keeps the
  // caller's order. Rows 0x8042 and 0x122 give the records 0x122 to 1 and 0x8042 to 0.
  for (size_t i : byId) {
    std::vector<uint8_t> rec(4 + kRowIndexValueSize, 0);
    bytes::Put32LE(&rec[0], rows[i].rowId);
    bytes::Put16LE(&rec[4], static_cast<uint16_t>(i));
    indexRecords.push_back(std::move(rec));
  }
  const uint32_t rowIndex = AddTree(heap, 4, kRowIndexValueSize, indexRecords);

  uint32_t rowsHid = 0;
  if (!rows.empty()) {
    std::vector<uint8_t> matrix(rowSize * rows.size(), 0);
    for (size_t r = 0; r < rows.size(); ++r) {
      uint8_t* row = &matrix[r * rowSize];
      for (const ColumnSlot& s : slots) {
        const uint16_t id = static_cast<uint16_t>(s.tag >> 16);
        const Prop* cell = nullptr;
        for (const Prop& p : rows[r].cells)
          if (p.tag() == s.tag) cell = &p;
        std::vector<uint8_t> value;
        if (cell) {
          // A cell supplied for the row id column wins over rowId. The two must agree, or
          // ReadTableContext rejects the row.
          value = cell->data;
        } else if (id == kRowIdProp) {
          value = Le32(rows[r].rowId);
        } else if (id == kRowVerProp) {
          value = Le32(0);
        } else {
          // A missing cell leaves its bytes zero and its existence bit clear, which makes the
          // reader skip it.
          continue;
        }
        // Four-byte columns other than 32-bit integers store a heap id. Other values go into the
        // row itself, zero-padded when short and cut when longer than the column.
        if (s.cb == 4 && (s.tag & 0xFFFF) != kTypeInt32) {
          bytes::Put32LE(row + s.ib, heap.Alloc(value));
        } else {
          std::copy_n(value.begin(), std::min<size_t>(value.size(), s.cb), row + s.ib);
        }
        // Bit 0 is the highest bit of the first byte, so column 9 sets 0x40 in the second.
        row[ends[2] + s.bit / 8] |= static_cast<uint8_t>(0x80 >> (s.bit % 8));
      }
    }
    rowsHid = heap.Alloc(matrix);
  }

  std::vector<uint8_t> ti(kTableInfoSize + kColumnDescSize * slots.size(), 0);
  ti[0] = kClientTable;
  ti[1] = static_cast<uint8_t>(slots.size());
  for (int i = 0; i < 4; ++i) bytes::Put16LE(&ti[2 + 2 * i], ends[i]);
  bytes::Put32LE(&ti[10], rowIndex);
  bytes::Put32LE(&ti[14], rowsHid);
  bytes::Put32LE(&ti[18], 0);
  // Descriptors are listed by tag, while the offsets and bits they carry still follow the row
  // layout.
  std::vector<ColumnSlot> byTag = slots;
  std::sort(byTag.begin(), byTag.end(),
            [](const ColumnSlot& a, const ColumnSlot& b) { return a.tag < b.tag; });
  for (size_t i = 0; i < byTag.size(); ++i) {
    uint8_t* d = &ti[kTableInfoSize + kColumnDescSize * i];
    bytes::Put32LE(d, byTag[i].tag);
    bytes::Put16LE(d + 4, byTag[i].ib);
    d[6] = byTag[i].cb;
    d[7] = byTag[i].bit;
  }
  heap.Fill(info, ti);
  return heap.Finish();
}

}  // namespace pst

namespace pst {
namespace {

constexpr int kMaxTreeLevels = 8;

bool Fail(std::string& error, const std::string& why) {
  error = why;
  return false;
}

// Bytes a property record keeps inline for a fixed-size type.
size_t InlineSize(uint16_t type) {
  switch (type) {
    case kTypeBoolean:
      return 1;
    case kTypeInt16:
      return 2;
    default:
      return 4;
  }
}

bool IsHid(uint32_t hnid) {
  return (hnid & 0x1F) == 0;
}

// Every allocation of a tree is reached once: records naming an allocation
// again (a damaged or hostile heap) would make the walk exponential.
bool CollectTree(const CHeapView& heap, uint32_t hid, int level, uint8_t cbKey, uint8_t cbEnt,
                 std::vector<std::span<const uint8_t>>& records, std::set<uint32_t>& seen,
                 std::string& error) {
  std::span<const uint8_t> body;
  if (!heap.Get(hid, body)) return Fail(error, "tree records are not an allocation");
  if (!seen.insert(hid).second) return Fail(error, "tree allocation reached more than once");
  // An index record is a key and the 4-byte id of an allocation one level down; a leaf record is a
  // key and its value. ReadTree has refused a zero cbKey, so the divisor is not 0.
  const size_t size = level ? cbKey + 4u : static_cast<size_t>(cbKey) + cbEnt;
  if (body.size() % size) return Fail(error, "tree records of a partial size");
  for (size_t at = 0; at < body.size(); at += size) {
    std::span<const uint8_t> rec = body.subspan(at, size);
    if (level) {
      if (!CollectTree(heap, bytes::Get32LE(&rec[cbKey]), level - 1, cbKey, cbEnt, records, seen,
                       error))
        return false;
    } else {
      records.push_back(rec);
    }
  }
  return true;
}

}  // namespace

// Checks the whole allocation map up front, so that Get can cut out a range by index alone. The
// view keeps no copy: the block must outlive it and every span obtained from it, including tree
// records.
bool CHeapView::Open(std::span<const uint8_t> block, std::string& error) {
  d_ = block;
  offsets_.clear();
  if (d_.size() < 12 || d_[2] != kHeapSig) return Fail(error, "not a heap");
  const size_t map = bytes::Get16LE(&d_[0]);
  if (map + 4 > d_.size()) return Fail(error, "heap map outside the block");
  const size_t cAlloc = bytes::Get16LE(&d_[map]);
  if (map + 4 + 2 * (cAlloc + 1) > d_.size()) return Fail(error, "heap map longer than the block");
  size_t prev = 12;
  for (size_t i = 0; i <= cAlloc; ++i) {
    const uint16_t off = bytes::Get16LE(&d_[map + 4 + 2 * i]);
    // Equal neighbours are allowed and mean an empty allocation. Going backwards or past the map
    // is not, because Get subtracts one offset from the next.
    if (off < prev || off > map) return Fail(error, "heap allocations out of place");
    offsets_.push_back(off);
    prev = off;
  }
  const uint32_t root = userRoot();
  std::span<const uint8_t> unused;
  if (root && !Get(root, unused)) return Fail(error, "heap root is not an allocation");
  return true;
}

uint32_t CHeapView::userRoot() const {
  return bytes::Get32LE(&d_[4]);
}

// Accepts ids of this one block: low five bits and upper 16 bits zero, index from 1 up to the
// allocation count. Id 0x40 is index 2 and spans offsets_[1] to offsets_[2]. On failure out is
// left as it was.
bool CHeapView::Get(uint32_t hid, std::span<const uint8_t>& out) const {
  const uint32_t index = (hid >> 5) & 0x7FF;
  if (!IsHid(hid) || (hid >> 16) != 0 || index == 0 || index >= offsets_.size()) return false;
  out = d_.subspan(offsets_[index - 1], offsets_[index] - offsets_[index - 1]);
  return true;
}

bool ReadTree(const CHeapView& heap, uint32_t hid, uint8_t& cbKey, uint8_t& cbEnt,
              std::vector<std::span<const uint8_t>>& records, std::string& error) {
  std::span<const uint8_t> h;
  if (!heap.Get(hid, h) || h.size() != 8 || h[0] != kClientTree)
    return Fail(error, "tree header missing or malformed");
  cbKey = h[1];
  cbEnt = h[2];
  const int levels = h[3];
  if (cbKey == 0 || levels > kMaxTreeLevels) return Fail(error, "tree header malformed");
  records.clear();
  const uint32_t root = bytes::Get32LE(&h[4]);
  if (!root) return true;
  std::set<uint32_t> seen;
  if (!CollectTree(heap, root, levels, cbKey, cbEnt, records, seen, error)) return false;
  for (size_t i = 1; i < records.size(); ++i) {
    // Keys are little-endian, so they are compared from their last byte; reversing a record puts
    // the value first, and + cbEnt skips it. Keys 0x00FF and 0x0100 compare as 00 FF before 01 00,
    // though their stored bytes FF 00 and 00 01 would sort the other way. Equal keys fail too.
    if (!std::lexicographical_compare(records[i - 1].rbegin() + cbEnt, records[i - 1].rend(),
                                      records[i].rbegin() + cbEnt, records[i].rend()))
      return Fail(error, "tree keys out of order");
  }
  return true;
}

// Values kept in a subnode are left out of props without an error, so a missing property may still
// exist in the node. Use props only after true is returned, as a late failure leaves it partly
// filled.
bool ReadPropertyContext(std::span<const uint8_t> block, std::vector<Prop>& props,
                         std::string& error) {
  CHeapView heap;
  if (!heap.Open(block, error)) return false;
  if (heap.clientSig() != kClientProps) return Fail(error, "heap is not a property context");
  uint8_t cbKey = 0, cbEnt = 0;
  std::vector<std::span<const uint8_t>> records;
  if (!ReadTree(heap, heap.userRoot(), cbKey, cbEnt, records, error)) return false;
  if (cbKey != 2 || cbEnt != 6) return Fail(error, "property records of another size");
  props.clear();
  for (const auto& rec : records) {
    Prop p{bytes::Get16LE(&rec[0]), bytes::Get16LE(&rec[2]), {}};
    const uint32_t value = bytes::Get32LE(&rec[4]);
    if (StoredInline(p.type)) {
      p.data.assign(rec.begin() + 4, rec.begin() + 4 + InlineSize(p.type));
    } else if (IsHid(value)) {
      std::span<const uint8_t> v;
      if (!heap.Get(value, v)) return Fail(error, "property value is not an allocation");
      p.data.assign(v.begin(), v.end());
    } else {
      continue;  // kept in a subnode
    }
    props.push_back(std::move(p));
  }
  return true;
}

bool ReadTableContext(std::span<const uint8_t> block, TableView& table, std::string& error) {
  CHeapView heap;
  if (!heap.Open(block, error)) return false;
  if (heap.clientSig() != kClientTable) return Fail(error, "heap is not a table context");
  std::span<const uint8_t> ti;
  if (!heap.Get(heap.userRoot(), ti) || ti.size() < kTableInfoSize || ti[0] != kClientTable ||
      ti.size() != kTableInfoSize + kColumnDescSize * ti[1])
    return Fail(error, "table information malformed");
  const uint16_t ends[4] = {bytes::Get16LE(&ti[2]), bytes::Get16LE(&ti[4]), bytes::Get16LE(&ti[6]),
                            bytes::Get16LE(&ti[8])};
  if (!(ends[0] <= ends[1] && ends[1] <= ends[2] && ends[2] <= ends[3]))
    return Fail(error, "table row layout out of order");
  const size_t rowSize = ends[3];
  struct Col {
    uint32_t tag;
    uint16_t ib;
    uint8_t cb, bit;
  };
  std::vector<Col> cols;
  table = TableView{};
  for (size_t i = 0; i < ti[1]; ++i) {
    const uint8_t* d = &ti[kTableInfoSize + kColumnDescSize * i];
    Col c{bytes::Get32LE(d), bytes::Get16LE(d + 4), d[6], d[7]};
    // Keeps the cell and existence bit reads further down within the row. The check on the order
    // of ends above ensures that ends[3] - ends[2] is not negative.
    if (c.ib + c.cb > ends[2] || c.bit / 8 >= ends[3] - ends[2])
      return Fail(error, "table column outside the row");
    cols.push_back(c);
    table.columns.push_back(c.tag);
  }

  uint8_t cbKey = 0, cbEnt = 0;
  std::vector<std::span<const uint8_t>> index;
  if (!ReadTree(heap, bytes::Get32LE(&ti[10]), cbKey, cbEnt, index, error)) return false;
  if (cbKey != 4 || (cbEnt != 2 && cbEnt != 4)) return Fail(error, "row index of another size");

  const uint32_t hnidRows = bytes::Get32LE(&ti[14]);
  std::span<const uint8_t> matrix;
  // An id with type bits set points to a subnode. That is a success with columns but no rows, so
  // callers must test rowsInSubnode before trusting an empty row list.
  if (hnidRows && !IsHid(hnidRows)) {
    table.rowsInSubnode = true;
    return true;
  }
  if (hnidRows && !heap.Get(hnidRows, matrix))
    return Fail(error, "row matrix is not an allocation");
  // A zero row size is handled apart because it cannot be a divisor; it is valid only with an
  // empty matrix.
  if (rowSize == 0 ? !matrix.empty() : matrix.size() % rowSize)
    return Fail(error, "row matrix of a partial row");
  const size_t rowCount = rowSize ? matrix.size() / rowSize : 0;
  if (index.size() != rowCount) return Fail(error, "row index and row matrix disagree in count");

  table.rows.resize(rowCount);
  std::vector<bool> indexed(rowCount, false);
  for (const auto& rec : index) {
    const uint32_t rowId = bytes::Get32LE(&rec[0]);
    const size_t at = cbEnt == 2 ? bytes::Get16LE(&rec[4]) : bytes::Get32LE(&rec[4]);
    // The counts already match, so refusing a repeated or out-of-range position means the index
    // covers each matrix row exactly once and no entry of table.rows stays unfilled.
    if (at >= rowCount || indexed[at]) return Fail(error, "row index points outside the rows");
    indexed[at] = true;
    if (bytes::Get32LE(&matrix[at * rowSize]) != rowId)
      return Fail(error, "row index id differs from the row's own id");
    Row& row = table.rows[at];
    row.rowId = rowId;
    const uint8_t* r = &matrix[at * rowSize];
    for (const Col& c : cols) {
      if (!(r[ends[2] + c.bit / 8] & (0x80 >> (c.bit % 8)))) continue;
      const uint16_t type = static_cast<uint16_t>(c.tag & 0xFFFF);
      Prop p{static_cast<uint16_t>(c.tag >> 16), type, {}};
      if (c.cb == 4 && type != kTypeInt32) {
        const uint32_t hnid = bytes::Get32LE(r + c.ib);
        std::span<const uint8_t> v;
        if (!IsHid(hnid)) continue;  // kept in a subnode
        // Id 0 is accepted here as an empty value, whereas a property context treats it as an
        // error.
        if (hnid && !heap.Get(hnid, v)) return Fail(error, "table cell is not an allocation");
        p.data.assign(v.begin(), v.end());
      } else {
        p.data.assign(r + c.ib, r + c.ib + c.cb);
      }
      row.cells.push_back(std::move(p));
    }
  }
  return true;
}

}  // namespace pst
