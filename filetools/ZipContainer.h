// The encrypted container: a standard zip archive of one deflated member,
// encrypted with AES-256 (the "AE-2" form: no CRC, the HMAC code guards the
// data), with the password hint as the archive comment. The writer makes
// only that form; the reader also opens AES members of other strengths and
// the traditional zip encryption of older containers.
//
// The archive is outside input: the reader refuses everything it cannot
// extract safely (several members, a member name with a folder part or a
// drive, sizes that disagree, data that expands past its declared size or
// the free space, members over 4 GiB, which would need Zip64) and writes
// nothing but the one target file, built under a temporary sibling name and
// renamed only once the whole member checked out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace zipfile {

enum class ZipStatus {
  Ok,
  IoError,        // a file could not be read or written
  NotZip,         // no zip archive at all, or cut short
  Corrupt,        // structure, sizes or check values do not agree
  Unsupported,    // a method or feature this reader does not do
  TooLarge,       // needs Zip64 (4 GiB or more)
  Refused,        // unsafe to extract (names, member count)
  WrongPassword,  // no password, or a wrong one, and no one to ask
  Abandoned,      // the password prompt gave up
  NoSpace,        // the member would not fit into the free space
  Exists,         // the target exists and may not be replaced
};

struct ZipResult {
  ZipStatus status = ZipStatus::Ok;
  std::string message;  // for a person; empty on success
  explicit operator bool() const { return status == ZipStatus::Ok; }
};

// The largest member either side handles without Zip64.
inline constexpr uint64_t kMaxMemberSize = 0xFFFFFFFEull;

struct WriteRequest {
  std::filesystem::path source;
  std::filesystem::path archive;  // created or truncated
  std::string memberName;         // UTF-8, a bare file name
  std::string password;           // not empty
  std::string comment;            // stored as given, at most 65535 bytes
  int level = 6;                  // zlib's deflate level
};

// Writes the container; on failure the archive file is removed again.
ZipResult WriteContainer(const WriteRequest& request);

// What a member name must not be for extraction into one folder; empty when
// it is a plain file name.
std::string MemberNameProblem(const std::string& utf8Name);

struct MemberInfo {
  std::string rawName;  // the bytes the archive holds
  bool utf8 = false;    // general-purpose flag 11
  uint16_t flags = 0;
  uint16_t method = 0;  // as stored (99 for AES)
  uint16_t actualMethod = 0;
  int aesStrength = 0;  // 1..3 for AES members, else 0
  int aesVersion = 0;   // 1 or 2
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;
  uint16_t dosTime = 0, dosDate = 0;
  uint64_t localOffset = 0;
  bool Encrypted() const { return flags & 1; }
  bool Aes() const { return method == 99; }
};

// Asked for a password when the member is encrypted and the current one is
// empty or wrong; `memberName` is the name inside the archive. Returns false
// to give up, else sets `password` to the one to try next.
using PasswordPrompt = std::function<bool(const std::string& memberName, std::string& password)>;

struct ExtractOptions {
  bool replace = false;  // replace a file that has the target name
  // Free bytes in the target folder; std::filesystem::space when not set.
  std::function<uint64_t(const std::filesystem::path&)> freeSpace;
  // Turns a name stored without the UTF-8 flag into UTF-8; when not set,
  // such a name is taken as UTF-8 if it is, else as Latin-1.
  std::function<std::string(const std::string&)> legacyName;
};

class ZipReader {
 public:
  // Reads the end record and the central directory; checks the layout.
  ZipResult Open(const std::filesystem::path& archive);
  // Open on bytes in memory instead of a file (tests and the fuzz target).
  ZipResult OpenBytes(std::string bytes);

  size_t MemberCount() const { return count_; }
  const MemberInfo& Member() const { return member_; }  // the first member
  const std::string& Comment() const { return comment_; }
  // The member's file name in UTF-8.
  std::string MemberFileName(const ExtractOptions& options = {}) const;

  // Extracts the one member into `folder` under its own name. `password` is
  // tried first and, on return, holds the last one tried.
  ZipResult Extract(const std::filesystem::path& folder, std::string& password,
                    const PasswordPrompt& prompt, const ExtractOptions& options = {});
  // Checks and decrypts the member without writing anything (the "test"
  // of an archive tool; also what the fuzz target runs).
  ZipResult Test(std::string& password, const PasswordPrompt& prompt);

 private:
  ZipResult Parse();
  ZipResult CheckMember(uint64_t& dataStart) const;
  ZipResult Unpack(std::string& password, const PasswordPrompt& prompt, std::FILE* out);
  bool ReadAt(uint64_t offset, void* buffer, size_t size) const;

  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::string memory_;
  bool inMemory_ = false;
  uint64_t fileSize_ = 0;
  uint64_t centralOffset_ = 0;
  size_t count_ = 0;
  MemberInfo member_;
  std::string comment_;
};

}  // namespace zipfile
