// Writes an empty personal folder file (ANSI variant, permuted user data):
// the message store, the name-to-id map, the folder tree every store starts
// with (root, "Top of Personal Folders" with "Deleted Items", "Search Root",
// the spam search folder), the table templates and the empty search queues,
// in one leaf page per B-tree and one block per node.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pst {

struct TemplateOptions {
  std::string storeName = "~ReriZEZ";
  // Provider UID of the store (its record key and the middle of every entry
  // id). Fixed so that two builds produce the same bytes.
  std::array<uint8_t, 16> storeUid = {0x54, 0x65, 0x73, 0x73, 0x65, 0x6C, 0x6B, 0x69,
                                      0x74, 0x20, 0x6D, 0x61, 0x69, 0x6C, 0x00, 0x01};
  // Length of the file; at least what the content needs, a multiple of 512,
  // within the first allocation map's range.
  uint32_t fileSize = 32768;
};

// Builds the file into `out`. Returns false with a reason in `error` when the
// options cannot be met (a name or size that does not fit).
bool BuildEmptyStore(const TemplateOptions& options, std::vector<uint8_t>& out, std::string& error);

// Node ids of the objects written.
namespace nid {
inline constexpr uint32_t kMessageStore = 0x21;
inline constexpr uint32_t kNameToIdMap = 0x61;
inline constexpr uint32_t kRootFolder = 0x122;
inline constexpr uint32_t kSearchQueue = 0x1E1;
inline constexpr uint32_t kSearchActivity = 0x201;
inline constexpr uint32_t kHierarchyTemplate = 0x60D;
inline constexpr uint32_t kContentsTemplate = 0x60E;
inline constexpr uint32_t kAssocTemplate = 0x60F;
inline constexpr uint32_t kSearchContentsTemplate = 0x610;
inline constexpr uint32_t kAttachmentTemplate = 0x671;
inline constexpr uint32_t kRecipientTemplate = 0x692;
inline constexpr uint32_t kSpamSearchFolder = 0x2223;
inline constexpr uint32_t kIpmSubtree = 0x8022;
inline constexpr uint32_t kSearchRoot = 0x8042;
inline constexpr uint32_t kDeletedItems = 0x8062;
// A folder's three tables share its index with these types.
inline constexpr uint32_t kHierarchyType = 0x0D;
inline constexpr uint32_t kContentsType = 0x0E;
inline constexpr uint32_t kAssocType = 0x0F;
inline constexpr uint32_t TableOf(uint32_t folder, uint32_t type) {
  return (folder & ~0x1Fu) | type;
}
}  // namespace nid

}  // namespace pst
