#include "filetools/ZipContainer.h"

#include <zlib.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <future>
#include <system_error>
#include <vector>

#include "base/Bytes.h"
#include "filetools/BinaryFile.h"
#include "filetools/ZipCipher.h"

namespace fs = std::filesystem;

namespace zipfile {

namespace {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr size_t kLocalSize = 30, kCentralSize = 46, kEndSize = 22;
constexpr uint16_t kAesExtraId = 0x9901;
constexpr size_t kAesExtraSize = 11;  // id, size and the 7 bytes
constexpr uint16_t kMethodStored = 0, kMethodDeflate = 8, kMethodAes = 99;
constexpr uint16_t kFlagEncrypted = 0x0001, kFlagDescriptor = 0x0008, kFlagStrong = 0x0040,
                   kFlagUtf8 = 0x0800, kFlagMaskedHeaders = 0x2000;
constexpr uint16_t kVersionAes = 51;
constexpr int kAes256 = 3;
constexpr size_t kChunk = 1 << 20;

ZipResult Fail(ZipStatus status, std::string message) {
  return {status, std::move(message)};
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool IsAscii(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80                ? 0
                     : c >= 0xC2 && c < 0xE0 ? 1
                     : c >= 0xE0 && c < 0xF0 ? 2
                     : c >= 0xF0 && c < 0xF5 ? 3
                                             : 4;
    if (n == 4 || s.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

std::string Latin1ToUtf8(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The DOS date and time of a file's last write, in local time.
void DosTime(const fs::path& path, uint16_t& time, uint16_t& date) {
  time = 0;
  date = (1 << 5) | 1;  // 1980-01-01 when the time cannot be had
  std::error_code ec;
  auto written = fs::last_write_time(path, ec);
  if (ec) return;
  std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          fs::file_time_type::clock::to_sys(written)));
  std::tm tm{};
#ifdef _WIN32
  if (localtime_s(&tm, &t) != 0) return;
#else
  if (!localtime_r(&t, &tm)) return;
#endif
  if (tm.tm_year < 80) return;
  time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

void SetDosTime(const fs::path& path, uint16_t time, uint16_t date) {
  std::tm tm{};
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday == 0) return;
  std::time_t t = std::mktime(&tm);
  if (t == -1) return;
  std::error_code ec;
  fs::last_write_time(
      path, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(t)), ec);
}

std::vector<uint8_t> AesExtra(uint16_t actualMethod) {
  std::vector<uint8_t> e(kAesExtraSize);
  bytes::Put16LE(&e[0], kAesExtraId);
  bytes::Put16LE(&e[2], 7);
  bytes::Put16LE(&e[4], 2);  // AE-2: the CRC is not stored
  e[6] = 'A';
  e[7] = 'E';
  e[8] = kAes256;
  bytes::Put16LE(&e[9], actualMethod);
  return e;
}

bool WriteAll(std::FILE* f, const void* data, size_t size) {
  return size == 0 || std::fwrite(data, 1, size, f) == size;
}

ZipResult WriteBody(const WriteRequest& r, std::FILE* in, std::FILE* out) {
  const std::string& name = r.memberName;
  std::error_code ec;
  const uint64_t size = fs::file_size(r.source, ec);
  if (ec) return Fail(ZipStatus::IoError, "cannot read " + r.source.string());
  if (size > kMaxMemberSize)
    return Fail(ZipStatus::TooLarge, "files of 4 GiB and more are not supported (no Zip64)");
  uint16_t time, date;
  DosTime(r.source, time, date);
  const uint16_t flags = kFlagEncrypted | (IsAscii(name) ? 0 : kFlagUtf8);
  const std::vector<uint8_t> extra = AesExtra(kMethodDeflate);

  std::vector<uint8_t> local(kLocalSize);
  bytes::Put32LE(&local[0], kLocalSig);
  bytes::Put16LE(&local[4], kVersionAes);
  bytes::Put16LE(&local[6], flags);
  bytes::Put16LE(&local[8], kMethodAes);
  bytes::Put16LE(&local[10], time);
  bytes::Put16LE(&local[12], date);
  bytes::Put32LE(&local[22], static_cast<uint32_t>(size));
  bytes::Put16LE(&local[26], static_cast<uint16_t>(name.size()));
  bytes::Put16LE(&local[28], static_cast<uint16_t>(extra.size()));
  if (!WriteAll(out, local.data(), local.size()) || !WriteAll(out, name.data(), name.size()) ||
      !WriteAll(out, extra.data(), extra.size()))
    return Fail(ZipStatus::IoError, "cannot write " + r.archive.string());

  uint8_t salt[16], verifier[zipcrypt::kAesVerifierSize];
  zipcrypt::AesStream aes;
  if (!zipcrypt::RandomBytes(salt, sizeof salt) || !aes.Start(r.password, salt, kAes256, verifier))
    return Fail(ZipStatus::IoError, "the crypto library failed");
  if (!WriteAll(out, salt, sizeof salt) || !WriteAll(out, verifier, sizeof verifier))
    return Fail(ZipStatus::IoError, "cannot write " + r.archive.string());

  z_stream z{};
  if (deflateInit2(&z, r.level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return Fail(ZipStatus::IoError, "deflate failed");
  std::vector<uint8_t> inBuf(kChunk), outBuf(kChunk + kChunk / 8);
  uint64_t packed = 0, read = 0;
  bool ok = true;
  int flush = Z_NO_FLUSH;
  while (ok && flush != Z_FINISH) {
    size_t n = std::fread(inBuf.data(), 1, inBuf.size(), in);
    if (std::ferror(in)) {
      ok = false;
      break;
    }
    read += n;
    flush = n < inBuf.size() ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = inBuf.data();
    z.avail_in = static_cast<uInt>(n);
    int rc;
    do {
      z.next_out = outBuf.data();
      z.avail_out = static_cast<uInt>(outBuf.size());
      rc = deflate(&z, flush);
      size_t have = outBuf.size() - z.avail_out;
      packed += have;
      if (rc == Z_STREAM_ERROR || !aes.Encrypt(outBuf.data(), have) ||
          !WriteAll(out, outBuf.data(), have))
        ok = false;
    } while (ok && (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END)));
  }
  deflateEnd(&z);
  if (!ok || read != size)
    return Fail(ZipStatus::IoError, "cannot read " + r.source.string() + " or write the archive");
  uint8_t mac[zipcrypt::kAesMacSize];
  if (!aes.Finish(mac) || !WriteAll(out, mac, sizeof mac))
    return Fail(ZipStatus::IoError, "cannot write " + r.archive.string());
  const uint64_t compressed = sizeof salt + sizeof verifier + packed + sizeof mac;
  if (compressed > kMaxMemberSize)
    return Fail(ZipStatus::TooLarge, "the packed file would reach 4 GiB (no Zip64)");

  const uint64_t centralOffset = kLocalSize + name.size() + extra.size() + compressed;
  std::vector<uint8_t> central(kCentralSize);
  bytes::Put32LE(&central[0], kCentralSig);
  bytes::Put16LE(&central[4], 63);  // made by: version 6.3, MS-DOS attributes
  std::memcpy(&central[6], &local[4], 26);
  bytes::Put32LE(&central[20], static_cast<uint32_t>(compressed));
  bytes::Put32LE(&central[38], 0x20);  // archive attribute
  std::vector<uint8_t> end(kEndSize);
  bytes::Put32LE(&end[0], kEndSig);
  bytes::Put16LE(&end[8], 1);
  bytes::Put16LE(&end[10], 1);
  bytes::Put32LE(&end[12], static_cast<uint32_t>(kCentralSize + name.size() + extra.size()));
  bytes::Put32LE(&end[16], static_cast<uint32_t>(centralOffset));
  bytes::Put16LE(&end[20], static_cast<uint16_t>(r.comment.size()));
  uint8_t sizeField[4];
  bytes::Put32LE(sizeField, static_cast<uint32_t>(compressed));
  if (!WriteAll(out, central.data(), central.size()) || !WriteAll(out, name.data(), name.size()) ||
      !WriteAll(out, extra.data(), extra.size()) || !WriteAll(out, end.data(), end.size()) ||
      !WriteAll(out, r.comment.data(), r.comment.size()) || !SeekFile(out, 18) ||
      !WriteAll(out, sizeField, sizeof sizeField))
    return Fail(ZipStatus::IoError, "cannot write " + r.archive.string());
  return {};
}

}  // namespace

std::string MemberNameProblem(const std::string& name) {
  if (name.empty()) return "the member has no name";
  if (name == "." || name == "..") return "the member name \"" + name + "\" is a folder";
  for (unsigned char c : name) {
    if (c == '/' || c == '\\') return "the member name \"" + name + "\" holds a folder part";
    if (c == ':') return "the member name \"" + name + "\" holds a drive or stream";
    if (c < 0x20 || std::strchr("<>\"|?*", c))
      return "the member name \"" + name + "\" holds characters no file name may have";
  }
  if (name.back() == '.' || name.back() == ' ')
    return "the member name \"" + name + "\" ends in a dot or space";
  return {};
}

ZipResult WriteContainer(const WriteRequest& r) {
  if (r.password.empty()) return Fail(ZipStatus::WrongPassword, "an empty password is refused");
  if (std::string problem = MemberNameProblem(r.memberName); !problem.empty())
    return Fail(ZipStatus::Refused, problem);
  if (r.memberName.size() > 0xFFFF || r.comment.size() > 0xFFFF)
    return Fail(ZipStatus::Unsupported, "the name or the hint is too long for a zip archive");
  FilePtr in(OpenFile(r.source, "rb"));
  if (!in) return Fail(ZipStatus::IoError, "cannot open " + r.source.string());
  FilePtr out(OpenFile(r.archive, "wb"));
  if (!out) return Fail(ZipStatus::IoError, "cannot create " + r.archive.string());
  ZipResult result = WriteBody(r, in.get(), out.get());
  if (std::fclose(out.release()) != 0 && result)
    result = Fail(ZipStatus::IoError, "cannot write " + r.archive.string());
  if (!result) {
    std::error_code ec;
    fs::remove(r.archive, ec);
  }
  return result;
}

// ---------------------------------------------------------------- reading

bool ZipReader::ReadAt(uint64_t offset, void* buffer, size_t size) const {
  if (offset > fileSize_ || size > fileSize_ - offset) return false;
  if (size == 0) return true;
  if (inMemory_) {
    std::memcpy(buffer, memory_.data() + offset, size);
    return true;
  }
  return SeekFile(file_.get(), offset) && std::fread(buffer, 1, size, file_.get()) == size;
}

ZipResult ZipReader::Open(const fs::path& archive) {
  inMemory_ = false;
  file_.reset(OpenFile(archive, "rb"));
  std::error_code ec;
  fileSize_ = fs::file_size(archive, ec);
  if (!file_ || ec) return Fail(ZipStatus::IoError, "cannot open " + archive.string());
  return Parse();
}

ZipResult ZipReader::OpenBytes(std::string bytes) {
  memory_ = std::move(bytes);
  inMemory_ = true;
  fileSize_ = memory_.size();
  return Parse();
}

ZipResult ZipReader::Parse() {
  count_ = 0;
  member_ = {};
  comment_.clear();
  if (fileSize_ < kEndSize) return Fail(ZipStatus::NotZip, "not a zip archive (too short)");
  // The end record sits at the end, followed only by its comment.
  const uint64_t tailSize = std::min<uint64_t>(fileSize_, kEndSize + 0xFFFF);
  std::vector<uint8_t> tail(tailSize);
  if (!ReadAt(fileSize_ - tailSize, tail.data(), tail.size()))
    return Fail(ZipStatus::IoError, "cannot read the archive");
  size_t at = tailSize;
  for (size_t i = tailSize - kEndSize + 1; i-- > 0;) {
    if (bytes::Get32LE(&tail[i]) == kEndSig &&
        i + kEndSize + bytes::Get16LE(&tail[i + 20]) == tailSize) {
      at = i;
      break;
    }
  }
  if (at == tailSize) return Fail(ZipStatus::NotZip, "not a zip archive, or cut short");
  const uint8_t* e = &tail[at];
  const uint64_t endOffset = fileSize_ - tailSize + at;
  const uint16_t entries = bytes::Get16LE(e + 10);
  const uint32_t centralSize = bytes::Get32LE(e + 12);
  centralOffset_ = bytes::Get32LE(e + 16);
  comment_.assign(reinterpret_cast<const char*>(e + kEndSize), bytes::Get16LE(e + 20));
  if (bytes::Get16LE(e + 4) || bytes::Get16LE(e + 6))
    return Fail(ZipStatus::Unsupported, "archives split over several files are not supported");
  uint8_t locator[4];
  if ((endOffset >= 20 && ReadAt(endOffset - 20, locator, 4) &&
       bytes::Get32LE(locator) == kZip64LocatorSig) ||
      entries == 0xFFFF || centralSize == 0xFFFFFFFF || centralOffset_ == 0xFFFFFFFF)
    return Fail(ZipStatus::TooLarge,
                "Zip64 archives (members of 4 GiB and more) are not supported");
  if (bytes::Get16LE(e + 8) != entries || centralOffset_ + centralSize > endOffset)
    return Fail(ZipStatus::Corrupt, "the central directory does not fit the archive");

  std::vector<uint8_t> central(centralSize);
  if (!ReadAt(centralOffset_, central.data(), central.size()))
    return Fail(ZipStatus::IoError, "cannot read the archive");
  size_t pos = 0;
  while (pos < central.size()) {
    if (central.size() - pos < kCentralSize || bytes::Get32LE(&central[pos]) != kCentralSig)
      return Fail(ZipStatus::Corrupt, "the central directory is damaged");
    const uint8_t* c = &central[pos];
    const size_t n = bytes::Get16LE(c + 28), x = bytes::Get16LE(c + 30), k = bytes::Get16LE(c + 32);
    if (central.size() - pos - kCentralSize < n + x + k)
      return Fail(ZipStatus::Corrupt, "the central directory is damaged");
    if (count_++ == 0) {
      MemberInfo& m = member_;
      m.flags = bytes::Get16LE(c + 8);
      m.method = m.actualMethod = bytes::Get16LE(c + 10);
      m.dosTime = bytes::Get16LE(c + 12);
      m.dosDate = bytes::Get16LE(c + 14);
      m.crc = bytes::Get32LE(c + 16);
      m.compressedSize = bytes::Get32LE(c + 20);
      m.size = bytes::Get32LE(c + 24);
      m.localOffset = bytes::Get32LE(c + 42);
      m.utf8 = m.flags & kFlagUtf8;
      m.rawName.assign(reinterpret_cast<const char*>(c + kCentralSize), n);
      if (m.compressedSize == 0xFFFFFFFF || m.size == 0xFFFFFFFF || m.localOffset == 0xFFFFFFFF)
        return Fail(ZipStatus::TooLarge, "Zip64 members (4 GiB and more) are not supported");
      // The AES record names the real method and the key strength.
      for (size_t q = 0; q + 4 <= x;) {
        const uint8_t* f = c + kCentralSize + n + q;
        const size_t len = bytes::Get16LE(f + 2);
        if (q + 4 + len > x) break;
        if (bytes::Get16LE(f) == kAesExtraId && len >= 7 && f[6] == 'A' && f[7] == 'E') {
          m.aesVersion = bytes::Get16LE(f + 4);
          m.aesStrength = f[8];
          m.actualMethod = bytes::Get16LE(f + 9);
        }
        q += 4 + len;
      }
    }
    pos += kCentralSize + n + x + k;
  }
  if (count_ != entries)
    return Fail(ZipStatus::Corrupt, "the central directory lists other than the members it counts");
  return {};
}

std::string ZipReader::MemberFileName(const ExtractOptions& options) const {
  const std::string& raw = member_.rawName;
  if (member_.utf8 || IsAscii(raw)) return raw;
  if (options.legacyName) return options.legacyName(raw);
  return IsUtf8(raw) ? raw : Latin1ToUtf8(raw);
}

ZipResult ZipReader::CheckMember(uint64_t& dataStart) const {
  const MemberInfo& m = member_;
  if (count_ != 1)
    return Fail(ZipStatus::Refused,
                "the archive holds " + std::to_string(count_) + " members, a container holds one");
  if (m.flags & (kFlagStrong | kFlagMaskedHeaders))
    return Fail(ZipStatus::Unsupported, "strong encryption is not supported");
  if (m.Aes()) {
    if (!m.Encrypted() || !zipcrypt::AesSaltSize(m.aesStrength) ||
        (m.aesVersion != 1 && m.aesVersion != 2))
      return Fail(ZipStatus::Unsupported, "the AES record of the member is not understood");
  }
  if (m.actualMethod != kMethodStored && m.actualMethod != kMethodDeflate)
    return Fail(ZipStatus::Unsupported,
                "compression method " + std::to_string(m.actualMethod) + " is not supported");
  uint8_t local[kLocalSize];
  if (!ReadAt(m.localOffset, local, sizeof local) || bytes::Get32LE(local) != kLocalSig)
    return Fail(ZipStatus::Corrupt, "the member's local header is missing");
  const size_t n = bytes::Get16LE(local + 26), x = bytes::Get16LE(local + 28);
  std::string localName(n, '\0');
  if (!ReadAt(m.localOffset + kLocalSize, localName.data(), n) || localName != m.rawName ||
      bytes::Get16LE(local + 8) != m.method)
    return Fail(ZipStatus::Corrupt, "the member's local header disagrees with the directory");
  if (!(bytes::Get16LE(local + 6) & kFlagDescriptor) &&
      (bytes::Get32LE(local + 14) != m.crc || bytes::Get32LE(local + 18) != m.compressedSize ||
       bytes::Get32LE(local + 22) != m.size))
    return Fail(ZipStatus::Corrupt, "the member's stored and declared sizes disagree");
  dataStart = m.localOffset + kLocalSize + n + x;
  if (dataStart > centralOffset_ || m.compressedSize > centralOffset_ - dataStart)
    return Fail(ZipStatus::Corrupt,
                "the member's data runs past its end (truncated or lying sizes)");
  const size_t overhead = m.Aes() ? zipcrypt::AesSaltSize(m.aesStrength) +
                                        zipcrypt::kAesVerifierSize + zipcrypt::kAesMacSize
                          : m.Encrypted() ? zipcrypt::kTraditionalHeaderSize
                                          : 0;
  if (m.compressedSize < overhead)
    return Fail(ZipStatus::Corrupt, "the member is shorter than its encryption header");
  if (m.actualMethod == kMethodStored && m.compressedSize - overhead != m.size)
    return Fail(ZipStatus::Corrupt, "the member's stored and declared sizes disagree");
  return {};
}

ZipResult ZipReader::Unpack(std::string& password, const PasswordPrompt& prompt, std::FILE* out) {
  uint64_t pos = 0;
  if (ZipResult r = CheckMember(pos); !r) return r;
  const MemberInfo& m = member_;
  uint64_t remaining = m.compressedSize;
  std::unique_ptr<zipcrypt::AesStream> aes;
  std::unique_ptr<zipcrypt::TraditionalDecryptor> legacy;
  if (m.Encrypted()) {
    const size_t salt = m.Aes() ? zipcrypt::AesSaltSize(m.aesStrength) : 0;
    const size_t headerSize =
        m.Aes() ? salt + zipcrypt::kAesVerifierSize : zipcrypt::kTraditionalHeaderSize;
    uint8_t header[32];
    if (!ReadAt(pos, header, headerSize))
      return Fail(ZipStatus::IoError, "cannot read the archive");
    for (;;) {
      bool right = false;
      if (!password.empty() && m.Aes()) {
        aes = std::make_unique<zipcrypt::AesStream>();
        uint8_t verifier[zipcrypt::kAesVerifierSize];
        if (!aes->Start(password, header, m.aesStrength, verifier))
          return Fail(ZipStatus::IoError, "the crypto library failed");
        right = std::memcmp(verifier, header + salt, sizeof verifier) == 0;
      } else if (!password.empty()) {
        legacy = std::make_unique<zipcrypt::TraditionalDecryptor>(password);
        uint8_t check[zipcrypt::kTraditionalHeaderSize];
        std::memcpy(check, header, sizeof check);
        legacy->Decrypt(check, sizeof check);
        const uint8_t expected = (m.flags & kFlagDescriptor) ? static_cast<uint8_t>(m.dosTime >> 8)
                                                             : static_cast<uint8_t>(m.crc >> 24);
        right = check[11] == expected;
      }
      if (right) break;
      if (!prompt)
        return Fail(ZipStatus::WrongPassword,
                    password.empty() ? "the file needs a password" : "wrong password");
      if (!prompt(m.rawName, password)) return Fail(ZipStatus::Abandoned, "no password was given");
    }
    pos += headerSize;
    remaining -= headerSize + (m.Aes() ? zipcrypt::kAesMacSize : 0);
  }

  const bool deflated = m.actualMethod == kMethodDeflate;
  z_stream z{};
  if (deflated && inflateInit2(&z, -MAX_WBITS) != Z_OK)
    return Fail(ZipStatus::IoError, "inflate failed");
  struct InflateEnd {
    z_stream* z;
    bool on;
    ~InflateEnd() {
      if (on) inflateEnd(z);
    }
  } end{&z, deflated};
  constexpr size_t kBuf = 1024 * 1024;
  std::vector<uint8_t> in(kBuf), outBuf(kBuf), macCopy(aes ? kBuf : 0);
  std::future<bool> pendingMac;
  // No way out of here leaves the code's thread working on the buffers.
  struct JoinMac {
    std::future<bool>& f;
    ~JoinMac() {
      if (f.valid()) f.wait();
    }
  } joinMac{pendingMac};
  const ZipResult cryptoFailed = Fail(ZipStatus::IoError, "the crypto library failed");
  uint64_t produced = 0;
  uLong crc = crc32(0, nullptr, 0);
  bool ended = !deflated;
  const ZipResult tooLong = Fail(ZipStatus::Corrupt, "the member expands past its declared size");
  // An AE-2 member stores no CRC: its code guards the data instead.
  const bool checkCrc = !m.Aes() || m.aesVersion == 1 || m.crc != 0;
  auto emit = [&](const uint8_t* data, size_t size) {
    produced += size;
    if (checkCrc) crc = crc32(crc, data, static_cast<uInt>(size));
    return !out || WriteAll(out, data, size);
  };
  while (remaining > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining, in.size()));
    if (!ReadAt(pos, in.data(), n)) return Fail(ZipStatus::IoError, "cannot read the archive");
    pos += n;
    remaining -= n;
    if (aes) {
      // The code over the encrypted bytes is taken on another thread,
      // beside the decryption and inflation of the same chunk.
      if (pendingMac.valid() && !pendingMac.get()) return cryptoFailed;
      std::memcpy(macCopy.data(), in.data(), n);
      zipcrypt::AesStream* stream = aes.get();
      const uint8_t* copy = macCopy.data();
      pendingMac = std::async(std::launch::async,
                              [stream, copy, n] { return stream->Authenticate(copy, n); });
      if (!aes->Keystream(in.data(), n)) return cryptoFailed;
    }
    if (legacy) legacy->Decrypt(in.data(), n);
    if (!deflated) {
      if (produced + n > m.size) return tooLong;
      if (!emit(in.data(), n)) return Fail(ZipStatus::IoError, "cannot write the extracted file");
      continue;
    }
    if (ended) return Fail(ZipStatus::Corrupt, "data follows the end of the compressed stream");
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = outBuf.data();
      z.avail_out = static_cast<uInt>(outBuf.size());
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_STREAM_END)
        ended = true;
      else if (rc != Z_OK && rc != Z_BUF_ERROR)
        return Fail(ZipStatus::Corrupt, "the compressed data is damaged");
      const size_t have = outBuf.size() - z.avail_out;
      if (produced + have > m.size) return tooLong;
      if (!emit(outBuf.data(), have))
        return Fail(ZipStatus::IoError, "cannot write the extracted file");
      if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    } while (!ended && (z.avail_in > 0 || z.avail_out == 0));
    if (ended && (z.avail_in > 0 || remaining > 0))
      return Fail(ZipStatus::Corrupt, "data follows the end of the compressed stream");
  }
  if (!ended || produced != m.size)
    return Fail(ZipStatus::Corrupt, "the member is shorter than its declared size");
  if (pendingMac.valid() && !pendingMac.get()) return cryptoFailed;
  if (aes) {
    uint8_t stored[zipcrypt::kAesMacSize], computed[zipcrypt::kAesMacSize];
    if (!ReadAt(pos, stored, sizeof stored) || !aes->Finish(computed))
      return Fail(ZipStatus::IoError, "cannot read the archive");
    if (std::memcmp(stored, computed, sizeof stored) != 0)
      return Fail(ZipStatus::Corrupt,
                  "the member's authentication code does not match (damaged or altered)");
  }
  if (checkCrc && crc != m.crc)
    return Fail(ZipStatus::Corrupt, "the member's CRC does not match (damaged or wrong password)");
  return {};
}

ZipResult ZipReader::Test(std::string& password, const PasswordPrompt& prompt) {
  return Unpack(password, prompt, nullptr);
}

ZipResult ZipReader::Extract(const fs::path& folder, std::string& password,
                             const PasswordPrompt& prompt, const ExtractOptions& options) {
  uint64_t dataStart = 0;
  if (ZipResult r = CheckMember(dataStart); !r) return r;
  const std::string name = MemberFileName(options);
  if (std::string problem = MemberNameProblem(name); !problem.empty())
    return Fail(ZipStatus::Refused, problem);
  const fs::path target = folder / fs::path(std::u8string(name.begin(), name.end()));
  std::error_code ec;
  if (fs::exists(target, ec) && !options.replace)
    return Fail(ZipStatus::Exists, target.string() + " exists already");
  const uint64_t space =
      options.freeSpace ? options.freeSpace(folder) : fs::space(folder, ec).available;
  if (!ec && member_.size > space)
    return Fail(ZipStatus::NoSpace, "the file (" + std::to_string(member_.size) +
                                        " bytes) does not fit into the free space");
  fs::path temp;
  for (int i = 0; i < 100 && temp.empty(); ++i) {
    fs::path candidate = target;
    candidate += i ? ".~tmp" + std::to_string(i) : ".~tmp";
    if (!fs::exists(candidate, ec)) temp = candidate;
  }
  FilePtr out(temp.empty() ? nullptr : OpenFile(temp, "wb"));
  if (!out) return Fail(ZipStatus::IoError, "cannot create a file in " + folder.string());
  ZipResult result = Unpack(password, prompt, out.get());
  if (std::fclose(out.release()) != 0 && result)
    result = Fail(ZipStatus::IoError, "cannot write " + temp.string());
  if (result) {
    fs::rename(temp, target, ec);
    if (ec && options.replace && fs::remove(target, ec)) fs::rename(temp, target, ec);
    if (ec) result = Fail(ZipStatus::IoError, "cannot create " + target.string());
  }
  if (!result) {
    fs::remove(temp, ec);
    return result;
  }
  SetDosTime(target, member_.dosTime, member_.dosDate);
  return result;
}

}  // namespace zipfile
