#include "emulator/EmulatorChannel.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "base/Bytes.h"
#include "base/Clock.h"
#include "device/AspiBlocks.h"
#include "emulator/EmuDrive.h"

namespace {

using emu::CEmuDrive;
using emu::FaultKind;
using emu::ScsiAnswer;

constexpr uint32_t kDevInstBase = 0x1000;  // device instances of the drive's units
constexpr uint32_t kDevInstUsb = 0x2000;   // the USB device above them
constexpr uint32_t kCrSuccess = 0, kCrInvalidDevNode = 5, kCrNoSuchDevNode = 0x0D;
constexpr uint32_t kFileDeviceDisk = 7;
constexpr uint8_t kAspiAborted = 0x02, kAspiError = 0x04, kAspiNoDevice = 0x82;
constexpr uint8_t kHaDataUnderrun = 0x12;

// The language identifier of a POSIX locale name ("de_DE.UTF-8"), for the
// languages the program has texts for; anything else is US English.
uint16_t LangIdOfLocale(const std::string& locale) {
  const std::string lang = locale.substr(0, locale.find_first_of("_.@"));
  const std::string region =
      locale.find('_') == std::string::npos ? "" : locale.substr(locale.find('_') + 1, 2);
  if (lang == "zh") return region == "TW" || region == "HK" ? 0x0404 : 0x0804;
  if (lang == "pt") return region == "PT" ? 0x0816 : 0x0416;
  static const struct {
    const char* lang;
    uint16_t id;
  } kIds[] = {{"de", 0x0407}, {"es", 0x0C0A}, {"fr", 0x040C}, {"it", 0x0410},
              {"ja", 0x0411}, {"ko", 0x0412}, {"ru", 0x0419}};
  for (const auto& k : kIds)
    if (lang == k.lang) return k.id;
  return 0x0409;
}

// The host's own system language: a Windows process asks the system (under
// Wine that follows the Unix locale); natively the locale variables decide,
// in the order the C library reads them.
uint16_t HostLangId(IDeviceChannel* system) {
  if (system) return system->SystemDefaultLangId();
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(name); v && *v) return LangIdOfLocale(v);
  return 0x0409;
}

class CEmulatorChannel : public IDeviceChannel {
 public:
  CEmulatorChannel(const std::string& dir, std::unique_ptr<IDeviceChannel> system)
      : drive_(dir), system_(std::move(system)) {
    token_ = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
             reinterpret_cast<uintptr_t>(this);
    token_ = (token_ & 0xFFFFFFFFFFFull) << 16;
  }
  ~CEmulatorChannel() override {
    for (const auto& [handle, unit] : volumes_) drive_.ReleaseVolume(unit, Owner(handle));
  }

  bool Valid() { return drive_.HoldsDrive(); }

  // --- System ---------------------------------------------------------------
  bool GetOsVersion(uint32_t recordSize, OsVersion* out) override {
    emu::EmuState s;
    std::string error;
    if (!drive_.Snapshot(&s, &error)) return false;
    // The extended record exists from Windows 2000 (and NT 4 SP6) on.
    if (recordSize == 156 && s.osMajor < 5) return false;
    if (recordSize != 156 && recordSize != 148) return false;
    *out = OsVersion{s.osMajor, s.osMinor, s.osBuild, s.osPlatform};
    return true;
  }
  // The language set in the drive folder, else the host's own.
  uint16_t SystemDefaultLangId() override {
    emu::EmuState s;
    std::string error;
    if (drive_.Snapshot(&s, &error) && s.language) return s.language;
    return HostLangId(system_.get());
  }
  uint32_t DriveType(char letter) override { return drive_.DriveType(letter); }

  // --- Volumes ----------------------------------------------------------------
  DeviceHandle OpenVolume(char letter, bool) override {
    int unit = drive_.UnitOfLetter(letter);
    if (unit < 0 || !drive_.OpenVolume(unit)) return kInvalidDeviceHandle;
    DeviceHandle h = nextHandle_++;
    volumes_[h] = unit;
    return h;
  }
  void CloseVolume(DeviceHandle handle) override {
    auto it = volumes_.find(handle);
    if (it == volumes_.end()) return;
    drive_.ReleaseVolume(it->second, Owner(handle));
    volumes_.erase(it);
  }
  bool ScsiPassThrough(DeviceHandle handle, ScsiRequest& r) override {
    auto it = volumes_.find(handle);
    if (it == volumes_.end()) return false;
    // The checks the port driver makes before the request goes anywhere.
    const uint8_t* b = r.bytes;
    uint32_t senseOffset = bytes::Get32LE(b + scsi::kSenseInfoOffset);
    uint8_t senseLength = b[scsi::kSenseInfoLength];
    if (bytes::Get16LE(b + scsi::kLength) != scsi::kPassThroughSize || !r.CdbLength() ||
        r.CdbLength() > scsi::kCdbMax || senseOffset + senseLength > scsi::kRequestSize ||
        (r.DataLength() && !r.data))
      return false;
    ScsiAnswer a = drive_.Execute(it->second, r.Lun(), r.Cdb(), r.DataIn(), r.data, r.DataLength());
    if (!a.carriedOut) return false;
    r.SetScsiStatus(a.status);
    if (a.status) {
      auto sense = a.SenseBytes();
      std::memcpy(r.bytes + senseOffset, sense.data(), std::min<size_t>(senseLength, sense.size()));
    }
    bytes::Put32LE(r.bytes + scsi::kDataTransferLength, a.dataLength);
    return true;
  }
  bool LockVolume(DeviceHandle handle) override {
    auto it = volumes_.find(handle);
    return it != volumes_.end() && drive_.LockVolume(it->second, Owner(handle));
  }
  bool UnlockVolume(DeviceHandle handle) override {
    auto it = volumes_.find(handle);
    return it != volumes_.end() && drive_.UnlockVolume(it->second, Owner(handle));
  }
  bool GetDeviceNumber(DeviceHandle handle, StorageDeviceNumber* out) override {
    auto it = volumes_.find(handle);
    if (it == volumes_.end()) return false;
    uint32_t number = drive_.DeviceNumberOf(it->second);
    if (number == ~0u) return false;
    *out = StorageDeviceNumber{kFileDeviceDisk, number, 1};
    return true;
  }

  // --- Eject ------------------------------------------------------------------
  uint32_t FindDevInstByNumber(uint32_t number) override {
    for (int unit : {0, 1, emu::kCdUnit})
      if (drive_.DeviceNumberOf(unit) == number) return kDevInstBase + uint32_t(unit);
    return 0;
  }
  bool CmLoad() override { return true; }
  void CmRelease() override {}
  uint32_t CmGetParent(uint32_t devInst, uint32_t* parent) override {
    if (devInst < kDevInstBase || devInst > kDevInstBase + emu::kCdUnit) return kCrInvalidDevNode;
    *parent = kDevInstUsb;
    return kCrSuccess;
  }
  uint32_t CmRequestDeviceEject(uint32_t devInst, uint32_t* vetoType,
                                std::string* vetoName) override {
    return Eject(devInst, vetoType, vetoName);
  }
  uint32_t CmQueryAndRemoveSubTree(uint32_t devInst, uint32_t* vetoType,
                                   std::string* vetoName) override {
    return Eject(devInst, vetoType, vetoName);
  }

  // --- Device lists -------------------------------------------------------------
  bool OpenDeviceList(DeviceListKind kind) override {
    records_ = drive_.DeviceRecords(kind == DeviceListKind::AllDevices);
    listOpen_ = true;
    return true;
  }
  void CloseDeviceList() override {
    records_.clear();
    listOpen_ = false;
  }
  bool DeviceAt(uint32_t index) override { return listOpen_ && index < records_.size(); }
  uint32_t GetDeviceProperty(uint32_t index, uint32_t property, uint8_t* buffer, uint32_t size,
                             uint32_t* required) override {
    if (!DeviceAt(index)) return kErrorNoMoreItems;
    const emu::DeviceRecord& r = records_[index];
    std::string value;
    if (property == kPropDeviceDesc && !r.deviceDesc.empty()) {
      value = r.deviceDesc + '\0';
    } else if (property == kPropHardwareId && !r.hardwareIds.empty()) {
      for (const auto& id : r.hardwareIds) value += id + '\0';
      value += '\0';
    } else {
      return kErrorInvalidData;
    }
    if (required) *required = static_cast<uint32_t>(value.size());
    if (!buffer || size < value.size()) return kErrorInsufficientBuffer;
    std::memcpy(buffer, value.data(), value.size());
    return 0;
  }
  bool OpenDeviceKey(uint32_t index) override {
    keyOpen_ = DeviceAt(index) && !records_[index].keyValues.empty();
    key_ = keyOpen_ ? index : 0;
    return keyOpen_;
  }
  bool QueryDeviceKeyValue(const char* name, std::string* value) override {
    if (!keyOpen_) return false;
    const auto& values = records_[key_].keyValues;
    auto it = values.find(name);
    if (it == values.end()) return false;
    *value = it->second;
    return true;
  }
  void CloseDeviceKey() override { keyOpen_ = false; }
  bool RemoveDevice(uint32_t index) override {
    return DeviceAt(index) && drive_.RemoveDevice(records_[index]);
  }

  // --- ASPI -----------------------------------------------------------------------
  bool AspiLoad() override { return drive_.HoldsDrive(); }
  void AspiRelease() override {}
  uint32_t AspiGetSupportInfo() override { return drive_.AspiSupportInfo(); }
  uint32_t AspiSendCommand(uint8_t* block, uint8_t* buffer, uint8_t* toAbort) override {
    if (block[aspi::kCmd] == aspi::kCmdAbort) {
      if (pending_.block && pending_.block == toAbort) {
        pending_.block[aspi::kStatus] = kAspiAborted;
        pending_ = {};
      }
      block[aspi::kStatus] = aspi::kStatusComplete;
      return aspi::kStatusComplete;
    }
    if (block[aspi::kCmd] != aspi::kCmdExecScsi) return block[aspi::kStatus] = kAspiError;
    block[aspi::kStatus] = aspi::kStatusPending;
    const uint8_t* cdb = block + aspi::kCdbBytes;
    if (drive_.AspiFault(FaultKind::AspiHang, cdb)) {
      pending_ = {block, buffer, 0, false};
      return aspi::kStatusPending;
    }
    if (drive_.AspiFault(FaultKind::AspiLate, cdb)) {
      pending_ = {block, buffer, bytes::Get32LE(block + aspi::kPostProc), true};
      return aspi::kStatusPending;
    }
    Complete(block, buffer);
    return block[aspi::kStatus];
  }

  // --- Events ---------------------------------------------------------------------
  EventHandle EventCreate() override {
    EventHandle e = nextEvent_++;
    events_[e] = false;
    return e;
  }
  void EventReset(EventHandle e) override {
    auto it = events_.find(e);
    if (it != events_.end()) it->second = false;
  }
  bool EventWait(EventHandle e, uint32_t timeoutMs) override {
    auto it = events_.find(e);
    if (it == events_.end()) return false;
    if (!it->second && pending_.late && pending_.event == e) {
      uint8_t* block = pending_.block;
      uint8_t* buffer = pending_.buffer;
      pending_ = {};
      Complete(block, buffer);
    }
    if (it->second) return true;
    if (timeoutMs != 0xFFFFFFFFu) Clock().SleepMs(timeoutMs);
    return false;
  }
  void EventClose(EventHandle e) override { events_.erase(e); }

 private:
  struct Pending {
    uint8_t* block = nullptr;
    uint8_t* buffer = nullptr;
    EventHandle event = 0;
    bool late = false;
  };

  uint64_t Owner(DeviceHandle h) const { return token_ | (static_cast<uint64_t>(h) & 0xFFFF); }

  uint32_t Eject(uint32_t devInst, uint32_t* vetoType, std::string* vetoName) {
    if (devInst != kDevInstUsb && (devInst < kDevInstBase || devInst > kDevInstBase + 2))
      return kCrInvalidDevNode;
    if (drive_.DeviceNumberOf(0) == ~0u) return kCrNoSuchDevNode;  // already gone
    uint32_t veto = drive_.RequestEject();
    if (vetoType) *vetoType = veto;
    if (vetoName) *vetoName = veto ? "USBSTOR\\DiskTESSEL__Flash_Disk______1.00" : "";
    return kCrSuccess;
  }

  // Runs an execute block against the drive and finishes it: status, target
  // status, the completion event.
  void Complete(uint8_t* block, uint8_t* buffer) {
    const uint8_t flags = block[aspi::kFlags];
    const uint32_t length = bytes::Get32LE(block + aspi::kBufLen);
    int unit = drive_.UnitAtAspi(block[aspi::kHaId], block[aspi::kTarget], block[aspi::kLun]);
    if (unit < 0) {
      block[aspi::kStatus] = kAspiNoDevice;
    } else if (length && !buffer) {
      block[aspi::kStatus] = kAspiError;
    } else {
      uint8_t cdb[16] = {};
      std::memcpy(cdb, block + aspi::kCdbBytes, std::min<size_t>(block[aspi::kCdbLen], 16));
      ScsiAnswer a = drive_.Execute(unit, block[aspi::kLun], cdb, (flags & aspi::kFlagDirIn) != 0,
                                    buffer, length);
      block[aspi::kTargStat] = a.status;
      // A data phase that ended early is the adapter's data over/underrun.
      const bool whole = a.dataLength == length;
      if (a.carriedOut && !whole) block[aspi::kHaStat] = kHaDataUnderrun;
      block[aspi::kStatus] =
          a.carriedOut && !a.status && whole ? aspi::kStatusComplete : kAspiError;
    }
    if (flags & aspi::kFlagEventNotify) {
      auto it = events_.find(bytes::Get32LE(block + aspi::kPostProc));
      if (it != events_.end()) it->second = true;
    }
  }

  CEmuDrive drive_;
  std::unique_ptr<IDeviceChannel> system_;  // the PC's own channel, asked for its language
  uint64_t token_ = 0;
  DeviceHandle nextHandle_ = 0x100;
  std::map<DeviceHandle, int> volumes_;
  std::vector<emu::DeviceRecord> records_;
  bool listOpen_ = false, keyOpen_ = false;
  uint32_t key_ = 0;
  Pending pending_;
  EventHandle nextEvent_ = 0x40;
  std::map<EventHandle, bool> events_;
};

}  // namespace

std::string EmulatorFolderPath(const std::string& dir) {
#ifdef _WIN32
  if (!dir.empty() && dir[0] == '/') return "Z:" + dir;
#endif
  return dir;
}

std::unique_ptr<IDeviceChannel> OpenEmulatorChannel(const std::string& dir,
                                                    std::unique_ptr<IDeviceChannel> system) {
  auto channel = std::make_unique<CEmulatorChannel>(EmulatorFolderPath(dir), std::move(system));
  if (!channel->Valid()) return nullptr;
  return channel;
}

std::unique_ptr<IDeviceChannel> SelectDeviceChannel(
    std::unique_ptr<IDeviceChannel> (*systemChannel)()) {
  const char* dir = std::getenv("TESSEL_EMULATOR");
  if (!dir || !*dir) return systemChannel();
#ifdef _WIN32
  // The emulated drive stands in a real PC: its system answers the language.
  if (auto emulated = OpenEmulatorChannel(dir, systemChannel())) return emulated;
#else
  if (auto emulated = OpenEmulatorChannel(dir)) return emulated;
#endif
  return OpenNullChannel();  // a folder that holds no emulated drive
}
