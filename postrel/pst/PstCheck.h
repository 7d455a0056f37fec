// Structural check of an ANSI personal folder file: the header and its CRC,
// every allocation map and B-tree page (type, id, signature, CRC, order of
// entries), every block the block tree lists (alignment, trailer, signature,
// CRC), node references and reference counts, every node's property or table
// context, the store's mandatory nodes, each folder's hierarchy table against
// the folders naming it as parent, and whether the allocation map marks
// exactly what the trees and maps occupy.
// The public readers ignore most of these, so this is what tells a sound
// file from a damaged one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pst {

struct CheckReport {
  std::vector<std::string> problems;  // empty: the file is sound
  size_t pages = 0;                   // B-tree and map pages checked
  size_t blocks = 0;                  // blocks checked
  size_t nodes = 0;                   // node entries checked
  std::string storeName;              // the message store's display name

  bool ok() const { return problems.empty(); }
};

CheckReport CheckPstFile(std::span<const uint8_t> file);

}  // namespace pst
