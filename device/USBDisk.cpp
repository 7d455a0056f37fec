// CUSBDisk: construction, access mode, drive discovery and the identity check.
#include "device/USBDisk.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/Bytes.h"
#include "base/Language.h"
#include "device/CompositionRoot.h"

CUSBDisk theDisk;

namespace {

constexpr int kPropertyAsks = 4;

class CNoLockSerialStore : public ILockSerialStore {
 public:
  bool Open() override { return false; }
  LockSerialRead Read(uint8_t*, uint32_t) override { return LockSerialRead::Absent; }
  void Delete() override {}
  void Close() override {}
};

std::atomic<ILockSerialStore*> g_lockStore{nullptr};

// The settings key is released on every path out of the identity check.
class CLockKey {
 public:
  explicit CLockKey(ILockSerialStore& s) : store_(s), open_(s.Open()) {}
  ~CLockKey() {
    if (open_) store_.Close();
  }
  CLockKey(const CLockKey&) = delete;
  CLockKey& operator=(const CLockKey&) = delete;
  bool open() const { return open_; }

 private:
  ILockSerialStore& store_;
  bool open_;
};

}  // namespace

ILockSerialStore& LockSerialStore() {
  if (ILockSerialStore* s = g_lockStore.load()) return *s;
  return RootLockSerialStore();
}

ILockSerialStore& NoLockSerialStore() {
  static CNoLockSerialStore none;
  return none;
}

void SetLockSerialStore(ILockSerialStore* store) {
  g_lockStore.store(store);
}

CUSBDisk::CUSBDisk() {
  deviceHandle = kInvalidDeviceHandle;
  driveLetter = secondDriveLetter = 0;
  vidCheck = 1;
  currentLun = 0;
  mirroredConfig = 0;
  configSlot = 0;
  lockActive = 0;
  std::memset(config, 0, sizeof config);
  std::memset(serial, 0, sizeof serial);
  accessMode = DetectAccessMode();
  if (accessMode == AccessAspi) LoadAspi();
  systemLanguageOffset =
      DefaultLanguageOffset(DeviceChannel().SystemDefaultLangId(), accessMode == AccessPassThrough);
  SelectedLanguage = systemLanguageOffset;  // until start-up reads the stored choice
}

CUSBDisk::~CUSBDisk() {
  CloseDevice();
  if (accessMode == AccessAspi && aspiLibrary) DeviceChannel().AspiRelease();
}

DiskAccessMode CUSBDisk::DetectAccessMode() {
  IDeviceChannel& ch = DeviceChannel();
  OsVersion v;
  if (!ch.GetOsVersion(156, &v) && !ch.GetOsVersion(148, &v)) return AccessNone;
  isVista = v.major == 6 && v.minor == 0;
  isWin2000 = v.major == 5 && v.minor == 0;
  isWinME = v.major == 4 && v.minor == 90;
  if (v.platformId == kPlatformNT) return v.major >= 5 ? AccessPassThrough : AccessNone;
  if (v.platformId == kPlatformWin9x)
    return v.major == 4 && (v.minor == 0 || v.minor == 10 || v.minor == 90) ? AccessAspi
                                                                            : AccessNone;
  return AccessNone;
}

void CUSBDisk::CloseDevice() {
  if (accessMode != AccessPassThrough) return;
  if (deviceHandle != kInvalidDeviceHandle) DeviceChannel().CloseVolume(deviceHandle);
  deviceHandle = kInvalidDeviceHandle;
}

bool CUSBDisk::CheckDrive(bool wasPresent) {
  const bool found = FindDrive();
  CloseDevice();
  if (wasPresent) {
    if (found) return false;
    driveLetter = 0;
    return true;
  }
  return found;
}

bool CUSBDisk::FindDrive() {
  switch (accessMode) {
    case AccessPassThrough:
      return FindDrivePassThrough();
    case AccessAspi:
      return FindDriveAspi();
    case AccessNone:
      break;
  }
  driveLetter = 0;
  return false;
}

// Sends the identify command and classifies the family; sets the selector.
bool CUSBDisk::ClassifyController() {
  controllerId = ReadControllerId();
  switch (Family()) {
    case FAMILY_A:
      configSelector = CONFIG_SELECTOR_FAMILY_A;
      return true;
    case FAMILY_B:
    case FAMILY_C:
    case FAMILY_D:
      configSelector = CONFIG_SELECTOR_OTHERS;
      return true;
    default:
      return false;
  }
}

namespace {

// Which unit the first letter of a two-unit drive shows.
enum class FirstUnit : uint8_t { Zero, One, Unknown };

}  // namespace

bool CUSBDisk::FindDrivePassThrough() {
  IDeviceChannel& ch = DeviceChannel();
  CloseDevice();
  controllerId = 0;
  bool firstUnitSeen = false;
  FirstUnit first = FirstUnit::Zero;
  StorageDeviceNumber firstNumber;
  bool firstNumbered = false;
  for (char letter = 'D'; letter <= 'Z'; ++letter) {
    if (ch.DriveType(letter) == kDriveCdRom) continue;
    deviceHandle = ch.OpenVolume(letter, true);
    if (deviceHandle == kInvalidDeviceHandle) continue;
    driveLetter = letter;
    if (!ClassifyController() || !ReadIdentity()) {
      CloseDevice();
      continue;
    }
    if (lunCount != 2) return true;
    if (!firstUnitSeen) {
      secondDriveLetter = letter;
      firstUnitSeen = true;
      const uint32_t sectors = ReadCapacity();
      if (Family() == FAMILY_A || Family() == FAMILY_B) {
        const config::ConfigSector c(config, Layout());
        auto shows = [&](size_t unit) {
          return sectors == c.PublicSize(unit) || sectors == c.PrivateSize(unit);
        };
        // A capacity that both units have cannot tell them apart: the system's
        // device numbers decide then (the units of one device are numbered in
        // their order), rather than the letter order, which the user may set.
        if (!shows(0))
          first = FirstUnit::One;
        else if (shows(1))
          first = FirstUnit::Unknown;
        if (first == FirstUnit::Unknown)
          firstNumbered = ch.GetDeviceNumber(deviceHandle, &firstNumber);
      }
      CloseDevice();
      continue;
    }
    uint8_t unitHere = first == FirstUnit::One ? 0 : 1;
    if (first == FirstUnit::Unknown) {
      StorageDeviceNumber number;
      // Without both numbers a format could reach the other unit: not found.
      if (!firstNumbered || !ch.GetDeviceNumber(deviceHandle, &number) ||
          number.deviceNumber == firstNumber.deviceNumber)
        break;
      unitHere = number.deviceNumber < firstNumber.deviceNumber ? 0 : 1;
    }
    if (currentLun == unitHere) return true;
    std::swap(driveLetter, secondDriveLetter);
    CloseDevice();
    deviceHandle = ch.OpenVolume(driveLetter, true);
    if (deviceHandle != kInvalidDeviceHandle) return true;
    break;  // the wanted unit cannot be opened: not found
  }
  CloseDevice();
  driveLetter = 0;
  return false;
}

bool CUSBDisk::FindDriveAspi() {
  IDeviceChannel& ch = DeviceChannel();
  aspiSupportInfo = ch.AspiGetSupportInfo();
  if (aspi::SupportStatus(aspiSupportInfo) != aspi::kStatusComplete) return false;
  driveLetter = 0;
  if (!ch.OpenDeviceList(DeviceListKind::DiskDrives)) return false;
  std::vector<uint8_t> property;
  bool remembered = false;
  uint8_t rememberedAdapter = 0, rememberedLun = 0;
  const uint8_t adapters = aspi::AdapterCount(aspiSupportInfo);
  for (uint32_t index = 0; ch.DeviceAt(index); ++index) {
    uint32_t err = 0;
    // A property that grows on every ask (or a list that keeps asking for
    // more) is asked a few times, then taken as the error that ends the search.
    for (int ask = 1;; ++ask) {
      uint32_t required = 0;
      err = ch.GetDeviceProperty(index, kPropDeviceDesc, property.data(),
                                 static_cast<uint32_t>(property.size()), &required);
      if (err != kErrorInsufficientBuffer || ask == kPropertyAsks) break;
      property.assign(required, 0);
    }
    if (err == kErrorInvalidData) continue;
    if (err != 0) {
      ch.CloseDeviceList();
      driveLetter = 0;  // an earlier record may have set it
      return false;
    }
    if (!ch.OpenDeviceKey(index)) continue;
    std::string value;
    if (!ch.QueryDeviceKeyValue("Manufacturer", &value)) {
      ch.CloseDeviceKey();
      continue;
    }
    if (ch.QueryDeviceKeyValue("CurrentDriveLetterAssignment", &value) && !value.empty())
      driveLetter = value[0];
    if (ch.QueryDeviceKeyValue("SCSITargetID", &value) && !value.empty())
      aspiTarget = static_cast<uint8_t>(value[0] - '0');
    if (ch.QueryDeviceKeyValue("SCSILUN", &value) && !value.empty())
      aspiLun = static_cast<uint8_t>(value[0] - '0');
    bool nextDevice = false;
    for (uint8_t adapter = 0; adapter < adapters && !nextDevice; ++adapter) {
      aspiHostAdapter = adapter;
      if (!ClassifyController() || !ReadIdentity()) continue;
      if (lunCount != 2) {
        ch.CloseDeviceKey();
        ch.CloseDeviceList();
        return true;
      }
      if (!remembered) {
        secondDriveLetter = driveLetter;
        remembered = true;
        rememberedAdapter = adapter;
        rememberedLun = aspiLun;
        nextDevice = true;
        continue;
      }
      if (adapter == rememberedAdapter && aspiLun == rememberedLun) continue;
      // The unit seen first is unit 0.
      if (currentLun == 0) {
        std::swap(driveLetter, secondDriveLetter);
        aspiHostAdapter = rememberedAdapter;
        aspiLun = rememberedLun;
      }
      ch.CloseDeviceKey();
      ch.CloseDeviceList();
      return true;
    }
    ch.CloseDeviceKey();
  }
  ch.CloseDeviceList();
  driveLetter = 0;
  return false;
}

bool CUSBDisk::ReadIdentity() {
  uint8_t sector[512] = {};
  if (!ReadConfig(sector, configSelector)) return false;
  if (!config::SignatureOk(sector)) return false;
  const config::ConfigSector c(sector, Layout());
  const uint8_t* serialIn = c.Serial();
  if (lockActive) {
    CLockKey key(LockSerialStore());
    if (key.open()) {
      uint8_t lockSN[64] = {};
      switch (LockSerialStore().Read(lockSN, config::kSerialLength)) {
        case LockSerialRead::Absent:
          break;
        case LockSerialRead::Unreadable:
          return false;  // fails closed: a lock whose serial is unknown ends by password only
        case LockSerialRead::Present:
          // While a PC lock waits for its drive, no other drive is accepted.
          if (std::memcmp(lockSN, serialIn, config::kSerialLength) != 0) return false;
          LockSerialStore().Delete();
          break;
      }
    }
  }
  std::memcpy(serial, serialIn, config::kSerialLength);
  serial[config::kSerialLength] = 0;
  lunCount = 1;
  if (config::HasRecords(c.layout())) {
    const uint8_t n = c.RecordCount();
    // A record count of 0 is taken as the one unit every drive has.
    if (n != 0) {
      const size_t flagsAt = config::LunRecordAt(c.layout(), n - 1u);
      const bool cdUnit =
          flagsAt < sizeof sector &&
          (sector[flagsAt] & config::LunRecord::kCdUnit) == config::LunRecord::kCdUnit;
      lunCount = cdUnit ? static_cast<uint8_t>(n - 1) : n;
    }
  }
  std::memcpy(config, sector, sizeof config);
  if (vidCheck && bytes::Get16LE(sector + config::kVendorId) != expectedVid) return false;
  usbVid = bytes::Get16LE(sector + config::kVendorId);
  usbPid = bytes::Get16LE(sector + config::kProductId);
  return true;
}
