// Re-dividing the drive: the border between the public and the private zone
// of a unit (resize), and the split of the drive into one or two logical
// units (partition). The arithmetic the dialogs show is `CZoneDivision`;
// the flows behind their OK buttons are portable like those of
// zone/PrivateZone.h and take the same context.
#pragma once

#include <cstdint>

#include "zone/PrivateZone.h"

// Smallest public zone a resize leaves: 10 MiB.
inline constexpr uint32_t kMinPublicSectors = 20480;
// Steps of the dialogs' progress bar and slider.
inline constexpr int kShareSteps = 128;

// A sector count as the dialogs show it: rounded to the nearest MiB.
inline uint32_t SectorsToMiB(uint32_t sectors) {
  return static_cast<uint32_t>((uint64_t{sectors} + 1024) / 2048);
}

// Two parts of `total` sectors: the first (public zone, or unit 0) and the
// second (private zone, or unit 1), the second at most `range`.
class CZoneDivision {
 public:
  void Init(uint32_t total, uint32_t first, uint32_t range);

  uint32_t total = 0, first = 0, second = 0, range = 0;

  uint32_t FirstMiB() const { return SectorsToMiB(first); }
  uint32_t SecondMiB() const { return SectorsToMiB(second); }
  uint32_t TotalMiB() const { return SectorsToMiB(total); }
  // Positions 0..128 of the progress bar (first part) and the slider (second).
  int ProgressPos() const { return Share(first); }
  int SliderPos() const { return Share(second); }

  // The slider at `pos` (0..128): second = range x pos / 128.
  void MoveSlider(int pos);
  // An edit changed to `mib`; false (nothing changed) when it is above the
  // limit: second above range, first above total.
  bool SetSecondMiB(uint32_t mib);
  bool SetFirstMiB(uint32_t mib);

 private:
  int Share(uint32_t part) const;
};

// --- Resize ------------------------------------------------------------------

// The division of `currentLun` as the resize dialog opens with it; false when
// the drive was not found or did not report its sizes.
bool PrepareResize(ZoneContext& z, CZoneDivision* division);

enum class DialogEnd {
  Stay,   // the user went back (Exit on the question), or the volume was busy
  Ended,  // the dialog ends (with OK)
};
// OK of the resize dialog: the question, the new sizes, both zones formatted
// behind the wait popup, the program copied back. `succeeded` tells whether
// the drive was re-divided and formatted.
DialogEnd RunResize(ZoneContext& z, CZoneDivision& division, bool* succeeded = nullptr);

// --- Partition -----------------------------------------------------------------

struct PartitionLayout {
  uint32_t start = 0;   // first sector of unit 0
  uint32_t cdSize = 0;  // CD unit kept behind the disk units
  CZoneDivision division;
};
// The unit table as the partition dialog opens with it (family B and
// variant M only); false when the drive was not found or did not answer.
bool PreparePartition(ZoneContext& z, PartitionLayout* layout);
// OK of the partition dialog: the question, the table, both units formatted,
// the eject and the replug message.
DialogEnd RunPartition(ZoneContext& z, PartitionLayout& layout, bool* succeeded = nullptr);
