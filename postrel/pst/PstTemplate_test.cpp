// The generated template, the writer behind it and the structural checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "postrel/pst/PstCheck.h"
#include "postrel/pst/PstFormat.h"
#include "postrel/pst/PstLtp.h"
#include "postrel/pst/PstWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector and no failure of its own, so a caller has to
// check the size before indexing into the result. Binary mode keeps the platform from translating
// line endings.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// EXPECT_TRUE records a failure but lets the function go on, so after a refused build the caller
// gets an empty vector and the writer's reason appears in the test log.
Bytes BuildDefault() {
  Bytes out;
  std::string error;
  EXPECT_TRUE(pst::BuildEmptyStore(pst::TemplateOptions{}, out, error)) << error;
  return out;
}

// Puts each problem on its own line, so that a test can search the whole report with one find and
// print all of it when an expectation fails.
std::string Joined(const pst::CheckReport& r) {
  std::string s;
  for (const auto& p : r.problems) s += p + "\n";
  return s;
}

// Fixed values tie the two integrity functions to the format itself. Round trips between this
// writer and this checker would not notice an error that both of them share.
TEST(PstFormat, ChecksumMatchesTheDocumentedSamplePage) {
  // A leaf page of the format's documentation: three index entries and the
  // count bytes 03 14 18 01; its trailer gives CRC 0x02E8B164 and signature
  // 0x8006 for page id 0x206 at offset 0x8200.
  Bytes page(496, 0);
  // The list ends at its 66th byte, the last one that is not zero. The rest of the third 24-byte
  // entry comes from the zero-filled page.
  const uint8_t entries[] = {
      0x21, 0,    0, 0, 0, 0, 0, 0, 0x05, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x7E, 0, 0, 0, 0, 0, 0,
      0x0F, 0x06, 0, 0, 0, 0, 0, 0, 0x41, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x70, 0, 0, 0, 0, 0, 0,
      0x22, 0x80, 0, 0, 0, 0, 0, 0, 0xFD, 0,    0, 0, 0, 0, 0, 0, 0, 0x84};
  std::copy(std::begin(entries), std::end(entries), page.begin());
  page[0x1E8] = 0x03;
  page[0x1E9] = 0x14;
  page[0x1EA] = 0x18;
  page[0x1EB] = 0x01;
  // The CRC runs over all 496 bytes, so the zero gap between the entries and the count bytes is
  // part of the expected value.
  EXPECT_EQ(pst::Crc32(page), 0x02E8B164u);
  // The expected signature is the XOR of offset and id: 0x8200 ^ 0x0206 = 0x8006. Both numbers fit
  // in 16 bits, so there is no upper half to fold in.
  EXPECT_EQ(pst::ComputeSig(0x8200, 0x206), 0x8006);
  // Zeros giving 0 pins down the CRC variant: it starts from 0 and does not invert the result. The
  // common CRC-32, which starts from all ones, would give another value here.
  EXPECT_EQ(pst::Crc32(Bytes(100, 0)), 0u);
}

// Encoding each byte value once and sorting the result must give 0 to 255 again, which shows that
// no two values share a code. The inequality before it rules out an encoder that does nothing.
TEST(PstFormat, PermutationIsAByteBijectionAndRoundTrips) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  Bytes enc = all;
  pst::PermuteEncode(enc);
  EXPECT_NE(enc, all);
  Bytes sorted = enc;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, all);
  pst::PermuteDecode(enc);
  EXPECT_EQ(enc, all);
}

TEST(PstTemplate, BuiltFileHasTheHeaderTheLibraryShips) {
  const Bytes f = ReadFile(PST_TEMPLATE_PATH);
  // Has to be an ASSERT: a missing file reads as empty, and the lines below index into the header
  // without further checks.
  ASSERT_EQ(f.size(), 32768u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "!BDN");
  EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 10), "SM");
  // The width selects how many bytes are compared. Reading a two-byte version as four bytes would
  // mix in whatever follows it in the header.
  struct Field {
    size_t offset;
    uint32_t value;
    int width;
  } fields[] = {
      {pst::hdr::kVer, 14, 2},         {pst::hdr::kVerClient, 19, 2},
      {pst::hdr::kFileEof, 0x8000, 4}, {pst::hdr::kAMapLast, 0x4400, 4},
      {pst::hdr::kCryptMethod, 1, 1},  {pst::hdr::kSentinel, 0x80, 1},
      {pst::hdr::kAMapValid, 2, 1},    {pst::hdr::kPMapFree, 0, 4},
  };
  for (const Field& fd : fields) {
    const uint32_t got = fd.width == 1   ? f[fd.offset]
                         : fd.width == 2 ? bytes::Get16LE(&f[fd.offset])
                                         : bytes::Get32LE(&f[fd.offset]);
    EXPECT_EQ(got, fd.value) << "header offset " << fd.offset;
  }
  // The build's file is exactly what the writer makes: generation is
  // reproducible.
  EXPECT_EQ(f, BuildDefault());
}

TEST(PstTemplate, NodeTreeHoldsTheMandatoryNodesWithTheirParents) {
  const Bytes f = BuildDefault();
  // The page is found through the header and decoded by hand, not through the checker, so a
  // mistake in the checker's own tree reading cannot hide a wrong entry here.
  const uint8_t* page = &f[bytes::Get32LE(&f[pst::hdr::kNbtIb])];
  ASSERT_EQ(page[pst::kBtCountOffset + 3], 0) << "one leaf page";
  std::map<uint32_t, std::pair<uint32_t, bool>> nodes;  // nid -> parent, has data
  for (int i = 0; i < page[pst::kBtCountOffset]; ++i) {
    // An entry holds the node id at 0, the data block id at 4 and the parent at 12. A block id of
    // 0 means that the node has no data, which is what the bool records.
    const uint8_t* e = page + i * pst::kNbtEntrySize;
    nodes[bytes::Get32LE(e)] = {bytes::Get32LE(e + 12), bytes::Get32LE(e + 4) != 0};
  }
  using namespace pst::nid;
  // The literal ids are the folders' own tables. A table keeps its folder's index and changes the
  // low five bits, so folder 0x8062 has tables 0x806D, 0x806E and 0x806F. Tables have parent 0,
  // while folders name their parent and the root names itself. The spam search folder has no
  // tables, so none are listed for it.
  const struct {
    uint32_t nid;
    uint32_t parent;
    bool data;
  } expected[] = {
      {kMessageStore, 0, true},
      {kNameToIdMap, 0, true},
      {kRootFolder, kRootFolder, true},
      {0x12D, 0, true},
      {0x12E, 0, true},
      {0x12F, 0, true},
      {kSearchQueue, 0, false},
      {kSearchActivity, 0, false},
      {kHierarchyTemplate, 0, true},
      {kContentsTemplate, 0, true},
      {kAssocTemplate, 0, true},
      {kSearchContentsTemplate, 0, true},
      {kAttachmentTemplate, 0, true},
      {kRecipientTemplate, 0, true},
      {kSpamSearchFolder, kRootFolder, true},
      {kIpmSubtree, kRootFolder, true},
      {0x802D, 0, true},
      {0x802E, 0, true},
      {0x802F, 0, true},
      {kSearchRoot, kRootFolder, true},
      {0x804D, 0, true},
      {0x804E, 0, true},
      {0x804F, 0, true},
      {kDeletedItems, kIpmSubtree, true},
      {0x806D, 0, true},
      {0x806E, 0, true},
      {0x806F, 0, true},
  };
  // The size comparison catches extra nodes, which the loop over the expected ones would not see.
  EXPECT_EQ(nodes.size(), std::size(expected));
  for (const auto& x : expected) {
    auto it = nodes.find(x.nid);
    ASSERT_NE(it, nodes.end()) << std::hex << x.nid;
    EXPECT_EQ(it->second.first, x.parent) << std::hex << x.nid;
    EXPECT_EQ(it->second.second, x.data) << std::hex << x.nid;
  }
}

TEST(PstTemplate, WriterRefusesOptionsThatDoNotFit) {
  // The first size equals the writer's lower limit, the first map's offset plus four pages, so it
  // passes the range check and fails later, when no room is left for the blocks. The second leaves
  // a remainder of 100 when divided by 512. The third is one page past the range of one allocation
  // map. The long name makes building the nodes throw, which happens before any size is looked at.
  const struct {
    const char* what;
    pst::TemplateOptions options;
    const char* reason;
  } cases[] = {
      {"too small", {.fileSize = 0x4400 + 2048}, "needs"},
      {"odd size", {.fileSize = 32768 + 100}, "multiple of 512"},
      {"past the first map", {.fileSize = 0x4400 + 253952 + 512}, "first allocation map"},
      {"name larger than a block", {.storeName = std::string(9000, 'x')}, "does not fit"},
  };
  for (const auto& c : cases) {
    Bytes out;
    std::string error;
    EXPECT_FALSE(pst::BuildEmptyStore(c.options, out, error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
  // A larger file of the same content stays sound: free space is accounted.
  pst::TemplateOptions big;
  // Twice the default size moves the end of the file from slot 240 of the allocation map to slot
  // 752, since (65536 - 0x4400) / 64 = 752. The bits and the free byte count in the header have to
  // follow.
  big.fileSize = 65536;
  Bytes out;
  std::string error;
  ASSERT_TRUE(pst::BuildEmptyStore(big, out, error)) << error;
  EXPECT_TRUE(pst::CheckPstFile(out).ok()) << Joined(pst::CheckPstFile(out));
}

TEST(PstCheck, PassesTheTemplate) {
  // Checks the file on disk that the build produced, not one made in memory by this test.
  const pst::CheckReport r = pst::CheckPstFile(ReadFile(PST_TEMPLATE_PATH));
  EXPECT_TRUE(r.ok()) << Joined(r);
  EXPECT_EQ(r.pages, 4u);  // allocation map, page map, one page per tree
  EXPECT_EQ(r.nodes, 27u);
  EXPECT_GT(r.blocks, 0u);
  EXPECT_EQ(r.storeName, "~ReriZEZ");
}

// Offsets of the structures a mutation aims at, read from the file itself.
struct Layout {
  uint32_t nbt, bbt, firstBlock, firstBlockCb, firstBlockBid;
  // The tree offsets are set in the initializer list because the body already needs bbt. The first
  // block tree entry starts with the block's id at 0, its offset at 4 and its data size at 8. That
  // size leaves out padding and trailer, so BlockSpan is needed to find the block's end.
  explicit Layout(const Bytes& f)
      : nbt(bytes::Get32LE(&f[pst::hdr::kNbtIb])), bbt(bytes::Get32LE(&f[pst::hdr::kBbtIb])) {
    firstBlockBid = bytes::Get32LE(&f[bbt]);
    firstBlock = bytes::Get32LE(&f[bbt + 4]);
    firstBlockCb = bytes::Get16LE(&f[bbt + 8]);
  }
};

// Recomputes only the CRC, which covers the page data and not the trailer. Type, id and signature
// depend on neither the data nor the CRC and stay valid. A resealed change thus gets past the CRC
// comparison and has to be caught by the check of what the page says.
void ResealPage(Bytes& f, uint32_t ib) {
  bytes::Put32LE(&f[ib + pst::kPageTrailerOffset + 8],
                 pst::Crc32(std::span<const uint8_t>(&f[ib], pst::kPageDataSize)));
}

// Rewrites one field of a node's entry in the (single) node tree page.
void SetNodeField(Bytes& f, uint32_t nbt, uint32_t nid, size_t field, uint32_t value) {
  // `field` is a byte offset within the entry: 0 for the node id, 12 for the parent. When no entry
  // has the given id, the page stays as it was, and resealing gives the same CRC.
  for (int i = 0; i < f[nbt + pst::kBtCountOffset]; ++i) {
    uint8_t* e = &f[nbt + i * pst::kNbtEntrySize];
    if (bytes::Get32LE(e) == nid) bytes::Put32LE(e + field, value);
  }
  ResealPage(f, nbt);
}

TEST(PstCheck, FailsOnDamagedCopies) {
  const Bytes good = BuildDefault();
  const Layout at(good);
  // The bit array does not begin at the start of the map page, so slot arithmetic has to start
  // from this address.
  const uint32_t amapBits = pst::kFirstAMap + pst::kAMapBitsOffset;
  // Cases without a reseal test CRCs, magic, trailers and file length. The resealed ones carry a
  // correct CRC over wrong content, so only a comparison between structures can find them. Offsets
  // come from the undamaged file and hold for its copies, which start out identical.
  const struct {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* expect;
  } cases[] = {
      {"header byte", [](Bytes& f) { f[pst::hdr::kUnique] ^= 0x01; }, "header CRC"},
      {"header magic", [](Bytes& f) { f[1] ^= 0x20; }, "magic"},
      {"node tree page", [&](Bytes& f) { f[at.nbt + 5] ^= 0x10; }, "node tree page at"},
      {"block tree page", [&](Bytes& f) { f[at.bbt + 9] ^= 0x01; }, "fails its CRC"},
      {"page trailer type", [&](Bytes& f) { f[at.bbt + 500] = pst::kPageNbt; }, "page type"},
      {"block data", [&](Bytes& f) { f[at.firstBlock + 20] ^= 0x04; }, "fails its CRC"},
      {"block trailer id",
       [&](Bytes& f) {
         // BlockSpan counts data, padding and trailer, so subtracting the trailer size gives the
         // trailer's start. The block id is 4 bytes into it, after the size and the signature.
         f[at.firstBlock + pst::BlockSpan(at.firstBlockCb) - pst::kBlockTrailerSize + 4] ^= 0x08;
       },
       "trailer has id"},
      {"allocation bit set on free space, map resealed",
       [&](Bytes& f) {
         // The last slot of the file is (32768 - 0x4400) / 64 - 1 = 239, which is bit 7 of map
         // byte 29, mask 0x01. The default content leaves the end of the file free, so no block or
         // page accounts for this bit.
         const uint32_t lastSlot = (32768 - pst::kFirstAMap) / pst::kSlotSize - 1;
         f[amapBits + lastSlot / 8] |= static_cast<uint8_t>(0x80 >> (lastSlot % 8));
         ResealPage(f, pst::kFirstAMap);
       },
       "nothing occupies it"},
      {"allocation bit cleared under a block, map resealed",
       [&](Bytes& f) {
         // Slots count from the map page itself. Four 512-byte pages come before the first block,
         // so it begins at slot 32, the top bit of map byte 4.
         const uint32_t slot = (at.firstBlock - pst::kFirstAMap) / pst::kSlotSize;
         f[amapBits + slot / 8] &= static_cast<uint8_t>(~(0x80 >> (slot % 8)));
         ResealPage(f, pst::kFirstAMap);
       },
       "as free, but it is in use"},
      {"truncated", [](Bytes& f) { f.resize(f.size() - 512); }, "end of file"},
      {"folder moved without its hierarchy row, page resealed",
       [&](Bytes& f) {
         // Offset 12 is the parent. The root's table still has its three rows, but four nodes now
         // name the root as their parent, not counting the root itself.
         SetNodeField(f, at.nbt, pst::nid::kDeletedItems, 12, pst::nid::kRootFolder);
       },
       "lists 3 subfolders in its hierarchy table, but 4"},
      {"store node renumbered, page resealed",
       [&](Bytes& f) { SetNodeField(f, at.nbt, pst::nid::kMessageStore, 0, 0x41); },
       "node 0x21 (store, name map or root) is missing"},
      {"next folder index taken by Deleted Items, header resealed",
       [](Bytes& f) {
         // Slot 2 of the array belongs to node type 2, the normal folders. 0x8062 >> 5 is 0x403,
         // so the next index must be at least 0x404. With 0x403 the next new folder would get the
         // id of Deleted Items. The header CRC is redone so that this alone is wrong.
         bytes::Put32LE(&f[pst::hdr::kRgnid + 4 * 2], 0x403);
         bytes::Put32LE(
             &f[pst::hdr::kCrcPartial],
             pst::Crc32(std::span<const uint8_t>(&f[pst::kHeaderCrcStart], pst::kHeaderCrcLength)));
       },
       "is not past node 0x8062"},
      {"reference count below its users, page resealed",
       [&](Bytes& f) {
         // Offset 10 of a block tree entry is the reference count. The writer stores one more than
         // the number of nodes using the block, so 1 is too low for a block that has a user.
         bytes::Put16LE(&f[at.bbt + 10], 1);
         ResealPage(f, at.bbt);
       },
       "references, but"},
  };
  for (const auto& c : cases) {
    // Each case damages a fresh copy, so no damage carries over to the next one. Looking for the
    // expected text as well as for failure makes sure that the intended check fired, and other
    // problems may be reported next to it.
    Bytes f = good;
    c.damage(f);
    const pst::CheckReport r = pst::CheckPstFile(f);
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_NE(Joined(r).find(c.expect), std::string::npos) << c.what << ":\n" << Joined(r);
  }
}

}  // namespace

namespace {

// Every byte the format protects (the header up to its reserved tail, every
// page, every block's data and trailer) is sampled: no flip goes unnoticed.
TEST(PstCheck, NoGuardedByteChangesUnnoticed) {
  const Bytes good = BuildDefault();
  const Layout at(good);
  // Padding between a block's data and its trailer is left out on purpose, because neither the
  // data CRC nor the trailer covers it. That is why each block adds two ranges below and not one.
  std::vector<std::pair<uint32_t, uint32_t>> ranges = {
      {0, 480}, {pst::kFirstAMap, 512}, {pst::kFirstPMap, 512}, {at.nbt, 512}, {at.bbt, 512}};
  const uint8_t* bbt = &good[at.bbt];
  for (int i = 0; i < bbt[pst::kBtCountOffset]; ++i) {
    const uint8_t* e = bbt + i * pst::kBbtEntrySize;
    const uint32_t ib = bytes::Get32LE(e + 4), cb = bytes::Get16LE(e + 8);
    ranges.push_back({ib, cb});
    ranges.push_back({ib + pst::BlockSpan(cb) - static_cast<uint32_t>(pst::kBlockTrailerSize),
                      static_cast<uint32_t>(pst::kBlockTrailerSize)});
  }
  size_t tried = 0;
  for (const auto& [start, size] : ranges) {
    // A step of 3 keeps the run short, since each flip copies and checks a whole file. A 12-byte
    // trailer is still hit at offsets 0, 3, 6 and 9, so its size, signature, id and CRC fields
    // each get one flip.
    for (uint32_t off = start; off < start + size; off += 3) {
      Bytes f = good;
      f[off] ^= 0x40;
      ++tried;
      EXPECT_FALSE(pst::CheckPstFile(f).ok()) << "flip at 0x" << std::hex << off;
    }
  }
  // Guards against an empty or shortened list. Header and pages give 160 + 4 * 171 = 844 flips, so
  // passing 1000 needs the ranges of the blocks too.
  EXPECT_GT(tried, 1000u);
}

}  // namespace

namespace {

TEST(PstLtp, PropertyContextReadsBackWhatWasWritten) {
  // The ids are deliberately out of order. The values cover an empty string, numbers that fit the
  // four-byte value field of a record, and longer data that has to go into a heap allocation of
  // its own, such as the 8-byte time.
  const std::vector<pst::Prop> props = {
      pst::Prop::String8(0x3001, ""),
      pst::Prop::String8(0x3613, "IPF.Note"),
      pst::Prop::Int32(0x3602, 0x12345678),
      pst::Prop::Boolean(0x360A, true),
      pst::Prop::Binary(0x0FF9, Bytes(24, 0xA5)),
      pst::Prop{0x3008, pst::kTypeTime, Bytes{1, 2, 3, 4, 5, 6, 7, 8}},
  };
  std::vector<pst::Prop> back;
  std::string error;
  ASSERT_TRUE(pst::ReadPropertyContext(pst::BuildPropertyContext(props), back, error)) << error;
  ASSERT_EQ(back.size(), props.size());
  for (const pst::Prop& p : props) {
    auto it =
        std::find_if(back.begin(), back.end(), [&](const pst::Prop& b) { return b.id == p.id; });
    ASSERT_NE(it, back.end()) << std::hex << p.id;
    EXPECT_EQ(it->type, p.type) << std::hex << p.id;
    EXPECT_EQ(it->data, p.data) << std::hex << p.id;
  }
  // The tree on the heap is searched by key, so the builder has to sort the properties whatever
  // order it was given.
  EXPECT_TRUE(std::is_sorted(back.begin(), back.end(),
                             [](const pst::Prop& a, const pst::Prop& b) { return a.id < b.id; }));
}

// A damaged heap tree whose index records name their own allocation must be
// refused at once, not walked over and over to its full depth.
TEST(PstLtp, TreeAllocationReachedTwiceIsRefused) {
  pst::CHeapBuilder heap(pst::kClientProps);
  // Reserved before it is filled because the records have to contain this allocation's own id. 24
  // bytes divide evenly by both the 6-byte index record and the 8-byte leaf record, so the size
  // gives no reason to refuse it.
  const uint32_t body = heap.Reserve(24);  // four index records, or three leaf records
  Bytes records(24);
  for (int i = 0; i < 4; ++i) {
    bytes::Put16LE(&records[i * 6], static_cast<uint16_t>(0x3000 + i));
    bytes::Put32LE(&records[i * 6 + 2], body);
  }
  heap.Fill(body, records);
  // Key size 2, value size 6 and 8 index levels, then the root id. With four records leading back
  // to the same allocation at each level, a full walk would reach 4^8 = 65536 leaves.
  Bytes header = {pst::kClientTree, 2, 6, 8, 0, 0, 0, 0};
  bytes::Put32LE(&header[4], body);
  heap.SetUserRoot(heap.Alloc(header));

  std::vector<pst::Prop> props;
  std::string error;
  EXPECT_FALSE(pst::ReadPropertyContext(heap.Finish(), props, error));
  EXPECT_NE(error.find("reached more than once"), std::string::npos) << error;
}

TEST(PstLtp, TableContextKeepsRowsCellsAndRowIndex) {
  const std::vector<uint32_t> columns = {0x3001001E, 0x36020003, 0x360A000B,
                                         0x0E330014, 0x67F20003, 0x67F30003};
  // The row ids are in descending order, while rows are expected back in the order given. Column
  // 0x0E330014 gets no cell in either row, so the test also shows that a missing cell is not read
  // back as a zero.
  const std::vector<pst::Row> rows = {
      {0x8062, {pst::Prop::String8(0x3001, "Deleted Items"), pst::Prop::Int32(0x3602, 7)}},
      {0x8022, {pst::Prop::Boolean(0x360A, true)}},
  };
  pst::TableView t;
  std::string error;
  ASSERT_TRUE(pst::ReadTableContext(pst::BuildTableContext(columns, rows), t, error)) << error;
  ASSERT_EQ(t.rows.size(), 2u);
  EXPECT_EQ(t.columns.size(), columns.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // The first row has 2 + 2 = 4 cells and the second 1 + 2 = 3.
    EXPECT_EQ(t.rows[i].rowId, rows[i].rowId);
    // The given cells, the row id and the row version exist; nothing else.
    EXPECT_EQ(t.rows[i].cells.size(), rows[i].cells.size() + 2) << i;
    for (const pst::Prop& c : rows[i].cells) {
      auto it = std::find_if(t.rows[i].cells.begin(), t.rows[i].cells.end(),
                             [&](const pst::Prop& b) { return b.tag() == c.tag(); });
      ASSERT_NE(it, t.rows[i].cells.end()) << std::hex << c.tag();
      EXPECT_EQ(it->data, c.data) << std::hex << c.tag();
    }
  }
  // An empty table still has its columns and an empty row index.
  ASSERT_TRUE(pst::ReadTableContext(pst::BuildTableContext(columns, {}), t, error)) << error;
  EXPECT_TRUE(t.rows.empty());
  EXPECT_EQ(t.columns.size(), columns.size());
}

}  // namespace

namespace {

// Files that have grown have B-trees of several levels. Moves the node
// tree's leaf to the last free page and puts an index page in its place;
// the checker must follow it and still find the file sound, and must notice
// an index key that promises more than its child holds.
TEST(PstCheck, FollowsIndexPagesOfALargerTree) {
  Bytes f = BuildDefault();
  const Layout at(f);
  // Id 3 is the first page id that the writer leaves unused, after 1 and 2 for its two tree pages.
  const uint32_t leafIb = 32768 - 512, leafBid = 3;
  std::copy_n(&f[at.nbt], 512, &f[leafIb]);
  // The signature mixes offset and id, so the moved copy needs a new one. The type bytes before it
  // came along with the copy and still fit.
  bytes::Put16LE(&f[leafIb + pst::kPageTrailerOffset + 2], pst::ComputeSig(leafIb, leafBid));
  bytes::Put32LE(&f[leafIb + pst::kPageTrailerOffset + 4], leafBid);
  ResealPage(f, leafIb);

  uint8_t* root = &f[at.nbt];
  // Clears the data part only. The trailer after it stays valid, because this page keeps its
  // offset, id and type.
  std::fill_n(root, pst::kPageDataSize, 0);
  // An index entry holds the child's first key, its page id and its offset. The key has to match
  // the lowest node id in the leaf, which is the message store.
  bytes::Put32LE(root, pst::nid::kMessageStore);
  bytes::Put32LE(root + 4, leafBid);
  bytes::Put32LE(root + 8, leafIb);
  root[pst::kBtCountOffset] = 1;
  root[pst::kBtCountOffset + 1] = pst::kBtEntriesSize / pst::kBtIndexEntrySize;
  root[pst::kBtCountOffset + 2] = pst::kBtIndexEntrySize;
  // Level 1 marks entries that point to leaf pages. Level 0 would make them read as node entries.
  root[pst::kBtCountOffset + 3] = 1;
  ResealPage(f, at.nbt);

  uint8_t* bits = &f[pst::kFirstAMap + pst::kAMapBitsOffset];
  const uint32_t slot = (leafIb - pst::kFirstAMap) / pst::kSlotSize;
  // The slot is (0x7E00 - 0x4400) / 64 = 232, exactly the start of map byte 29, so a whole byte
  // can be written instead of single bits.
  bits[slot / 8] = 0xFF;  // the page's eight slots fill one map byte
  ResealPage(f, pst::kFirstAMap);
  auto resealHeader = [](Bytes& h) {
    bytes::Put32LE(
        &h[pst::hdr::kCrcPartial],
        pst::Crc32(std::span<const uint8_t>(&h[pst::kHeaderCrcStart], pst::kHeaderCrcLength)));
  };
  // The new page takes 512 free bytes and one page id, and the header records both. Its CRC has to
  // be redone after these edits.
  bytes::Put32LE(&f[pst::hdr::kAMapFree], bytes::Get32LE(&f[pst::hdr::kAMapFree]) - 512);
  bytes::Put32LE(&f[pst::hdr::kBidNextP], leafBid + 1);
  resealHeader(f);

  const pst::CheckReport r = pst::CheckPstFile(f);
  EXPECT_TRUE(r.ok()) << Joined(r);
  EXPECT_EQ(r.pages, 5u);
  EXPECT_EQ(r.nodes, 27u);

  // `root` still points into the file, since nothing has resized the vector. The leaf's first node
  // is now below the key that its parent promises.
  bytes::Put32LE(root, pst::nid::kNameToIdMap);  // the child starts lower
  ResealPage(f, at.nbt);
  EXPECT_NE(Joined(pst::CheckPstFile(f)).find("out of order"), std::string::npos);
}

// A damaged index page that names its own tree several times must not make
// the walk visit the same pages over and over.
TEST(PstCheck, ATreePageReachedTwiceIsNotWalkedAgain) {
  Bytes f = BuildDefault();
  const Layout at(f);
  uint8_t* root = &f[at.nbt];
  std::fill_n(root, pst::kPageDataSize, 0);
  constexpr int kEntries = 3;
  for (int i = 0; i < kEntries; ++i) {
    uint8_t* e = root + i * pst::kBtIndexEntrySize;
    // The keys rise from entry to entry, and the page id and offset are those of the page itself.
    // The entries are thus plausible one by one, and what is wrong is that they lead back to a
    // page already visited.
    bytes::Put32LE(e, pst::nid::kMessageStore + static_cast<uint32_t>(i));
    bytes::Put32LE(e + 4, bytes::Get32LE(&f[pst::hdr::kNbtBid]));
    bytes::Put32LE(e + 8, at.nbt);
  }
  root[pst::kBtCountOffset] = kEntries;
  root[pst::kBtCountOffset + 1] = pst::kBtEntriesSize / pst::kBtIndexEntrySize;
  root[pst::kBtCountOffset + 2] = pst::kBtIndexEntrySize;
  root[pst::kBtCountOffset + 3] = 1;
  ResealPage(f, at.nbt);

  const pst::CheckReport r = pst::CheckPstFile(f);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(Joined(r).find("reached more than once"), std::string::npos) << Joined(r);
  EXPECT_EQ(r.pages, 4u);  // both maps and both tree roots, each once
}

}  // namespace
