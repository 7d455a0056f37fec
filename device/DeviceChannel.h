// The device channel: everything the drive object needs from the operating
// system to reach a drive, and nothing more. `CUSBDisk` (SendRequest and all
// above it) is the same code whatever stands behind this interface: the
// Windows channel (DeviceIoControl, SetupAPI, the configuration manager,
// WNASPI32.DLL), the drive emulator, or a test fake.
//
// Conventions: calls mirror the system calls they stand for, one call each;
// bool results are the call's success; numeric error results are Win32 error
// codes (0 = success). A channel is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/ScsiRequest.h"

// Opaque handle of an open volume ("\\.\X:"); kInvalidDeviceHandle when closed.
using DeviceHandle = intptr_t;
inline constexpr DeviceHandle kInvalidDeviceHandle = -1;

// Opaque handle of an event object (manual reset); 0 is no event. It is 32
// bits wide because the ASPI block carries it in a four-byte field.
using EventHandle = uint32_t;

// Drive types of GetDriveTypeA.
inline constexpr uint32_t kDriveRemovable = 2;
inline constexpr uint32_t kDriveFixed = 3;
inline constexpr uint32_t kDriveCdRom = 5;

// Platform ids of the version record.
inline constexpr uint32_t kPlatformWin9x = 1;
inline constexpr uint32_t kPlatformNT = 2;

// Win32 error codes the discovery loops act on.
inline constexpr uint32_t kErrorInvalidData = 13;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
inline constexpr uint32_t kErrorNoMoreItems = 259;

// Registry properties of a device (SetupDiGetDeviceRegistryPropertyA).
inline constexpr uint32_t kPropDeviceDesc = 0;  // SPDRP_DEVICEDESC, a string
inline constexpr uint32_t kPropHardwareId = 1;  // SPDRP_HARDWAREID, a list of strings

// The answer of GetVersionExA.
struct OsVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint32_t platformId = 0;
};

// The 12-byte answer of IOCTL_STORAGE_GET_DEVICE_NUMBER.
struct StorageDeviceNumber {
  uint32_t deviceType = 0;
  uint32_t deviceNumber = 0;
  uint32_t partitionNumber = 0;
};

// Which SetupAPI device list to build.
enum class DeviceListKind : uint8_t {
  DiskDrives,  // present devices of the disk-drive class (GUID 4D36E967-...)
  AllDevices,  // present devices of all classes
};

class IDeviceChannel {
 public:
  virtual ~IDeviceChannel() = default;

  // --- System -----------------------------------------------------------
  // GetVersionExA with a record of `recordSize` bytes (156 extended, 148
  // basic); false when the system refuses that size.
  virtual bool GetOsVersion(uint32_t recordSize, OsVersion* out) = 0;
  // GetSystemDefaultLangID; channels without a system answer US English.
  virtual uint16_t SystemDefaultLangId() { return 0x0409; }
  // GetDriveTypeA of the root "X:\".
  virtual uint32_t DriveType(char letter) = 0;

  // --- Volumes (pass-through mode) --------------------------------------
  // CreateFileA("\\.\X:"), sharing reading and writing, opening an existing
  // device; `readWrite` asks for read and write access, otherwise none.
  virtual DeviceHandle OpenVolume(char letter, bool readWrite) = 0;
  virtual void CloseVolume(DeviceHandle handle) = 0;
  // One DeviceIoControl(IOCTL_SCSI_PASS_THROUGH_DIRECT) with the record as
  // input and output. Fills the data buffer (`request.data`) on a data-in
  // command and may write ScsiStatus and sense bytes into the record.
  virtual bool ScsiPassThrough(DeviceHandle handle, ScsiRequest& request) = 0;
  virtual bool LockVolume(DeviceHandle handle) = 0;    // FSCTL_LOCK_VOLUME
  virtual bool UnlockVolume(DeviceHandle handle) = 0;  // FSCTL_UNLOCK_VOLUME
  virtual bool GetDeviceNumber(DeviceHandle handle, StorageDeviceNumber* out) = 0;

  // --- Eject (Windows 2000 and later) -----------------------------------
  // Device instance of the disk whose storage device number is `number`,
  // found among the present interfaces of the disk interface class
  // (GUID 53F56307-...); 0 when none.
  virtual uint32_t FindDevInstByNumber(uint32_t number) = 0;
  // Loads setupapi.dll and looks up CM_Get_Parent, CM_Request_Device_EjectW
  // and CM_Query_And_Remove_SubTreeW; false (library released) when one is
  // missing. CmRelease releases the library.
  virtual bool CmLoad() = 0;
  virtual void CmRelease() = 0;
  // The configuration-manager calls; results are CONFIGRET values (0 = success),
  // `vetoType` receives the veto type (0 = not vetoed).
  virtual uint32_t CmGetParent(uint32_t devInst, uint32_t* parent) = 0;
  virtual uint32_t CmRequestDeviceEject(uint32_t devInst, uint32_t* vetoType,
                                        std::string* vetoName) = 0;
  virtual uint32_t CmQueryAndRemoveSubTree(uint32_t devInst, uint32_t* vetoType,
                                           std::string* vetoName) = 0;

  // --- Device lists (SetupAPI; Windows 9x discovery and eject) -----------
  // SetupDiGetClassDevs; false when the list cannot be built. One list is
  // open at a time; CloseDeviceList frees it.
  virtual bool OpenDeviceList(DeviceListKind kind) = 0;
  virtual void CloseDeviceList() = 0;
  // SetupDiEnumDeviceInfo: true while `index` names a device of the list.
  virtual bool DeviceAt(uint32_t index) = 0;
  // SetupDiGetDeviceRegistryPropertyA into `buffer` of `size` bytes. Returns
  // 0 or the error: kErrorInsufficientBuffer with `*required` set when the
  // buffer is too small, kErrorInvalidData when the device lacks the property.
  virtual uint32_t GetDeviceProperty(uint32_t index, uint32_t property, uint8_t* buffer,
                                     uint32_t size, uint32_t* required) = 0;
  // SetupDiOpenDevRegKey (global scope, hardware key, query access) and the
  // string values read from it; one key is open at a time.
  virtual bool OpenDeviceKey(uint32_t index) = 0;
  virtual bool QueryDeviceKeyValue(const char* name, std::string* value) = 0;
  virtual void CloseDeviceKey() = 0;
  // SetupDiCallClassInstaller(DIF_REMOVE) for the device.
  virtual bool RemoveDevice(uint32_t index) = 0;

  // --- ASPI layer (WNASPI32.DLL, Windows 9x) ------------------------------
  // Loads the layer and looks up both entry points; false (library released)
  // when it is missing or incomplete. AspiRelease releases it.
  virtual bool AspiLoad() = 0;
  virtual void AspiRelease() = 0;
  virtual uint32_t AspiGetSupportInfo() = 0;  // GetASPI32SupportInfo
  // SendASPI32Command with `block` (execute or abort block, laid out as in
  // device/AspiBlocks.h). `buffer` is the data buffer an execute block names;
  // `toAbort` the block an abort block names. The layer writes SRB_Status
  // (and the data) when the request finishes, which may be inside this call,
  // later, or never; when the execute block asks for event notification it
  // signals the event at its PostProc field then.
  virtual uint32_t AspiSendCommand(uint8_t* block, uint8_t* buffer, uint8_t* toAbort) = 0;

  // --- Events (for the ASPI completion) -----------------------------------
  virtual EventHandle EventCreate() = 0;  // manual reset, not signalled; 0 on failure
  virtual void EventReset(EventHandle event) = 0;
  virtual bool EventWait(EventHandle event, uint32_t timeoutMs) = 0;  // true when signalled
  virtual void EventClose(EventHandle event) = 0;
};

// The process-wide channel: the one installed, else the one the executable's
// composition root (device/CompositionRoot.h) makes on first use.
IDeviceChannel& DeviceChannel();
// Installs `channel` (not owned) as the process channel; nullptr goes back to
// the composition root's channel.
void SetDeviceChannel(IDeviceChannel* channel);

// A channel on which every call fails and nothing is found.
std::unique_ptr<IDeviceChannel> OpenNullChannel();

// Installs a channel for the lifetime of a scope (tests).
class CScopedDeviceChannel {
 public:
  explicit CScopedDeviceChannel(IDeviceChannel& channel) { SetDeviceChannel(&channel); }
  ~CScopedDeviceChannel() { SetDeviceChannel(nullptr); }
  CScopedDeviceChannel(const CScopedDeviceChannel&) = delete;
  CScopedDeviceChannel& operator=(const CScopedDeviceChannel&) = delete;
};
