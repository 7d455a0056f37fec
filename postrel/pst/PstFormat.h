// The byte-level rules of the personal folder file (ANSI variant) that both
// the template writer and the structural checker rely on: sizes and offsets,
// page and block signatures, the checksum and the byte permutation that
// hides user data in external blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pst {

// File header (ANSI).
inline constexpr size_t kHeaderSize = 512;
inline constexpr uint32_t kMagic = 0x4E444221;    // "!BDN"
inline constexpr uint16_t kMagicClient = 0x4D53;  // "SM"
inline constexpr uint16_t kVersionAnsi = 14;
inline constexpr uint16_t kVersionClient = 19;
inline constexpr size_t kHeaderCrcStart = 8;
inline constexpr size_t kHeaderCrcLength = 471;
namespace hdr {
inline constexpr size_t kMagic = 0;
inline constexpr size_t kCrcPartial = 4;
inline constexpr size_t kMagicClient = 8;
inline constexpr size_t kVer = 10;
inline constexpr size_t kVerClient = 12;
inline constexpr size_t kPlatformCreate = 14;
inline constexpr size_t kPlatformAccess = 15;
inline constexpr size_t kBidNextB = 24;
inline constexpr size_t kBidNextP = 28;
inline constexpr size_t kUnique = 32;
inline constexpr size_t kRgnid = 36;
inline constexpr size_t kRoot = 164;
inline constexpr size_t kFileEof = 168;
inline constexpr size_t kAMapLast = 172;
inline constexpr size_t kAMapFree = 176;
inline constexpr size_t kPMapFree = 180;
inline constexpr size_t kNbtBid = 184;
inline constexpr size_t kNbtIb = 188;
inline constexpr size_t kBbtBid = 192;
inline constexpr size_t kBbtIb = 196;
inline constexpr size_t kAMapValid = 200;
inline constexpr size_t kFreeMap = 204;
inline constexpr size_t kFreePageMap = 332;
inline constexpr size_t kSentinel = 460;
inline constexpr size_t kCryptMethod = 461;
}  // namespace hdr

inline constexpr uint8_t kSentinel = 0x80;
inline constexpr uint8_t kCryptPermute = 0x01;
inline constexpr uint8_t kAMapValid2 = 0x02;

// Pages: 512 bytes, the last 12 a trailer (ptype, ptypeRepeat, wSig, bid,
// CRC of the 500 bytes before it).
inline constexpr size_t kPageSize = 512;
inline constexpr size_t kPageDataSize = 500;
inline constexpr uint8_t kPageBbt = 0x80;
inline constexpr uint8_t kPageNbt = 0x81;
inline constexpr uint8_t kPagePMap = 0x83;
inline constexpr uint8_t kPageAMap = 0x84;

// The first allocation map sits right after the reserved area; each map page
// covers the 496*8 slots of 64 bytes that start at its own offset.
inline constexpr uint32_t kFirstAMap = 0x4400;
inline constexpr uint32_t kFirstPMap = 0x4600;
inline constexpr size_t kAMapBitsOffset = 4;
inline constexpr size_t kAMapBitsSize = 496;
inline constexpr uint32_t kSlotSize = 64;
inline constexpr uint32_t kAMapRange = kAMapBitsSize * 8 * kSlotSize;  // 253952

// B-tree pages: entries in the first 496 bytes, then cEnt, cEntMax, cbEnt, cLevel.
inline constexpr size_t kBtEntriesSize = 496;
inline constexpr size_t kBtCountOffset = 496;
inline constexpr size_t kBbtEntrySize = 12;      // bid, ib, cb (2), cRef (2)
inline constexpr size_t kNbtEntrySize = 16;      // nid, bidData, bidSub, nidParent
inline constexpr size_t kBtIndexEntrySize = 12;  // key, bid, ib
inline constexpr size_t kPageTrailerOffset = 500;

// Blocks: 64-byte aligned, trailer of 12 bytes (cb, wSig, bid, CRC) at the end.
inline constexpr size_t kBlockTrailerSize = 12;
inline constexpr size_t kMaxBlockSize = 8192;
inline constexpr size_t kMaxBlockData = kMaxBlockSize - kBlockTrailerSize;
inline constexpr uint32_t kBidInternal = 0x2;
inline constexpr uint32_t kBidStep = 4;

// Slot-aligned size of a block holding `cb` data bytes.
inline constexpr uint32_t BlockSpan(uint32_t cb) {
  return (cb + static_cast<uint32_t>(kBlockTrailerSize) + kSlotSize - 1) / kSlotSize * kSlotSize;
}

// CRC-32 of the reflected 0xEDB88320 polynomial, seed 0, no final inversion.
uint32_t Crc32(std::span<const uint8_t> data, uint32_t seed = 0);

// Signature binding a page or block to its offset and id.
inline uint16_t ComputeSig(uint32_t ib, uint32_t bid) {
  const uint32_t x = ib ^ bid;
  return static_cast<uint16_t>((x >> 16) ^ (x & 0xFFFF));
}

// Permutative encoding of external block data, in place.
void PermuteEncode(std::span<uint8_t> data);
void PermuteDecode(std::span<uint8_t> data);

}  // namespace pst
