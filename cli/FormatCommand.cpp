// tesselctl format IMAGE [--size SIZE | --sectors N] [--label NAME]
//
// Lays a zone's file system out at sector 0 of an image file, exactly as the
// drive flows lay it out on a zone: ComputeGeometry, BuildMetadataImage, one
// chunked write of that buffer. A new image is created sparse at the given
// size; an existing one keeps its size. Nothing is written (and no file is
// created) when the size cannot be formatted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "cli/CliArgs.h"
#include "cli/Commands.h"
#include "zone/FormatState.h"

namespace {

constexpr uint64_t kSector = CFormatState::kSectorSize;
// The write is cut into pieces of this size, as the device layer cuts its
// transfers; a 32 GiB FAT32 image is about 32 MiB of metadata.
constexpr size_t kChunk = 1 << 20;

const char kFormatUsage[] =
    "usage: tesselctl format IMAGE [--size SIZE | --sectors N] [--label NAME]\n";

int Usage(const char* why) {
  std::fprintf(stderr, "tesselctl format: %s\n%s", why, kFormatUsage);
  return 2;
}

std::optional<uint64_t> ParseCount(const std::string& text) {
  auto v = ParseByteSize(text);
  if (!v || text.back() < '0' || text.back() > '9') return std::nullopt;
  return v;
}

bool WriteAll(int fd, const uint8_t* data, size_t len, uint64_t offset) {
  while (len) {
    const size_t piece = len < kChunk ? len : kChunk;
    const ssize_t n = pwrite(fd, data, piece, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

int RunFormatCommand(const Args& args) {
  std::string image;
  std::optional<uint64_t> sectors;
  std::string label = "LUN0";
  bool sizeGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (a == "--size" || a == "--sectors") {
      if (sizeGiven) return Usage("give one of --size and --sectors");
      sizeGiven = true;
      const std::string* v = value();
      if (!v) return Usage(("missing value after " + a).c_str());
      if (a == "--size") {
        auto b = ParseByteSize(*v);
        if (!b) return Usage(("bad size '" + *v + "'").c_str());
        if (*b % kSector) return Usage("the size must be a whole number of 512-byte sectors");
        sectors = *b / kSector;
      } else {
        sectors = ParseCount(*v);
        if (!sectors) return Usage(("bad sector count '" + *v + "'").c_str());
      }
    } else if (a == "--label") {
      const std::string* v = value();
      if (!v) return Usage("missing value after --label");
      if (v->size() > 11) return Usage("a volume label has at most 11 characters");
      if (!ValidVolumeLabel(*v))
        return Usage(
            "a volume label takes printable ASCII without \"*+,./:;<=>?[\\]| "
            "and does not start with a space");
      label = *v;
    } else if (!a.empty() && a[0] == '-') {
      return Usage(("unknown option '" + a + "'").c_str());
    } else if (image.empty()) {
      image = a;
    } else {
      return Usage("more than one image given");
    }
  }
  if (image.empty()) return Usage("no image given");

  struct stat st {};
  const bool exists = stat(image.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) {
      std::fprintf(stderr, "tesselctl format: %s is not a regular file\n", image.c_str());
      return 1;
    }
    const uint64_t have = static_cast<uint64_t>(st.st_size) / kSector;
    if (sectors && *sectors != have) {
      std::fprintf(
          stderr,
          "tesselctl format: %s exists with %llu sectors; an existing image keeps its size "
          "(leave out --size/--sectors or remove the file)\n",
          image.c_str(), static_cast<unsigned long long>(have));
      return 1;
    }
    if (!sectors) sectors = have;
  } else if (!sectors) {
    return Usage("a new image needs --size or --sectors");
  }

  CFormatState state;
  if (*sectors > UINT32_MAX ||
      !state.ComputeGeometry(static_cast<uint32_t>(*sectors), label.c_str())) {
    std::fprintf(
        stderr,
        "tesselctl format: cannot format %llu sectors (%llu MiB): a zone must hold the FAT "
        "metadata and at least one cluster and be at most 32768 MiB\n",
        static_cast<unsigned long long>(*sectors),
        static_cast<unsigned long long>(*sectors / 2048));
    return 1;
  }
  const std::vector<uint8_t> meta = state.BuildMetadataImage();

  const int fd = open(image.c_str(), O_RDWR | (exists ? 0 : O_CREAT | O_EXCL), 0644);
  if (fd < 0) {
    std::fprintf(stderr, "tesselctl format: cannot open %s: %s\n", image.c_str(),
                 std::strerror(errno));
    return 1;
  }
  bool ok = true;
  if (!exists && ftruncate(fd, static_cast<off_t>(*sectors * kSector)) != 0) ok = false;
  if (ok) ok = WriteAll(fd, meta.data(), meta.size(), 0);
  if (ok) ok = fsync(fd) == 0 || errno == EINVAL;
  const int err = errno;
  if (close(fd) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "tesselctl format: writing %s failed: %s\n", image.c_str(),
                 std::strerror(err));
    if (!exists) unlink(image.c_str());
    return 1;
  }
  std::printf(
      "%s: FAT%u, %llu sectors, %u sectors per cluster, %u clusters, partition at sector %u "
      "(%u sectors), label \"%s\", %zu bytes written\n",
      image.c_str(), state.fatType, static_cast<unsigned long long>(*sectors),
      state.sectorsPerCluster, state.clusterCount - 1, state.hiddenSectors,
      state.PartitionSectors(), label.c_str(), meta.size());
  return 0;
}
