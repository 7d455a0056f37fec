// CUSBDisk: volume lock and unlock, and the safe removal of the drive.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "device/USBDisk.h"

namespace {

constexpr int kLockAttempts = 5;
constexpr uint32_t kLockRetryWaitMs = 300;
constexpr int kEjectAttempts = 3;
constexpr uint32_t kEjectRetryWaitMs = 500;
constexpr uint32_t kEjectLoopWaitMs = 1000;
constexpr int kPropertyAsks = 4;  // a property still too big after that ends the eject
constexpr int kEjectLoopRounds = 5;  // a veto that lasts gets about 12 s

}  // namespace

bool CUSBDisk::LockVolume() {
  if (accessMode == AccessAspi) return true;
  if (deviceHandle == kInvalidDeviceHandle) return false;
  IDeviceChannel& ch = DeviceChannel();
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    if (ch.LockVolume(deviceHandle)) return true;
    Clock().SleepMs(kLockRetryWaitMs);
  }
  return false;
}

bool CUSBDisk::UnlockVolume() {
  if (accessMode == AccessAspi) return true;
  if (deviceHandle == kInvalidDeviceHandle) return false;
  return DeviceChannel().UnlockVolume(deviceHandle);
}

bool CUSBDisk::Eject() {
  if (accessMode == AccessAspi) return EjectAspi();
  if (accessMode == AccessPassThrough) return EjectPassThrough();
  return false;
}

bool CUSBDisk::EjectPassThrough() {
  IDeviceChannel& ch = DeviceChannel();
  const DeviceHandle h = ch.OpenVolume(driveLetter, false);
  if (h == kInvalidDeviceHandle) return false;
  StorageDeviceNumber number;
  const bool haveNumber = ch.GetDeviceNumber(h, &number);
  ch.CloseVolume(h);
  if (!haveNumber) return false;
  const uint32_t devInst = ch.FindDevInstByNumber(number.deviceNumber);
  if (!devInst) return false;
  if (!ch.CmLoad()) return true;
  uint32_t parent = 0;
  ch.CmGetParent(devInst, &parent);
  for (int attempt = 0; attempt < kEjectAttempts; ++attempt) {
    uint32_t veto = 0;
    std::string vetoName;
    if (ch.CmRequestDeviceEject(parent, &veto, &vetoName) == 0 && veto == 0) break;
    veto = 0;
    vetoName.clear();
    if (ch.CmQueryAndRemoveSubTree(parent, &veto, &vetoName) == 0 && veto == 0) break;
    Clock().SleepMs(kEjectRetryWaitMs);
  }
  ch.CmRelease();
  // Vetoed attempts are not reported: the caller's message asks the user to
  // remove the drive in any case.
  return true;
}

bool CUSBDisk::EjectAspi() {
  if (!FindDrive()) return false;
  IDeviceChannel& ch = DeviceChannel();
  if (!ch.OpenDeviceList(DeviceListKind::AllDevices)) return false;
  char pattern[32];
  std::snprintf(pattern, sizeof pattern, "USB\\VID_%.4X&PID_%.4X", unsigned{usbVid},
                unsigned{usbPid});
  const size_t patternLength = std::strlen(pattern);
  bool result = false;
  for (uint32_t index = 0; ch.DeviceAt(index); ++index) {
    std::vector<uint8_t> ids(512, 0);
    uint32_t err = 0;
    for (int ask = 1;; ++ask) {
      uint32_t required = 0;
      err = ch.GetDeviceProperty(index, kPropHardwareId, ids.data(),
                                 static_cast<uint32_t>(ids.size()), &required);
      if (err != kErrorInsufficientBuffer || ask == kPropertyAsks) break;
      ids.assign(required > ids.size() ? required : ids.size() * 2, 0);
    }
    if (err == kErrorInvalidData) continue;
    if (err != 0) {
      ch.CloseDeviceList();
      return false;
    }
    ids.push_back(0);  // the list ends in a NUL string even if the answer was cut
    ids.push_back(0);
    for (const char* id = reinterpret_cast<const char*>(ids.data()); *id;
         id += std::strlen(id) + 1) {
      if (std::strncmp(id, pattern, patternLength) == 0) {
        result = ch.RemoveDevice(index);
        break;
      }
    }
  }
  ch.CloseDeviceList();
  return result;
}

// The system may veto the eject for as long as a program holds the drive, so
// the rounds are bounded: the caller learns that the drive is still there
// instead of waiting for ever.
bool CUSBDisk::EjectUntilGone() {
  for (int round = 0; round < kEjectLoopRounds; ++round) {
    if (!FindDrive()) return true;
    CloseDevice();
    Eject();
    Clock().SleepMs(kEjectLoopWaitMs);
  }
  const bool gone = !FindDrive();
  CloseDevice();
  return gone;
}
