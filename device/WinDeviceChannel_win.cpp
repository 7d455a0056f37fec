// The Windows device channel: volume handles and DeviceIoControl, SetupAPI
// device lists, the configuration manager looked up in setupapi.dll, and the
// ASPI layer of Windows 9x (WNASPI32.DLL).
#include <windows.h>
// clang-format off
#include <winioctl.h>
#include <ntddscsi.h>
#include <setupapi.h>
#include <cfgmgr32.h>
// clang-format on

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "device/WinDeviceChannel_win.h"

namespace {

const GUID kDiskInterfaceClass = {
    0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
const GUID kDiskDriveSetupClass = {
    0x4D36E967, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

HANDLE ToHandle(DeviceHandle h) {
  return reinterpret_cast<HANDLE>(h);
}

// Kernel handles carry 32 significant bits (sign-extended in 64-bit
// processes), which is what lets the ASPI block hold one in four bytes.
EventHandle ToEventId(HANDLE h) {
  return static_cast<EventHandle>(reinterpret_cast<uintptr_t>(h));
}
HANDLE FromEventId(EventHandle e) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(static_cast<int32_t>(e)));
}

// The system's pass-through-direct record with its sense area. In a 32-bit
// process this is exactly the 80-byte request record; in a 64-bit process
// the buffer pointer is wider, so the record is translated field by field.
struct PassThroughWithSense {
  SCSI_PASS_THROUGH_DIRECT sptd;
  ULONG filler;
  UCHAR sense[32];
};

using CmGetParentFn = CONFIGRET(WINAPI*)(PDEVINST, DEVINST, ULONG);
using CmEjectFn = CONFIGRET(WINAPI*)(DEVINST, PPNP_VETO_TYPE, LPWSTR, ULONG, ULONG);
using AspiSupportFn = DWORD(__cdecl*)(void);
using AspiSendFn = DWORD(__cdecl*)(void*);

std::string Narrow(const wchar_t* w) {
  std::string s;
  for (; *w; ++w) s.push_back(*w < 128 ? static_cast<char>(*w) : '?');
  return s;
}

template <typename Fn>
Fn Lookup(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

class CWinDeviceChannel : public IDeviceChannel {
 public:
  ~CWinDeviceChannel() override {
    CloseDeviceKey();
    CloseDeviceList();
    CmRelease();
    AspiRelease();
  }

  bool GetOsVersion(uint32_t recordSize, OsVersion* out) override {
    OSVERSIONINFOEXA info;
    std::memset(&info, 0, sizeof info);
    if (recordSize != sizeof(OSVERSIONINFOEXA) && recordSize != sizeof(OSVERSIONINFOA))
      return false;
    info.dwOSVersionInfoSize = recordSize;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return false;
#pragma GCC diagnostic pop
    out->major = info.dwMajorVersion;
    out->minor = info.dwMinorVersion;
    out->build = info.dwBuildNumber;
    out->platformId = info.dwPlatformId;
    return true;
  }

  uint16_t SystemDefaultLangId() override {
    return GetSystemDefaultLangID();
  }

  uint32_t DriveType(char letter) override {
    char root[] = "X:\\";
    root[0] = letter;
    return GetDriveTypeA(root);
  }

  DeviceHandle OpenVolume(char letter, bool readWrite) override {
    char path[8];
    std::snprintf(path, sizeof path, "\\\\.\\%c:", letter);
    HANDLE h = CreateFileA(path, readWrite ? GENERIC_READ | GENERIC_WRITE : 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return kInvalidDeviceHandle;
    return reinterpret_cast<DeviceHandle>(h);
  }

  void CloseVolume(DeviceHandle handle) override {
    if (handle != kInvalidDeviceHandle) CloseHandle(ToHandle(handle));
  }

  bool ScsiPassThrough(DeviceHandle handle, ScsiRequest& r) override {
    PassThroughWithSense p;
    std::memset(&p, 0, sizeof p);
    p.sptd.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
    p.sptd.PathId = r.bytes[scsi::kPathId];
    p.sptd.TargetId = r.bytes[scsi::kTargetId];
    p.sptd.Lun = r.bytes[scsi::kLun];
    p.sptd.CdbLength = r.CdbLength() > 16 ? 16 : r.CdbLength();
    p.sptd.SenseInfoLength = r.bytes[scsi::kSenseInfoLength] > sizeof p.sense
                                 ? sizeof p.sense
                                 : r.bytes[scsi::kSenseInfoLength];
    p.sptd.DataIn = r.bytes[scsi::kDataIn];
    p.sptd.DataTransferLength = r.DataLength();
    p.sptd.TimeOutValue = r.TimeoutSeconds();
    p.sptd.DataBuffer = r.data;
    p.sptd.SenseInfoOffset = offsetof(PassThroughWithSense, sense);
    std::memcpy(p.sptd.Cdb, r.Cdb(), 16);
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(ToHandle(handle), IOCTL_SCSI_PASS_THROUGH_DIRECT, &p, sizeof p,
                                    &p, sizeof p, &returned, nullptr);
    r.SetScsiStatus(p.sptd.ScsiStatus);
    r.bytes[scsi::kSenseInfoLength] = p.sptd.SenseInfoLength;
    bytes::Put32LE(r.bytes + scsi::kDataTransferLength, p.sptd.DataTransferLength);
    std::memcpy(r.bytes + scsi::kSense, p.sense, scsi::kRequestSize - scsi::kSense);
    return ok != FALSE;
  }

  bool LockVolume(DeviceHandle handle) override {
    return Control(handle, FSCTL_LOCK_VOLUME);
  }
  bool UnlockVolume(DeviceHandle handle) override {
    return Control(handle, FSCTL_UNLOCK_VOLUME);
  }

  bool GetDeviceNumber(DeviceHandle handle, StorageDeviceNumber* out) override {
    return DeviceNumberOf(ToHandle(handle), out);
  }

  uint32_t FindDevInstByNumber(uint32_t number) override {
    HDEVINFO set = SetupDiGetClassDevsA(&kDiskInterfaceClass, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return 0;
    uint32_t found = 0;
    SP_DEVICE_INTERFACE_DATA iface;
    iface.cbSize = sizeof iface;
    for (DWORD i = 0;
         !found && SetupDiEnumDeviceInterfaces(set, nullptr, &kDiskInterfaceClass, i, &iface);
         ++i) {
      DWORD size = 0;
      SetupDiGetDeviceInterfaceDetailA(set, &iface, nullptr, 0, &size, nullptr);
      if (size == 0 || size > 1024) continue;
      alignas(8) unsigned char storage[1024];
      auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage);
      detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
      SP_DEVINFO_DATA info;
      info.cbSize = sizeof info;
      if (!SetupDiGetDeviceInterfaceDetailA(set, &iface, detail, size, nullptr, &info)) continue;
      HANDLE h = CreateFileA(detail->DevicePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) continue;
      StorageDeviceNumber n;
      if (DeviceNumberOf(h, &n) && n.deviceNumber == number) found = info.DevInst;
      CloseHandle(h);
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
  }

  bool CmLoad() override {
    CmRelease();
    setupapi_ = LoadLibraryA("setupapi.dll");
    if (!setupapi_) return false;
    eject_ = Lookup<CmEjectFn>(setupapi_, "CM_Request_Device_EjectW");
    remove_ = Lookup<CmEjectFn>(setupapi_, "CM_Query_And_Remove_SubTreeW");
    parent_ = Lookup<CmGetParentFn>(setupapi_, "CM_Get_Parent");
    if (eject_ && remove_ && parent_) return true;
    CmRelease();
    return false;
  }

  void CmRelease() override {
    if (setupapi_) FreeLibrary(setupapi_);
    setupapi_ = nullptr;
    eject_ = remove_ = nullptr;
    parent_ = nullptr;
  }

  uint32_t CmGetParent(uint32_t devInst, uint32_t* parent) override {
    if (!parent_) return CR_FAILURE;
    DEVINST p = 0;
    const CONFIGRET r = parent_(&p, devInst, 0);
    *parent = p;
    return r;
  }

  uint32_t CmRequestDeviceEject(uint32_t devInst, uint32_t* vetoType,
                                std::string* vetoName) override {
    return CallEject(eject_, devInst, vetoType, vetoName);
  }

  uint32_t CmQueryAndRemoveSubTree(uint32_t devInst, uint32_t* vetoType,
                                   std::string* vetoName) override {
    return CallEject(remove_, devInst, vetoType, vetoName);
  }

  bool OpenDeviceList(DeviceListKind kind) override {
    CloseDeviceList();
    list_ = kind == DeviceListKind::DiskDrives
                ? SetupDiGetClassDevsA(&kDiskDriveSetupClass, nullptr, nullptr, DIGCF_PRESENT)
                : SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    if (list_ == INVALID_HANDLE_VALUE) list_ = nullptr;
    return list_ != nullptr;
  }

  void CloseDeviceList() override {
    if (list_) SetupDiDestroyDeviceInfoList(list_);
    list_ = nullptr;
  }

  bool DeviceAt(uint32_t index) override {
    return Device(index) != nullptr;
  }

  uint32_t GetDeviceProperty(uint32_t index, uint32_t property, uint8_t* buffer, uint32_t size,
                             uint32_t* required) override {
    SP_DEVINFO_DATA* info = Device(index);
    if (!info) return ERROR_NO_MORE_ITEMS;
    DWORD type = 0, needed = 0;
    if (SetupDiGetDeviceRegistryPropertyA(list_, info, property, &type, buffer, size, &needed)) {
      return 0;
    }
    *required = needed;
    return GetLastError();
  }

  bool OpenDeviceKey(uint32_t index) override {
    CloseDeviceKey();
    SP_DEVINFO_DATA* info = Device(index);
    if (!info) return false;
    HKEY key = SetupDiOpenDevRegKey(list_, info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE) return false;
    key_ = key;
    return true;
  }

  bool QueryDeviceKeyValue(const char* name, std::string* value) override {
    if (!key_) return false;
    char data[256] = {};
    DWORD size = sizeof data - 1, type = 0;
    if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS)
      return false;
    value->assign(data, std::strlen(data));
    return true;
  }

  void CloseDeviceKey() override {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
  }

  bool RemoveDevice(uint32_t index) override {
    SP_DEVINFO_DATA* info = Device(index);
    return info && SetupDiCallClassInstaller(DIF_REMOVE, list_, info);
  }

  bool AspiLoad() override {
    AspiRelease();
#ifdef _WIN64
    // The layer exists only for 32-bit processes of Windows 9x; its request
    // block holds 32-bit pointers, so a 64-bit process has no ASPI.
    return false;
#else
    aspi_ = LoadLibraryA("WNASPI32.DLL");
    if (!aspi_) return false;
    support_ = Lookup<AspiSupportFn>(aspi_, "GetASPI32SupportInfo");
    send_ = Lookup<AspiSendFn>(aspi_, "SendASPI32Command");
    if (support_ && send_) return true;
    AspiRelease();
    return false;
#endif
  }

  void AspiRelease() override {
    if (aspi_) FreeLibrary(aspi_);
    aspi_ = nullptr;
    support_ = nullptr;
    send_ = nullptr;
  }

  uint32_t AspiGetSupportInfo() override {
    return support_ ? support_() : 0;
  }

  // In a 32-bit process the blocks' pointer fields are the real pointers, so
  // the blocks go to the layer as they are.
  uint32_t AspiSendCommand(uint8_t* block, uint8_t*, uint8_t*) override {
    return send_ ? send_(block) : 0;
  }

  EventHandle EventCreate() override {
    HANDLE h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return h ? ToEventId(h) : 0;
  }
  void EventReset(EventHandle e) override {
    if (e) ::ResetEvent(FromEventId(e));
  }
  bool EventWait(EventHandle e, uint32_t timeoutMs) override {
    return e && WaitForSingleObject(FromEventId(e), timeoutMs) == WAIT_OBJECT_0;
  }
  void EventClose(EventHandle e) override {
    if (e) CloseHandle(FromEventId(e));
  }

 private:
  static bool Control(DeviceHandle handle, DWORD code) {
    if (handle == kInvalidDeviceHandle) return false;
    DWORD returned = 0;
    return DeviceIoControl(ToHandle(handle), code, nullptr, 0, nullptr, 0, &returned, nullptr) !=
           FALSE;
  }

  static bool DeviceNumberOf(HANDLE h, StorageDeviceNumber* out) {
    STORAGE_DEVICE_NUMBER n;
    std::memset(&n, 0, sizeof n);
    DWORD returned = 0;
    if (!DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &n, sizeof n, &returned,
                         nullptr))
      return false;
    out->deviceType = n.DeviceType;
    out->deviceNumber = n.DeviceNumber;
    out->partitionNumber = n.PartitionNumber;
    return true;
  }

  static uint32_t CallEject(CmEjectFn fn, uint32_t devInst, uint32_t* vetoType,
                            std::string* vetoName) {
    if (!fn) return CR_FAILURE;
    PNP_VETO_TYPE veto = PNP_VetoTypeUnknown;
    WCHAR name[MAX_PATH];
    std::memset(name, 0, sizeof name);
    const CONFIGRET r = fn(devInst, &veto, name, MAX_PATH, 0);
    *vetoType = static_cast<uint32_t>(veto);
    if (vetoName) *vetoName = Narrow(name);
    return r;
  }

  SP_DEVINFO_DATA* Device(uint32_t index) {
    if (!list_) return nullptr;
    info_.cbSize = sizeof info_;
    return SetupDiEnumDeviceInfo(list_, index, &info_) ? &info_ : nullptr;
  }

  HMODULE setupapi_ = nullptr;
  CmEjectFn eject_ = nullptr;
  CmEjectFn remove_ = nullptr;
  CmGetParentFn parent_ = nullptr;
  HDEVINFO list_ = nullptr;
  SP_DEVINFO_DATA info_{};
  HKEY key_ = nullptr;
  HMODULE aspi_ = nullptr;
  AspiSupportFn support_ = nullptr;
  AspiSendFn send_ = nullptr;
};

}  // namespace

std::unique_ptr<IDeviceChannel> OpenWindowsChannel() {
  return std::make_unique<CWinDeviceChannel>();
}
