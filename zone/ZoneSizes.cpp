#include "zone/ZoneSizes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Bytes.h"
#include "base/Clock.h"
#include "device/ConfigSector.h"
#include "device/ControllerMemory.h"

namespace {

constexpr uint32_t kSettleMs = 500;
constexpr uint32_t kSwitchSettleMs = 1000;
constexpr uint16_t kMemDriveBlock = mem::kDriveSectorsBlock;  // sectors of the whole drive
constexpr size_t kMemDriveSectors = mem::kDriveSectorsByte;
constexpr uint8_t kCdFlagBits = config::LunRecord::kCdUnit;
constexpr const char* kUnit0Label = "LUN0       ";
constexpr const char* kUnit1Label = "LUN1       ";

size_t LunRecord(const CUSBDisk& d, uint8_t i) {
  return config::LunRecordAt(d.Layout(), i);
}

bool HasLunRecords(const CUSBDisk& d) {
  return config::HasRecords(d.Layout());
}

std::string Root(char letter) {
  char root[4];
  std::snprintf(root, sizeof root, "%c:\\", letter);
  return root;
}

// The eleven label bytes the formatter takes: the remembered label cut to 11.
std::string Label11(const std::string& label) {
  std::string l = label.substr(0, 11);
  if (l.find_first_not_of(' ') == std::string::npos) return std::string();
  l.resize(11, ' ');
  return l;
}

// The medium of `lun` reports a change, so the system reads it again.
void RefreshMedium(CUSBDisk& d) {
  if (d.isWinME) {
    d.SetWriteProtect(true, d.currentLun);
    d.SetWriteProtect(false, d.currentLun);
  } else {
    d.RefreshMedium(d.currentLun);
  }
}

bool FormatVisibleZone(CUSBDisk& d, uint32_t size, const std::string& label) {
  return d.ComputeGeometry(size, label.c_str()) && d.FormatVisible();
}

// The resize worker, behind the wait popup: the public zone formatted, then
// the private zone through a switch (its keys loaded on a secure controller).
bool ResizeWorker(CUSBDisk& d, const CZoneDivision& div, const std::string& label,
                  IProgressSink& progress, int* message) {
  bool ok = false;
  d.FindDrive();
  if (!d.LockVolume()) {
    *message = zonetext::kPartitionInUse;
  } else {
    progress.SetRange(0, 100);
    progress.SetPos(10);
    ok = FormatVisibleZone(d, div.first, label);
    progress.SetPos(20);
    if (ok) {
      Clock().SleepMs(kSettleMs);
      progress.SetPos(30);
      if (div.second) {
        // A secure zone is formatted through its keys; a controller whose
        // mode cannot be read is not formatted at all.
        bool secure = false;
        ok = d.ReadSecureMode(&secure) && (!secure || LoadCachedKeys(d)) && d.SwitchZone();
        if (ok) {
          Clock().SleepMs(kSwitchSettleMs);
          progress.SetPos(40);
          ok = FormatVisibleZone(d, div.second, label);
          progress.SetPos(50);
          if (ok) {
            progress.SetPos(60);
            Clock().SleepMs(kSettleMs);
            progress.SetPos(70);
          }
          // Back to the public zone; a drive left in its private zone is no
          // finished resize.
          ok = d.SwitchZone() && ok;
        }
        if (secure) {
          ok = ClearKeyRegisters(d) && ok;
          ClearKeyCache(d);
        }
        progress.SetPos(80);
      } else {
        RefreshMedium(d);
      }
    }
    d.UnlockVolume();
  }
  d.CloseDevice();
  Clock().SleepMs(kSettleMs);
  progress.SetPos(100);
  Clock().SleepMs(kSettleMs);
  return ok;
}

}  // namespace

void CZoneDivision::Init(uint32_t t, uint32_t f, uint32_t r) {
  total = t;
  first = std::min(f, t);
  second = t - first;
  range = r;
}

int CZoneDivision::Share(uint32_t part) const {
  if (!range) return 0;
  return static_cast<int>(std::min<uint64_t>(uint64_t{part} * kShareSteps / range, kShareSteps));
}

void CZoneDivision::MoveSlider(int pos) {
  pos = std::clamp(pos, 0, kShareSteps);
  second = static_cast<uint32_t>(uint64_t{range} * static_cast<uint32_t>(pos) / kShareSteps);
  first = total - second;
}

bool CZoneDivision::SetSecondMiB(uint32_t mib) {
  const uint64_t sectors = uint64_t{mib} * 2048;
  if (sectors > range) return false;
  second = static_cast<uint32_t>(sectors);
  first = total - second;
  return true;
}

bool CZoneDivision::SetFirstMiB(uint32_t mib) {
  const uint64_t sectors = uint64_t{mib} * 2048;
  if (sectors > total) return false;
  first = static_cast<uint32_t>(sectors);
  second = total - first;
  return true;
}

// --- Resize ------------------------------------------------------------------

bool PrepareResize(ZoneContext& z, CZoneDivision* division) {
  CUSBDisk& d = z.disk;
  if (!d.FindDrive()) return false;
  uint32_t total = 0;
  if (HasLunRecords(d)) {
    uint8_t s[512];
    if (d.ReadConfig(s, d.configSelector)) {
      const uint8_t* r = s + LunRecord(d, d.currentLun);
      total = bytes::Get32BE(r + 5) + bytes::Get32BE(r + 9);
    }
  } else {
    total = d.ReadTotalCapacity();
  }
  const uint32_t visible = d.ReadCapacity();
  d.CloseDevice();
  if (!total || !visible || visible > total) return false;
  division->Init(total, visible, total > kMinPublicSectors ? total - kMinPublicSectors : 0);
  return true;
}

DialogEnd RunResize(ZoneContext& z, CZoneDivision& div, bool* succeeded) {
  CUSBDisk& d = z.disk;
  if (succeeded) *succeeded = false;
  // 1. The public zone keeps at least 10 MiB.
  if (div.first < kMinPublicSectors && div.total >= kMinPublicSectors) {
    div.first = kMinPublicSectors;
    div.second = div.total - kMinPublicSectors;
  }
  // 2-3.
  if (z.ui.ShowMessage(MSG_QUESTION, z.host.Text(zonetext::kEraseAll)) != kIdOk)
    return DialogEnd::Stay;
  if (!d.FindDrive()) {
    z.ui.ShowMessage(MSG_FAILURE, z.host.Text(zonetext::kNoDevice));
    return DialogEnd::Ended;
  }
  // 4. The label survives the resize.
  z.ui.SetWaitCursor(true);
  const std::string label = Label11(z.host.VolumeLabel(d.driveLetter));
  z.ui.CloseExplorerWindows();
  Clock().SleepMs(kSettleMs);
  if (!d.LockVolume()) {
    z.ui.SetWaitCursor(false);
    z.ui.ShowMessage(MSG_FAILURE, z.host.Text(zonetext::kPartitionInUse));
    d.CloseDevice();
    return DialogEnd::Ended;
  }
  // 5. The new sizes; a drive that refused them is left as it was.
  const bool sized = d.SetZoneSizes(div.first, div.second, d.currentLun);
  if (sized) RefreshMedium(d);
  d.UnlockVolume();
  d.CloseDevice();
  // 6. Both zones formatted behind the wait popup.
  bool ok = false;
  int message = 0;
  if (sized) {
    z.ui.RunWithWait(z.host.Text(zonetext::kFormatWait), false, [&](IProgressSink& progress) {
      ok = ResizeWorker(d, div, label, progress, &message);
    });
  } else {
    ClearKeyCache(d);
  }
  if (message) z.ui.ShowMessage(MSG_FAILURE, z.host.Text(message));
  // 7-8. The zone opened, and the program back on it.
  const std::string root = Root(d.driveLetter);
  if (ok) z.ui.OpenFolder(root);
  z.ui.RefreshExplorerWindows();
  if (ok) z.host.CopyProgramToDrive(d.driveLetter);
  // 9.
  z.ui.SetWaitCursor(false);
  z.ui.ShowMessage(ok ? MSG_SUCCESS : MSG_FAILURE,
                   z.host.Text(ok ? zonetext::kResizeDone : zonetext::kResizeFailed));
  if (succeeded) *succeeded = ok;
  return DialogEnd::Ended;
}

// --- Partition -----------------------------------------------------------------

bool PreparePartition(ZoneContext& z, PartitionLayout* layout) {
  CUSBDisk& d = z.disk;
  if (!d.FindDrive()) return false;
  uint8_t s[512], m[512];
  const bool read =
      HasLunRecords(d) && d.ReadConfig(s, d.configSelector) && d.ReadMemory(kMemDriveBlock, m);
  d.CloseDevice();
  if (!read) return false;
  const uint32_t total = bytes::Get32BE(m + kMemDriveSectors);
  const uint8_t* r0 = s + LunRecord(d, 0);
  const uint8_t* r1 = s + LunRecord(d, 1);
  const uint8_t* r2 = s + LunRecord(d, 2);
  auto sizeOf = [](const uint8_t* r) { return bytes::Get32BE(r + 5) + bytes::Get32BE(r + 9); };
  uint32_t size0 = sizeOf(r0), size1 = 0;
  layout->start = bytes::Get32BE(r0 + 1);
  if ((r1[0] & kCdFlagBits) == 0) {
    size1 = sizeOf(r1);
    layout->cdSize = bytes::Get32BE(r2 + 5);
  } else {
    layout->cdSize = bytes::Get32BE(r1 + 5);
  }
  if (uint64_t{layout->cdSize} + layout->start > total) return false;
  const uint32_t available = total - layout->cdSize - layout->start;
  layout->division.Init(available, std::min(size0, available), available);
  layout->division.second = std::min(size1, available - layout->division.first);
  return true;
}

DialogEnd RunPartition(ZoneContext& z, PartitionLayout& layout, bool* succeeded) {
  CUSBDisk& d = z.disk;
  if (succeeded) *succeeded = false;
  if (z.ui.ShowMessage(MSG_QUESTION, z.host.Text(zonetext::kEraseAll)) != kIdOk)
    return DialogEnd::Stay;
  if (!d.FindDrive()) {
    z.ui.ShowMessage(MSG_FAILURE, z.host.Text(zonetext::kNoDevice));
    return DialogEnd::Ended;
  }
  CZoneDivision& div = layout.division;
  if (div.first == 0) {
    div.first = div.second;
    div.second = 0;
  }
  z.ui.CloseExplorerWindows();
  Clock().SleepMs(kSettleMs);
  if (!d.LockVolume()) {
    d.CloseDevice();
    z.ui.ShowMessage(MSG_FAILURE, z.host.Text(zonetext::kPartitionInUse));
    return DialogEnd::Stay;
  }
  // The units are formatted only under a table that was written: under the
  // old one the same sectors belong to other zones.
  bool ok = d.WriteLunTable(layout.start, div.first, div.second, layout.cdSize);
  // The new table counts from the next plug; until then the controller still
  // shows the old zones, and on a secure controller a write into what was a
  // private zone is enciphered. Unit 0 takes its new size at once, so the
  // formats below land as plain sectors where the new units will be.
  if (ok) d.SetZoneSizes(div.first, 0, 0);
  ok = ok && d.ComputeGeometry(div.first, kUnit0Label) && d.FormatAt(layout.start);
  if (ok && div.second)
    ok = d.ComputeGeometry(div.second, kUnit1Label) && d.FormatAt(layout.start + div.first);
  d.UnlockVolume();
  d.CloseDevice();
  d.Eject();
  z.ui.ShowMessage(ok ? MSG_SUCCESS : MSG_FAILURE,
                   z.host.Text(ok ? zonetext::kPartitionDone : zonetext::kPartitionFailed));
  if (succeeded) *succeeded = ok;
  return DialogEnd::Ended;
}
