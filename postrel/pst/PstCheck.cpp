/*
 * Reads a personal folder file from memory and collects its defects as text. The header supplies
 * the end of file and the encoding that later steps depend on, so an unusable header ends the run.
 * The map pages and both trees are then read, filling shared lists of occupied slots, blocks,
 * nodes and page ids. The node, folder and counter checks compare those lists with one another,
 * and the last step compares the occupied slots with the allocation map.
 */
#include "postrel/pst/PstCheck.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "base/Bytes.h"
#include "postrel/pst/PstFormat.h"
#include "postrel/pst/PstLtp.h"

namespace pst {
namespace {

// The cap applies to the texts alone: checking and counting go on past it, and the first problem
// is kept, so the report still reads as damaged.
constexpr size_t kMaxProblems = 50;
constexpr int kMaxTreeDepth = 8;
constexpr uint8_t kNoOwner = 0;
constexpr uint8_t kOwned = 1;

std::string Hex(uint64_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << std::uppercase << v;
  return s.str();
}

struct BlockInfo {
  uint32_t ib;
  uint16_t cb;
  uint16_t cRef;
};

// Serves for one run: Run moves the report out and the lists are not reset. f_ is a view, so the
// caller's bytes must stay alive until Run returns.
class CChecker {
 public:
  explicit CChecker(std::span<const uint8_t> file) : f_(file) {}

  CheckReport Run() {
    if (!CheckHeader()) return std::move(r_);
    // One byte per 64-byte slot, counted from the first map page. Claim indexes into it, so it
    // must be sized from eof_ before any page is checked.
    slots_.assign((eof_ - kFirstAMap) / kSlotSize, kNoOwner);
    CheckMapPages();
    WalkTree(bytes::Get32LE(&f_[hdr::kBbtBid]), bytes::Get32LE(&f_[hdr::kBbtIb]), kPageBbt, 0,
             kMaxTreeDepth, "block tree");
    WalkTree(bytes::Get32LE(&f_[hdr::kNbtBid]), bytes::Get32LE(&f_[hdr::kNbtIb]), kPageNbt, 0,
             kMaxTreeDepth, "node tree");
    CheckNodes();
    CheckAllocation();
    return std::move(r_);
  }

 private:
  void Problem(const std::string& p) {
    if (r_.problems.size() < kMaxProblems) r_.problems.push_back(p);
  }

  // Returns false where later checks would have nothing to rely on: a file too short, another
  // format, or an unusable size. Wrong magics, CRC, sentinel, encoding or map fields are reported
  // and the run continues.
  bool CheckHeader() {
    if (f_.size() < kFirstAMap + kPageSize) {
      Problem("file of " + std::to_string(f_.size()) + " bytes is too short");
      return false;
    }
    if (bytes::Get32LE(&f_[hdr::kMagic]) != kMagic) Problem("header magic is not !BDN");
    if (bytes::Get16LE(&f_[hdr::kMagicClient]) != kMagicClient) Problem("client magic is not SM");
    const uint16_t ver = bytes::Get16LE(&f_[hdr::kVer]);
    if (ver != kVersionAnsi && ver != 15) {
      Problem("file version " + std::to_string(ver) + " is not the ANSI format");
      return false;
    }
    const uint32_t crc = Crc32(f_.subspan(kHeaderCrcStart, kHeaderCrcLength));
    if (crc != bytes::Get32LE(&f_[hdr::kCrcPartial]))
      Problem("header CRC " + Hex(bytes::Get32LE(&f_[hdr::kCrcPartial])) + " does not match " +
              Hex(crc));
    if (f_[hdr::kSentinel] != kSentinel) Problem("header sentinel is not 0x80");
    crypt_ = f_[hdr::kCryptMethod];
    if (crypt_ > 2) Problem("unknown encoding " + std::to_string(crypt_));
    if (f_[hdr::kAMapValid] == 0) Problem("allocation map is marked invalid");
    eof_ = bytes::Get32LE(&f_[hdr::kFileEof]);
    // Later bounds tests compare with eof_ while the reads go to f_, so the two must agree before
    // anything past the header is touched.
    if (eof_ != f_.size()) {
      Problem("end of file field " + Hex(eof_) + " differs from the size " + Hex(f_.size()));
      return false;
    }
    if (eof_ % kSlotSize) {
      Problem("file size is not a multiple of 64");
      return false;
    }
    const uint32_t last = bytes::Get32LE(&f_[hdr::kAMapLast]);
    // The -1 matters at the end of a range: with eof_ 271360, which is 17408 + 253952, the
    // quotient is 0 and the first map page is also the last. One slot more, 271424, gives 1 and
    // expects a map page at 271360.
    const uint32_t expectLast = kFirstAMap + (eof_ - kFirstAMap - 1) / kAMapRange * kAMapRange;
    if (last != expectLast)
      Problem("last allocation map field " + Hex(last) + ", expected " + Hex(expectLast));
    return true;
  }

  bool InData(uint32_t ib, uint32_t size) const {
    // ib is known to be at most eof_ before eof_ - ib is taken, so nothing wraps; ib + size could.
    return ib >= kFirstAMap && ib <= eof_ && size <= eof_ - ib;
  }

  // Callers check bounds and alignment first, so the range is made of whole slots inside slots_.
  // At the first slot already owned it reports once and stops, leaving the remaining slots
  // unclaimed by this item.
  void Claim(uint32_t ib, uint32_t size, const std::string& what) {
    for (uint32_t s = (ib - kFirstAMap) / kSlotSize; s < (ib + size - kFirstAMap) / kSlotSize;
         ++s) {
      if (slots_[s] != kNoOwner) {
        Problem(what + " overlaps other data at " + Hex(kFirstAMap + s * kSlotSize));
        return;
      }
      slots_[s] = kOwned;
    }
  }

  // Checks a page's trailer; returns false when the page cannot be used.
  bool CheckPage(uint32_t ib, uint8_t ptype, uint32_t bid, bool signedPage,
                 const std::string& what) {
    if (!InData(ib, kPageSize) || (ib - kFirstAMap) % kPageSize) {
      Problem(what + " at " + Hex(ib) + " lies outside the data area or off a page boundary");
      return false;
    }
    ++r_.pages;
    const uint8_t* p = &f_[ib];
    const uint8_t* t = p + kPageTrailerOffset;
    bool good = true;
    if (t[0] != ptype || t[1] != ptype) {
      Problem(what + " at " + Hex(ib) + " has page type " + Hex(t[0]) + "/" + Hex(t[1]) +
              ", expected " + Hex(ptype));
      good = false;
    }
    if (bytes::Get32LE(t + 4) != bid) {
      Problem(what + " at " + Hex(ib) + " has id " + Hex(bytes::Get32LE(t + 4)) + ", expected " +
              Hex(bid));
      good = false;
    }
    // Map pages carry signature 0. For tree pages offset and id are mixed: 0x14400 and 0x24 give
    // 0x14424, folded to 0x1 ^ 0x4424 = 0x4425. A wrong signature or CRC is reported but leaves
    // the page usable for the walk.
    const uint16_t sig = signedPage ? ComputeSig(ib, bid) : 0;
    if (bytes::Get16LE(t + 2) != sig) Problem(what + " at " + Hex(ib) + " has a wrong signature");
    if (Crc32(std::span<const uint8_t>(p, kPageDataSize)) != bytes::Get32LE(t + 8))
      Problem(what + " at " + Hex(ib) + " fails its CRC");
    Claim(ib, kPageSize, what);
    return good;
  }

  void CheckMapPages() {
    // The counter has 64 bits because a 32-bit one could wrap near 4 GiB and stay below eof_. A
    // map page's id is its own offset.
    for (uint64_t ib = kFirstAMap; ib < eof_; ib += kAMapRange) {
      const uint32_t at = static_cast<uint32_t>(ib);
      CheckPage(at, kPageAMap, at, false, "allocation map");
      // Stored even when the page failed its check, so that entry n remains the map page of range
      // n for CheckAllocation.
      amaps_.push_back(at);
    }
    for (uint64_t ib = kFirstPMap; ib < eof_; ib += 8ull * kAMapRange)
      CheckPage(static_cast<uint32_t>(ib), kPagePMap, static_cast<uint32_t>(ib), false, "page map");
  }

  // Recurses down to the leaves, which feed CheckBlock or nodes_. minKey is the key under which
  // the parent listed this page, a lower bound for its entries; the root gets 0.
  void WalkTree(uint32_t bid, uint32_t ib, uint8_t ptype, uint32_t minKey, int depth,
                const std::string& what) {
    if (depth == 0) {
      Problem(what + " is deeper than " + std::to_string(kMaxTreeDepth) + " levels");
      return;
    }
    // A page reached a second time would be walked again with all it lists:
    // a damaged index page naming its own tree many times over would take
    // the walk exponential time.
    if (!walkedPages_.insert(ib).second) {
      Problem(what + " page at " + Hex(ib) + " is reached more than once");
      return;
    }
    if (!CheckPage(ib, ptype, bid, true, what + " page")) return;
    treePages_.push_back(bid);
    const uint8_t* p = &f_[ib];
    const uint8_t cEnt = p[kBtCountOffset], cEntMax = p[kBtCountOffset + 1];
    const uint8_t cbEnt = p[kBtCountOffset + 2], level = p[kBtCountOffset + 3];
    const size_t leafSize = ptype == kPageBbt ? kBbtEntrySize : kNbtEntrySize;
    const size_t expect = level ? kBtIndexEntrySize : leafSize;
    const std::string at = what + " page at " + Hex(ib);
    // Level 0 is a leaf. Entries may be longer than expected but not shorter, and the full
    // capacity must fit the entry area: 41 block entries of 12 bytes take 492 of the 496 bytes, 31
    // node entries of 16 take all of them.
    if (cbEnt < expect || cEntMax * cbEnt > kBtEntriesSize || cEnt > cEntMax) {
      Problem(at + " has entry counts " + std::to_string(cEnt) + "/" + std::to_string(cEntMax) +
              " of " + std::to_string(cbEnt) + " bytes");
      return;
    }
    uint32_t prev = 0;
    for (size_t i = 0; i < cEnt; ++i) {
      const uint8_t* e = p + i * cbEnt;
      const uint32_t key = bytes::Get32LE(e);
      if ((i > 0 && key <= prev) || key < minKey)
        Problem(at + " has entry " + Hex(key) + " out of order");
      prev = key;
      if (level) {
        WalkTree(bytes::Get32LE(e + 4), bytes::Get32LE(e + 8), ptype, key, depth - 1, what);
      } else if (ptype == kPageBbt) {
        CheckBlock(key, bytes::Get32LE(e + 4), bytes::Get16LE(e + 8), bytes::Get16LE(e + 10));
      } else {
        nodes_.push_back(
            {key, bytes::Get32LE(e + 4), bytes::Get32LE(e + 8), bytes::Get32LE(e + 12)});
      }
    }
  }

  void CheckBlock(uint32_t bid, uint32_t ib, uint16_t cb, uint16_t cRef) {
    ++r_.blocks;
    const std::string at = "block " + Hex(bid) + " at " + Hex(ib);
    if (bid == 0 || (bid & 1)) Problem(at + " has an invalid id");
    if (cRef == 0) Problem(at + " has no references");
    if (cb > kMaxBlockData)
      Problem(at + " holds " + std::to_string(cb) + " bytes, more than a block");
    // Padding lies between data and trailer: for cb 100, (100 + 12 + 63) / 64 * 64 = 128, so the
    // trailer starts at ib + 116. The CRC covers just the 100 data bytes.
    const uint32_t span = BlockSpan(cb);
    if (!InData(ib, span) || (ib - kFirstAMap) % kSlotSize) {
      Problem(at + " lies outside the data area or off a 64-byte boundary");
      return;
    }
    const uint8_t* t = &f_[ib + span - kBlockTrailerSize];
    if (bytes::Get16LE(t) != cb)
      Problem(at + " trailer says " + std::to_string(bytes::Get16LE(t)) + " bytes, the tree " +
              std::to_string(cb));
    if (bytes::Get16LE(t + 2) != ComputeSig(ib, bid)) Problem(at + " has a wrong signature");
    if (bytes::Get32LE(t + 4) != bid) Problem(at + " trailer has id " + Hex(bytes::Get32LE(t + 4)));
    if (Crc32(f_.subspan(ib, cb)) != bytes::Get32LE(t + 8)) Problem(at + " fails its CRC");
    Claim(ib, span, at);
    // Reached only when the span lies inside the file, so CheckHeap can copy the data without
    // another bounds test. Blocks with a bad trailer or CRC are recorded too.
    blocks_[bid] = {ib, cb, cRef};
  }

  struct NodeRef {
    uint32_t nid, bidData, bidSub, nidParent;
  };

  // Nodes whose data is a heap: folders, messages, tables, the store and
  // the name-to-id map. Queues and lists of internal nodes are plain data.
  static bool HoldsHeap(uint32_t nid) {
    const uint32_t type = nid & 0x1F;
    if (type == 0x01) return nid == 0x21 || nid == 0x61;
    return (type >= 0x02 && type <= 0x04) || type == 0x08 || (type >= 0x0D && type <= 0x12);
  }

  void CheckNodes() {
    // A block's count holds its tree entry and every node naming it; a lower
    // count would let the block be freed while a node still uses it.
    std::map<uint32_t, int> users;
    for (const NodeRef& n : nodes_)
      for (uint32_t bid : {n.bidData, n.bidSub})
        if (bid) users[bid & ~1u]++;
    for (const auto& [bid, count] : users) {
      auto it = blocks_.find(bid);
      if (it != blocks_.end() && it->second.cRef < 1 + count)
        Problem("block " + Hex(bid) + " counts " + std::to_string(it->second.cRef) +
                " references, but " + std::to_string(count) + " nodes use it");
    }
    for (const NodeRef& n : nodes_) {
      ++r_.nodes;
      const std::string at = "node " + Hex(n.nid);
      for (uint32_t bid : {n.bidData, n.bidSub}) {
        if (bid && !blocks_.count(bid & ~1u)) Problem(at + " refers to missing block " + Hex(bid));
      }
      // A data id with the internal bit names a block that does not hold the node's bytes
      // directly, so only data in a single external block is decoded.
      if (!n.bidData || !HoldsHeap(n.nid) || (n.bidData & kBidInternal)) continue;
      auto it = blocks_.find(n.bidData);
      if (it == blocks_.end()) continue;
      CheckHeap(n, at, it->second);
    }
    CheckFolders();
    CheckNextIds();
  }

  // The header's counters must lie past every id in use, or the next node,
  // block or page written would take an existing one's id.
  void CheckNextIds() {
    for (const NodeRef& n : nodes_) {
      // The header holds one counter per node type, chosen by the id's low five bits; the bits
      // above are the index. Node 0x122 has type 2 and index 9, so counter 2 must be at least 10.
      const uint32_t next = bytes::Get32LE(&f_[hdr::kRgnid + 4 * (n.nid & 0x1F)]);
      if ((n.nid >> 5) >= next)
        Problem("next node index " + Hex(next) + " of type " + Hex(n.nid & 0x1F) +
                " is not past node " + Hex(n.nid));
    }
    const uint32_t nextB = bytes::Get32LE(&f_[hdr::kBidNextB]);
    // Ids advance in steps of 4, so the two low bits are dropped before comparing. With a next id
    // of 0x40, block 0x3E passes (15 < 16) and 0x42 is reported.
    for (const auto& [bid, info] : blocks_)
      if ((bid >> 2) >= (nextB >> 2))
        Problem("next block id " + Hex(nextB) + " is not past block " + Hex(bid));
    const uint32_t nextP = bytes::Get32LE(&f_[hdr::kBidNextP]);
    for (uint32_t bid : treePages_)
      if (bid >= nextP) Problem("next page id " + Hex(nextP) + " is not past page " + Hex(bid));
  }

  // Decodes a node's data and reads it as the property or table context its
  // type calls for.
  void CheckHeap(const NodeRef& n, const std::string& at, const BlockInfo& b) {
    if (crypt_ > kCryptPermute) return;  // cyclic encoding: not decoded here
    std::vector<uint8_t> d(f_.begin() + b.ib, f_.begin() + b.ib + b.cb);
    if (crypt_ == kCryptPermute) PermuteDecode(d);
    std::string error;
    const uint32_t type = n.nid & 0x1F;
    if (type >= 0x0D && type <= 0x12) {
      TableView t;
      if (!ReadTableContext(d, t, error)) return Problem(at + " table: " + error);
      // A table with its rows in a subnode is left out, because its empty row list would look to
      // CheckFolders like a folder without subfolders.
      if (!t.rowsInSubnode) tables_[n.nid] = std::move(t);
    } else {
      std::vector<Prop> props;
      if (!ReadPropertyContext(d, props, error)) return Problem(at + " properties: " + error);
      if (n.nid == 0x21) {
        for (const Prop& p : props)
          if (p.id == 0x3001) r_.storeName.assign(p.data.begin(), p.data.end());
      }
    }
  }

  // The store, the name-to-id map and the root folder must exist, and every
  // folder's hierarchy table must list exactly the folders whose parent it is.
  void CheckFolders() {
    std::map<uint32_t, std::vector<uint32_t>> children;
    std::map<uint32_t, bool> present;
    for (const NodeRef& n : nodes_) {
      present[n.nid] = true;
      const uint32_t type = n.nid & 0x1F;
      // A folder that names itself as parent is skipped, or it would be expected in its own
      // hierarchy table.
      if ((type == 0x02 || type == 0x03) && n.nidParent != n.nid)
        children[n.nidParent].push_back(n.nid);
    }
    for (uint32_t must : {0x21u, 0x61u, 0x122u})
      if (!present.count(must))
        Problem("node " + Hex(must) + " (store, name map or root) is missing");
    for (const NodeRef& n : nodes_) {
      if ((n.nid & 0x1F) != 0x02) continue;
      const std::string at = "folder " + Hex(n.nid);
      // A folder and its tables share an index and differ in type: folder 0x122 needs 0x12D, 0x12E
      // and 0x12F.
      for (uint32_t t : {0x0Du, 0x0Eu, 0x0Fu})
        if (!present.count((n.nid & ~0x1Fu) | t)) Problem(at + " lacks its table " + Hex(t));
      auto ht = tables_.find((n.nid & ~0x1Fu) | 0x0D);
      if (ht == tables_.end()) continue;
      std::vector<uint32_t> rows;
      for (const Row& r : ht->second.rows) rows.push_back(r.rowId);
      std::vector<uint32_t> kids = children[n.nid];
      std::sort(rows.begin(), rows.end());
      std::sort(kids.begin(), kids.end());
      if (rows != kids)
        Problem(at + " lists " + std::to_string(rows.size()) +
                " subfolders in its hierarchy table, but " + std::to_string(kids.size()) +
                " folders name it as parent");
    }
  }

  // The allocation map must mark exactly the slots the pages and blocks
  // occupy, and its free count must agree.
  void CheckAllocation() {
    uint64_t freeBytes = 0;
    size_t mismatches = 0;
    for (size_t s = 0; s < slots_.size(); ++s) {
      // A map page covers 496 * 8 = 3968 slots, highest bit first. Slot 3970 is bit 2 of the
      // second map page, mask 0x20 in its first bitmap byte.
      const size_t amapIndex = s / (kAMapBitsSize * 8);
      const size_t bit = s % (kAMapBitsSize * 8);
      const uint8_t* bits = &f_[amaps_[amapIndex] + kAMapBitsOffset];
      const bool marked = bits[bit / 8] & (0x80 >> (bit % 8));
      const bool used = slots_[s] != kNoOwner;
      if (!marked) freeBytes += kSlotSize;
      if (marked != used && mismatches++ < 5)
        Problem("allocation map marks " + Hex(kFirstAMap + s * kSlotSize) +
                (marked ? " as used, but nothing occupies it" : " as free, but it is in use"));
    }
    const uint32_t field = bytes::Get32LE(&f_[hdr::kAMapFree]);
    if (field != freeBytes)
      Problem("free space field " + Hex(field) + " differs from the map's " + Hex(freeBytes));
  }

  std::span<const uint8_t> f_;
  CheckReport r_;
  uint32_t eof_ = 0;
  uint8_t crypt_ = 0;
  std::vector<uint8_t> slots_;
  std::vector<uint32_t> amaps_;
  std::map<uint32_t, BlockInfo> blocks_;
  std::vector<NodeRef> nodes_;
  std::map<uint32_t, TableView> tables_;
  std::vector<uint32_t> treePages_;
  // Page offsets, shared by both trees, so a page that both of them reach is reported as well.
  std::set<uint32_t> walkedPages_;
};

}  // namespace

CheckReport CheckPstFile(std::span<const uint8_t> file) {
  return CChecker(file).Run();
}

}  // namespace pst
