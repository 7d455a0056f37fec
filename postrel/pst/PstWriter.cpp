/*
 * Builds an empty personal folder file in memory. BuildEmptyStore has BuildNodes turn the options
 * into nodes sorted by id, with their property or table blocks still unencoded. It then merges
 * equal blocks, gives each an id and an offset, and writes the blocks, both B-tree pages, the two
 * map pages and the header. Order matters: offsets go into signatures and tree entries, the
 * allocation map needs every block placed, and each CRC is computed after the bytes it covers. The
 * output vector stays untouched until all size checks have passed.
 */
#include "postrel/pst/PstWriter.h"

#include <algorithm>
#include <exception>
#include <map>

#include "base/Bytes.h"
#include "postrel/pst/PstFormat.h"
#include "postrel/pst/PstLtp.h"

namespace pst {
namespace {

using Bytes = std::vector<uint8_t>;

// Column sets of the table templates; every folder's tables copy them.
const std::vector<uint32_t> kHierarchyColumns = {
    0x0E300003, 0x0E330014, 0x0E340102, 0x0E380003, 0x3001001E, 0x36020003, 0x36030003,
    0x360A000B, 0x3613001E, 0x66350003, 0x66360003, 0x67F20003, 0x67F30003};
// Each number is a property tag with the id in the upper and the type in the lower 16 bits:
// 0x00390040 is property 0x0039 of type kTypeTime. The row id and row version columns, 0x67F2 and
// 0x67F3, are part of every set here, and the table builder fills them itself.
const std::vector<uint32_t> kContentsColumns = {
    0x00170003, 0x001A001E, 0x00360003, 0x0037001E, 0x00390040, 0x0042001E, 0x0057000B,
    0x0058000B, 0x0070001E, 0x00710102, 0x0E03001E, 0x0E04001E, 0x0E060040, 0x0E070003,
    0x0E080003, 0x0E170003, 0x0E300003, 0x0E330014, 0x0E340102, 0x0E380003, 0x0E3C0102,
    0x0E3D0102, 0x10970003, 0x30080040, 0x65C60003, 0x67F20003, 0x67F30003};
const std::vector<uint32_t> kAssocColumns = {
    0x001A001E, 0x0E070003, 0x0E170003, 0x3001001E, 0x67F20003, 0x67F30003, 0x6800001E,
    0x6803000B, 0x68051003, 0x70030003, 0x70040102, 0x70050102, 0x7006001E, 0x70070003};
// Used for its template only. No folder built here gets a table with these columns, and the same
// holds for the recipient and attachment sets.
const std::vector<uint32_t> kSearchContentsColumns = {
    0x00170003, 0x001A001E, 0x00360003, 0x0037001E, 0x0042001E, 0x0057000B,
    0x0E03001E, 0x0E04001E, 0x0E05001E, 0x0E060040, 0x0E070003, 0x0E080003,
    0x0E170003, 0x0E2A000B, 0x30080040, 0x67F10003, 0x67F20003, 0x67F30003};
const std::vector<uint32_t> kRecipientColumns = {
    0x0C150003, 0x0E0F000B, 0x0FF90102, 0x0FFE0003, 0x0FFF0102, 0x3001001E, 0x3002001E,
    0x3003001E, 0x300B0102, 0x39000003, 0x39FF001E, 0x3A40000B, 0x67F20003, 0x67F30003};
const std::vector<uint32_t> kAttachmentColumns = {0x0E200003, 0x3704001E, 0x37050003,
                                                  0x370B0003, 0x67F20003, 0x67F30003};

// Store properties.
constexpr uint16_t kPropRecordKey = 0x0FF9;
constexpr uint16_t kPropDisplayName = 0x3001;
constexpr uint16_t kPropValidFolderMask = 0x35DF;
// The three entry ids point to folders by node id, so each needs its bit in kValidFolders and a
// folder of that id in BuildNodes.
constexpr uint16_t kPropIpmSubtreeEntryId = 0x35E0;
constexpr uint16_t kPropWastebasketEntryId = 0x35E3;
constexpr uint16_t kPropFinderEntryId = 0x35E7;
// Folder properties.
constexpr uint16_t kPropContentCount = 0x3602;
constexpr uint16_t kPropContentUnread = 0x3603;
constexpr uint16_t kPropSubfolders = 0x360A;
constexpr uint16_t kPropContainerClass = 0x3613;
// IPM subtree, wastebasket and finder are valid.
constexpr uint32_t kValidFolders = 0x01 | 0x08 | 0x80;

// Name-to-id map properties.
constexpr uint16_t kPropBucketCount = 0x0001;
constexpr uint16_t kPropGuidStream = 0x0002;
constexpr uint16_t kPropEntryStream = 0x0003;
constexpr uint16_t kPropStringStream = 0x0004;
constexpr uint16_t kPropBucketBase = 0x1000;
// Stored in the map and also used as the divisor when records are put into buckets. A reader takes
// the stored count to find a bucket, so both have to be the same number.
constexpr uint32_t kBucketCount = 251;

struct Node {
  uint32_t nid;
  uint32_t parent;
  Bytes data;  // empty: the node has no data block
};

// Four zero bytes, the store's 16-byte id, then the node id in little-endian order. Folder 0x8062
// thus ends in 62 80 00 00. The store id has to equal the record key property, which is how an
// entry id is matched to its store.
Bytes EntryId(const std::array<uint8_t, 16>& uid, uint32_t nid) {
  Bytes id(24, 0);
  std::copy(uid.begin(), uid.end(), id.begin() + 4);
  bytes::Put32LE(&id[20], nid);
  return id;
}

// Describes one folder for BuildNodes. `parent` goes into the node tree and `children` into the
// hierarchy table and the subfolder flag. The two state the same relation twice and have to be
// changed together.
struct FolderSpec {
  uint32_t nid;
  uint32_t parent;
  std::string name;
  std::string containerClass;  // empty: none
  // Each id listed here needs its own entry in the folder list, because the child's row is built
  // from that entry.
  std::vector<uint32_t> children;
};

// Serves both for the folder's own property context and for its row in the parent's hierarchy
// table, so the two copies of a name or count cannot differ. A property added here shows up in the
// row only if kHierarchyColumns has its tag.
std::vector<Prop> FolderProps(const FolderSpec& f) {
  std::vector<Prop> props = {Prop::String8(kPropDisplayName, f.name),
                             Prop::Int32(kPropContentCount, 0), Prop::Int32(kPropContentUnread, 0),
                             Prop::Boolean(kPropSubfolders, !f.children.empty())};
  // Without a class the property is left out, which differs from storing an empty string.
  if (!f.containerClass.empty())
    props.push_back(Prop::String8(kPropContainerClass, f.containerClass));
  return props;
}

// The name-to-id map with the one named property every store gets on first
// use (PSETID_Common's reminder flag) and one string-named property
// (PS_PUBLIC_STRINGS "Keywords"), so that each stream holds data.
std::vector<Prop> NameToIdProps() {
  // The first three GUID fields are stored little-endian, so 00062008 becomes 08 20 06 00.
  static constexpr uint8_t kPsetidCommon[16] = {0x08, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  constexpr uint32_t kReminderSetLid = 0x8503;
  // Values 1 and 2 stand for well-known sets that are not stored. From 3 on, the number less 3 is
  // a position in the GUID stream, so 3 selects the one GUID written below.
  constexpr uint16_t kGuidPublicStrings = 2;
  constexpr uint16_t kGuidStreamFirst = 3;

  Bytes guids(kPsetidCommon, kPsetidCommon + 16);

  const std::u16string name = u"Keywords";
  // A four-byte length in bytes comes first, then UTF-16 text without a terminator. "Keywords"
  // gives 4 + 16 = 20 bytes, already a multiple of 4, so the padding loop adds nothing for this
  // name.
  Bytes strings(4 + 2 * name.size(), 0);
  bytes::Put32LE(&strings[0], static_cast<uint32_t>(2 * name.size()));
  for (size_t i = 0; i < name.size(); ++i)
    bytes::Put16LE(&strings[4 + 2 * i], static_cast<uint16_t>(name[i]));
  while (strings.size() % 4) strings.push_back(0);

  // NAMEID: dwPropertyID, then N (bit 0) | wGuid (bits 1-15), then wPropIdx.
  auto nameId = [](uint32_t propertyId, bool isString, uint16_t guid, uint16_t index) {
    Bytes rec(8, 0);
    bytes::Put32LE(&rec[0], propertyId);
    // The flag takes bit 0, so the set number moves up by one: set 3 with a numeric id gives 6,
    // set 2 with a string name gives 5.
    bytes::Put16LE(&rec[4], static_cast<uint16_t>((guid << 1) | (isString ? 1 : 0)));
    bytes::Put16LE(&rec[6], index);
    return rec;
  };
  // A record's position in this stream has to agree with its index field, so the records with
  // index 0 and 1 are appended in that order.
  Bytes entries = nameId(kReminderSetLid, false, kGuidStreamFirst, 0);
  // For a string name the first field is an offset into the string stream. It is 0 because this is
  // the only string, and it points at the length, not at the text.
  Bytes second = nameId(0, true, kGuidPublicStrings, 1);
  entries.insert(entries.end(), second.begin(), second.end());

  // Hash buckets hold the same records, with a string name's CRC in place of
  // its stream offset.
  const uint32_t nameCrc = Crc32(std::span<const uint8_t>(strings.data() + 4, 2 * name.size()));
  std::map<uint32_t, Bytes> buckets;
  for (Bytes rec : {nameId(kReminderSetLid, false, kGuidStreamFirst, 0),
                    nameId(nameCrc, true, kGuidPublicStrings, 1)}) {
    // The mask keeps the set and string bits and drops the index in the upper half. For the
    // reminder flag, 0x8503 ^ 6 = 0x8505 = 34053, and 34053 % 251 = 168, so its record goes into
    // property 0x1000 + 168 = 0x10A8.
    const uint32_t b =
        (bytes::Get32LE(&rec[0]) ^ (bytes::Get32LE(&rec[4]) & 0xFFFF)) % kBucketCount;
    // Appending keeps both records should they land in the same bucket. Buckets without a record
    // get no property at all.
    buckets[b].insert(buckets[b].end(), rec.begin(), rec.end());
  }

  std::vector<Prop> props = {
      Prop::Int32(kPropBucketCount, kBucketCount), Prop::Binary(kPropGuidStream, guids),
      Prop::Binary(kPropEntryStream, entries), Prop::Binary(kPropStringStream, strings)};
  for (auto& [b, rec] : buckets)
    props.push_back(Prop::Binary(static_cast<uint16_t>(kPropBucketBase + b), rec));
  return props;
}

// The header's next node index per node type: the usual starting points of
// a new file, raised past every index this file already uses, so that the
// next folder or table created does not take an existing node's id.
void PutNextNodeIds(uint8_t* rgnid, const std::vector<Node>& nodes) {
  // The low five bits of a node id are its type, which gives 32 counters. The bits above them are
  // the index.
  for (uint32_t type = 0; type < 32; ++type) {
    // The loop below raises this start where needed. Deleted Items, 0x8062, has type 2 and index
    // 0x403, so folders continue at 0x404. The root folder's smaller index has no effect.
    uint32_t next = 0x400;
    if (type == 0x03) next = 0x4000;   // search folder
    if (type == 0x04) next = 0x10000;  // normal message
    if (type == 0x08) next = 0x8000;   // associated message
    for (const Node& n : nodes)
      if ((n.nid & 0x1F) == type) next = std::max(next, (n.nid >> 5) + 1);
    bytes::Put32LE(rgnid + 4 * type, next);
  }
}

// The lowest slot is the highest bit of a byte: index 10 sets 0x20 in byte 1. Setting a bit that
// is already set changes nothing.
void SetBit(uint8_t* bits, uint32_t index) {
  bits[index / 8] |= static_cast<uint8_t>(0x80 >> (index % 8));
}

// Call this once the page data is final, since a later change would leave the CRC wrong. The type
// is stored twice. Map pages pass false and get signature 0, and B-tree pages get one computed
// from offset and id.
void SealPage(uint8_t* page, uint8_t ptype, uint32_t ib, uint32_t bid, bool signed_) {
  page[kPageTrailerOffset] = ptype;
  page[kPageTrailerOffset + 1] = ptype;
  bytes::Put16LE(&page[kPageTrailerOffset + 2], signed_ ? ComputeSig(ib, bid) : 0);
  bytes::Put32LE(&page[kPageTrailerOffset + 4], bid);
  bytes::Put32LE(&page[kPageTrailerOffset + 8],
                 Crc32(std::span<const uint8_t>(page, kPageDataSize)));
}

// Nodes are collected by kind and sorted at the end. A builder whose content does not fit throws,
// and BuildEmptyStore turns that into an error text.
std::vector<Node> BuildNodes(const TemplateOptions& o) {
  using namespace nid;
  std::vector<Node> nodes;
  nodes.push_back({kMessageStore, 0,
                   BuildPropertyContext(
                       {Prop::Binary(kPropRecordKey, Bytes(o.storeUid.begin(), o.storeUid.end())),
                        Prop::String8(kPropDisplayName, o.storeName),
                        Prop::Int32(kPropValidFolderMask, kValidFolders),
                        Prop::Binary(kPropIpmSubtreeEntryId, EntryId(o.storeUid, kIpmSubtree)),
                        Prop::Binary(kPropWastebasketEntryId, EntryId(o.storeUid, kDeletedItems)),
                        Prop::Binary(kPropFinderEntryId, EntryId(o.storeUid, kSearchRoot))})});
  nodes.push_back({kNameToIdMap, 0, BuildPropertyContext(NameToIdProps())});
  // This node and the next have no data. They get no block, and their tree entries carry block id
  // 0.
  nodes.push_back({kSearchQueue, 0, {}});
  nodes.push_back({kSearchActivity, 0, {}});
  nodes.push_back({kHierarchyTemplate, 0, BuildTableContext(kHierarchyColumns, {})});
  nodes.push_back({kContentsTemplate, 0, BuildTableContext(kContentsColumns, {})});
  nodes.push_back({kAssocTemplate, 0, BuildTableContext(kAssocColumns, {})});
  nodes.push_back({kSearchContentsTemplate, 0, BuildTableContext(kSearchContentsColumns, {})});
  nodes.push_back({kAttachmentTemplate, 0, BuildTableContext(kAttachmentColumns, {})});
  nodes.push_back({kRecipientTemplate, 0, BuildTableContext(kRecipientColumns, {})});

  // Each child listed for a folder must name that folder as its parent. The root is its own parent
  // and is not listed among its own children.
  const std::vector<FolderSpec> folders = {
      {kRootFolder, kRootFolder, "", "", {kIpmSubtree, kSearchRoot, kSpamSearchFolder}},
      {kIpmSubtree, kRootFolder, "Top of Personal Folders", "", {kDeletedItems}},
      {kSearchRoot, kRootFolder, "Search Root", "", {}},
      {kSpamSearchFolder, kRootFolder, "SPAM Search Folder 2", "", {}},
      {kDeletedItems, kIpmSubtree, "Deleted Items", "IPF.Note", {}},
  };
  for (const FolderSpec& f : folders) {
    nodes.push_back({f.nid, f.parent, BuildPropertyContext(FolderProps(f))});
    std::vector<Row> rows;
    for (uint32_t child : f.children) {
      const auto it = std::find_if(folders.begin(), folders.end(),
                                   [&](const FolderSpec& c) { return c.nid == child; });
      // The cells are the child's own properties, computed again from its entry, so its row agrees
      // with its property context.
      rows.push_back({child, FolderProps(*it)});
    }
    // The spam folder is a search folder: a new file gives it no tables, only
    // its property context and its row in the root's hierarchy table.
    if (f.nid == kSpamSearchFolder) continue;
    nodes.push_back(
        {TableOf(f.nid, kHierarchyType), 0, BuildTableContext(kHierarchyColumns, rows)});
    nodes.push_back({TableOf(f.nid, kContentsType), 0, BuildTableContext(kContentsColumns, {})});
    nodes.push_back({TableOf(f.nid, kAssocType), 0, BuildTableContext(kAssocColumns, {})});
  }
  // The leaf page is searched by node id and takes the nodes in this order. The sort also fixes
  // the order in which blocks get their ids and places in the file.
  std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) { return a.nid < b.nid; });
  return nodes;
}

}  // namespace

bool BuildEmptyStore(const TemplateOptions& options, std::vector<uint8_t>& out,
                     std::string& error) {
  std::vector<Node> nodes;
  try {
    // Comes before the check of the file size, so content that is too large is reported first,
    // even when the size is wrong as well.
    nodes = BuildNodes(options);
  } catch (const std::exception& e) {
    error = std::string("store content does not fit its blocks: ") + e.what();
    return false;
  }
  // The lower limit leaves room for the two map pages and the two tree pages only. Whether the
  // blocks fit as well is known once they have been placed.
  if (options.fileSize % kPageSize || options.fileSize < kFirstAMap + 4 * kPageSize ||
      options.fileSize > kFirstAMap + kAMapRange) {
    error = "file size must be a multiple of 512 within the first allocation map";
    return false;
  }

  // Blocks: one per distinct node content, in node order; identical empty
  // tables share one block.
  struct Block {
    uint32_t bid;
    uint32_t ib;
    Bytes data;
    // Counts the nodes that use the block. The tree entry stores this number plus one.
    uint16_t refs;
  };
  std::vector<Block> blocks;
  std::vector<uint32_t> nodeBid(nodes.size(), 0);
  // Starts above 0 because 0 in a node's entry means that it has no data.
  uint32_t nextBid = kBidStep;
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].data.empty()) continue;
    // Compares whole contents. The contents table template and the empty contents tables of four
    // folders become one block with five users. In all, 25 nodes with data share 15 blocks.
    auto it = std::find_if(blocks.begin(), blocks.end(),
                           [&](const Block& b) { return b.data == nodes[i].data; });
    if (it == blocks.end()) {
      blocks.push_back({nextBid, 0, nodes[i].data, 0});
      nextBid += kBidStep;
      // push_back may move the elements, so the iterator has to be taken again before it is used
      // below.
      it = blocks.end() - 1;
    }
    it->refs++;
    nodeBid[i] = it->bid;
  }
  // Each tree is written as one leaf page that is also its root, so its entries have to fit that
  // page.
  if (nodes.size() * kNbtEntrySize > kBtEntriesSize ||
      blocks.size() * kBbtEntrySize > kBtEntriesSize) {
    error = "more nodes or blocks than one B-tree page holds";
    return false;
  }

  constexpr uint32_t kNbtPageIb = kFirstPMap + kPageSize;
  constexpr uint32_t kBbtPageIb = kNbtPageIb + kPageSize;
  // Page ids are counted separately from block ids. The header stores the next free number of
  // each.
  constexpr uint32_t kNbtPageBid = 1;
  constexpr uint32_t kBbtPageBid = 2;
  constexpr uint32_t kNextPageBid = 3;
  uint32_t at = kBbtPageIb + kPageSize;
  for (Block& b : blocks) {
    b.ib = at;
    // The span includes padding and trailer, so the next block starts on a slot boundary. The
    // allocation map can only describe space in whole slots.
    at += BlockSpan(static_cast<uint32_t>(b.data.size()));
  }
  if (at > options.fileSize) {
    error = "store content needs " + std::to_string(at) + " bytes, more than the file size";
    return false;
  }

  // From here on nothing can be refused. The zero fill also supplies block padding and unused
  // header fields, which are not written separately.
  out.assign(options.fileSize, 0);
  uint8_t* f = out.data();

  // Blocks with their trailers; node data is user data and gets permuted.
  for (const Block& b : blocks) {
    Bytes enc = b.data;
    PermuteEncode(enc);
    std::copy(enc.begin(), enc.end(), f + b.ib);
    // The trailer sits at the end of the span, not directly after the data, and the bytes between
    // them stay zero.
    uint8_t* t = f + b.ib + BlockSpan(static_cast<uint32_t>(enc.size())) - kBlockTrailerSize;
    bytes::Put16LE(t, static_cast<uint16_t>(enc.size()));
    bytes::Put16LE(t + 2, ComputeSig(b.ib, b.bid));
    bytes::Put32LE(t + 4, b.bid);
    // Taken over the encoded bytes, so a reader can verify a block before decoding it. The size
    // above is that of the data without padding.
    bytes::Put32LE(t + 8, Crc32(enc));
  }

  // Leaf pages of both B-trees.
  uint8_t* nbt = f + kNbtPageIb;
  for (size_t i = 0; i < nodes.size(); ++i) {
    uint8_t* e = nbt + i * kNbtEntrySize;
    bytes::Put32LE(e, nodes[i].nid);
    bytes::Put32LE(e + 4, nodeBid[i]);
    // No node has subnodes, since each one keeps its data within a single block.
    bytes::Put32LE(e + 8, 0);
    bytes::Put32LE(e + 12, nodes[i].parent);
  }
  nbt[kBtCountOffset] = static_cast<uint8_t>(nodes.size());
  nbt[kBtCountOffset + 1] = kBtEntriesSize / kNbtEntrySize;
  nbt[kBtCountOffset + 2] = kNbtEntrySize;
  nbt[kBtCountOffset + 3] = 0;
  SealPage(nbt, kPageNbt, kNbtPageIb, kNbtPageBid, true);

  uint8_t* bbt = f + kBbtPageIb;
  for (size_t i = 0; i < blocks.size(); ++i) {
    uint8_t* e = bbt + i * kBbtEntrySize;
    // Blocks were numbered in the order they were added, so these keys rise without a sort.
    bytes::Put32LE(e, blocks[i].bid);
    bytes::Put32LE(e + 4, blocks[i].ib);
    bytes::Put16LE(e + 8, static_cast<uint16_t>(blocks[i].data.size()));
    // The block's own tree entry counts as one reference. A table shared by five nodes is stored
    // with 6.
    bytes::Put16LE(e + 10, static_cast<uint16_t>(1 + blocks[i].refs));
  }
  bbt[kBtCountOffset] = static_cast<uint8_t>(blocks.size());
  bbt[kBtCountOffset + 1] = kBtEntriesSize / kBbtEntrySize;
  bbt[kBtCountOffset + 2] = kBbtEntrySize;
  bbt[kBtCountOffset + 3] = 0;
  SealPage(bbt, kPageBbt, kBbtPageIb, kBbtPageBid, true);

  // Allocation map: the two map pages, both B-tree pages and every block,
  // plus everything past the end of the file, which does not exist yet.
  uint8_t* amap = f + kFirstAMap;
  uint8_t* bits = amap + kAMapBitsOffset;
  auto mark = [&](uint32_t ib, uint32_t size) {
    // Covers the slots from the first up to but not including the end. A 512-byte page at the
    // start of the map takes slots 0 to 7, the whole first byte. Offsets and sizes have to be
    // whole slots.
    for (uint32_t s = (ib - kFirstAMap) / kSlotSize; s < (ib + size - kFirstAMap) / kSlotSize; ++s)
      SetBit(bits, s);
  };
  mark(kFirstAMap, kPageSize);
  mark(kFirstPMap, kPageSize);
  mark(kNbtPageIb, kPageSize);
  mark(kBbtPageIb, kPageSize);
  for (const Block& b : blocks) mark(b.ib, BlockSpan(static_cast<uint32_t>(b.data.size())));
  // Counted after every mark call, so that a slot still clear within the file really is free. With
  // 32768 bytes, slots from 240 on lie past the end and are set without being counted.
  uint32_t freeSlots = 0;
  for (uint32_t s = 0; s < kAMapBitsSize * 8; ++s) {
    const bool inFile = kFirstAMap + s * kSlotSize < options.fileSize;
    const bool used = bits[s / 8] & (0x80 >> (s % 8));
    if (!inFile)
      SetBit(bits, s);
    else if (!used)
      ++freeSlots;
  }
  // Has to follow the last SetBit. The id of a map page is its own offset, for the page map too.
  SealPage(amap, kPageAMap, kFirstAMap, kFirstAMap, false);

  // Page map: no free pages are tracked there (all bits set).
  uint8_t* pmap = f + kFirstPMap;
  std::fill(pmap + kAMapBitsOffset, pmap + kAMapBitsOffset + kAMapBitsSize, 0xFF);
  SealPage(pmap, kPagePMap, kFirstPMap, kFirstPMap, false);

  // Header.
  bytes::Put32LE(f + hdr::kMagic, kMagic);
  bytes::Put16LE(f + hdr::kMagicClient, kMagicClient);
  bytes::Put16LE(f + hdr::kVer, kVersionAnsi);
  bytes::Put16LE(f + hdr::kVerClient, kVersionClient);
  f[hdr::kPlatformCreate] = 0x01;
  f[hdr::kPlatformAccess] = 0x01;
  // First block id not yet used. A program that adds data to the file continues from here.
  bytes::Put32LE(f + hdr::kBidNextB, nextBid);
  bytes::Put32LE(f + hdr::kBidNextP, kNextPageBid);
  bytes::Put32LE(f + hdr::kUnique, 1);
  PutNextNodeIds(f + hdr::kRgnid, nodes);
  bytes::Put32LE(f + hdr::kFileEof, options.fileSize);
  bytes::Put32LE(f + hdr::kAMapLast, kFirstAMap);
  // The free count becomes bytes and has to agree with the clear bits in the map.
  bytes::Put32LE(f + hdr::kAMapFree, freeSlots * kSlotSize);
  bytes::Put32LE(f + hdr::kPMapFree, 0);
  bytes::Put32LE(f + hdr::kNbtBid, kNbtPageBid);
  bytes::Put32LE(f + hdr::kNbtIb, kNbtPageIb);
  bytes::Put32LE(f + hdr::kBbtBid, kBbtPageBid);
  bytes::Put32LE(f + hdr::kBbtIb, kBbtPageIb);
  f[hdr::kAMapValid] = kAMapValid2;
  std::fill(f + hdr::kFreeMap, f + hdr::kFreeMap + 128, 0xFF);
  std::fill(f + hdr::kFreePageMap, f + hdr::kFreePageMap + 128, 0xFF);
  f[hdr::kSentinel] = kSentinel;
  f[hdr::kCryptMethod] = kCryptPermute;
  // Comes last because the CRC covers header fields set above. Changing one of them afterwards
  // means computing it again.
  bytes::Put32LE(f + hdr::kCrcPartial,
                 Crc32(std::span<const uint8_t>(f + kHeaderCrcStart, kHeaderCrcLength)));
  return true;
}

}  // namespace pst
