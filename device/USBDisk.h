// The drive object: discovery and identity, the SCSI transport, the vendor
// command set with the configuration sector, volume lock and eject. There is
// one instance, `theDisk`; every part of the program talks to the drive
// through it. It reaches the system only through the device channel
// (device/DeviceChannel.h), so the same code runs on Windows, on the drive
// emulator and on test fakes.
//
// Results: bool (or the value stated); nothing throws, no operation shows a
// message. Callers bracket every piece of work with FindDrive() and
// CloseDevice(). Not thread-safe: one thread uses the object at a time.
#pragma once

#include <cstdint>

#include "base/SettingsBlock.h"
#include "device/AspiBlocks.h"
#include "device/CommandBlocks.h"
#include "device/ConfigSector.h"
#include "device/ControllerIds.h"
#include "device/DeviceChannel.h"
#include "device/ScsiRequest.h"
#include "zone/FormatState.h"

enum DiskAccessMode : uint8_t {
  AccessNone = 0,         // unsupported system: nothing is ever found
  AccessAspi = 1,         // Windows 95, 98, ME: the ASPI layer
  AccessPassThrough = 2,  // Windows 2000 and later: pass-through on the volume handle
};

class CUSBDisk : public CSettingsBlock, public CAppState, public CFormatState {
 public:
  CUSBDisk();
  virtual ~CUSBDisk();
  CUSBDisk(const CUSBDisk&) = delete;
  CUSBDisk& operator=(const CUSBDisk&) = delete;

  // --- Discovery and identity ---------------------------------------------
  DiskAccessMode DetectAccessMode();
  bool FindDrive();
  void CloseDevice();
  // True when the drive's presence differs from `wasPresent`; the handle is
  // closed afterwards.
  bool CheckDrive(bool wasPresent);
  bool ReadIdentity();

  // --- Transport ----------------------------------------------------------
  bool SendRequest(ScsiRequest& request);
  bool AspiExecute(ScsiRequest& request);
  bool AspiWait(int32_t timeoutMs);  // -1 waits forever

  // --- Vendor and standard commands -----------------------------------------
  uint32_t ReadControllerId();  // 0 on failure
  bool ReadConfigRaw(uint8_t* buffer, uint8_t selector);
  bool WriteConfigRaw(const uint8_t* buffer, uint8_t selector);
  bool ReadMemory(uint16_t address, uint8_t* buffer);  // 512 bytes
  bool WriteMemoryByte(uint16_t address, uint8_t value);
  bool EraseBlock(uint32_t address, uint8_t unit);
  bool QueryPage(uint32_t page, uint8_t* buffer);  // 512 bytes
  bool ReadPhysical(uint8_t* buffer, uint32_t lba, uint32_t count);
  bool WritePhysical(const uint8_t* buffer, uint32_t lba, uint32_t count);
  bool ReadHidden(uint8_t* buffer, uint32_t lba, uint32_t count);
  bool WriteHidden(const uint8_t* buffer, uint32_t lba, uint32_t count);
  bool SwitchZone();
  uint32_t ReadTotalCapacity();  // 0 on failure
  bool RefreshMedium(uint8_t lun);
  uint32_t ReadCapacity();  // sectors of the visible medium; 0 on failure
  bool ReadSectors(uint8_t* buffer, uint32_t lba, uint32_t count);
  bool WriteSectors(const uint8_t* buffer, uint32_t lba, uint32_t count);
  bool PreventRemoval(bool on);

  // --- Configuration sector -------------------------------------------------
  bool ReadConfig(uint8_t* buffer, uint8_t selector);
  bool WriteConfig(const uint8_t* buffer, uint8_t selector);
  bool ReadPassword(uint8_t lun);
  bool WritePassword(uint8_t lun);
  bool SetZoneSizes(uint32_t publicSectors, uint32_t privateSectors, uint8_t lun);
  bool WriteLunTable(uint32_t start, uint32_t size0, uint32_t size1, uint32_t cdSize);
  bool IsPrivateZonePresent(uint8_t lun);
  bool IsPrivateZoneOpen(uint8_t lun);
  bool IsWriteProtected(uint8_t lun);
  bool SetWriteProtect(bool on, uint8_t lun);
  bool IsSecureController();
  // The same answer, false when the controller's mode cannot be read (so a
  // caller can tell an unreadable mode from a plain controller).
  bool ReadSecureMode(bool* secure);
  uint16_t ReadFirmwareVersion();

  // --- Volume lock and eject ------------------------------------------------
  bool LockVolume();
  bool UnlockVolume();
  bool Eject();
  bool EjectUntilGone();  // false: still found after a bounded number of rounds

  // --- Zone formatting ----------------------------------------------------
  bool FormatVisible();
  bool FormatAt(uint32_t start);

  uint16_t Family() const { return FamilyOf(controllerId); }
  uint16_t Variant() const { return VariantOf(controllerId); }
  config::Layout Layout() const { return config::LayoutOf(Family(), Variant()); }

  // --- Members, in the order the program's parts expect ---------------------
  uintptr_t panelWnd = 0;    // panel window (opaque HWND), set by the panel
  uintptr_t optionsWnd = 0;  // Options dialog while it is open
  char hint[33] = {};        // hint of the current unit, NUL-padded
  char password[17] = {};    // stored password of the current unit, NUL-padded
  char serial[26] = {};      // 25 serial bytes from the configuration sector + NUL
  char driveLetter = 0;      // 'D'..'Z', 0 when none
  char secondDriveLetter = 0;
  uint8_t config[512] = {};              // configuration sector of the last identity check
  uint8_t vidCheck = 0;                  // identity check compares the USB vendor identifier
  uint16_t expectedVid = USB_VENDOR_ID;  // from string resource 300 at start-up
  DiskAccessMode accessMode = AccessNone;
  uint8_t wpSwitchPresent = 0;  // family B: the write-protect switch byte is set
  uint8_t lunCount = 0;         // disk units; a CD unit is not counted
  uint8_t currentLun = 0;       // unit (0 or 1) the program works on
  uint8_t freeSpaceOk = 0;      // last free-space query of the panel succeeded
  uint8_t isVista = 0, isWin2000 = 0, isWinME = 0;
  uint8_t mirroredConfig = 0;  // configuration kept in flash slots
  uint32_t configSlot = 0;     // page index of the newest configuration copy
  uint8_t configSelector = 0;  // 16 for family A, 1 for the others
  uint32_t controllerId = 0;   // family << 16 | variant; 0 before identification
  uint16_t usbVid = 0, usbPid = 0;
  uint8_t aspiRequest[aspi::kExecSize] = {};  // the one ASPI request block
  bool aspiLibrary = false;                   // WNASPI32.DLL loaded with both entry points
  uint32_t aspiSupportInfo = 0;
  uint8_t aspiHostAdapter = 0, aspiTarget = 0, aspiLun = 0;
  uint8_t cachedKeyA[16] = {};  // key cache of a secure controller
  uint8_t cachedKeyB[16] = {};
  uint8_t cachedCheck[16] = {};
  uint8_t cachedKeyConfig = 0;
  DeviceHandle deviceHandle = kInvalidDeviceHandle;

 private:
  bool Send(const cmd::Block& cdb, bool dataIn, uint8_t* buffer, uint32_t length, uint32_t timeout,
            uint8_t lun = 0);
  bool Chunked(cmd::Block (*block)(uint32_t lba, uint8_t count), bool dataIn, uint8_t* buffer,
               uint32_t lba, uint32_t count, uint32_t chunk);
  bool FindDrivePassThrough();
  bool FindDriveAspi();
  bool ClassifyController();
  bool EjectPassThrough();
  bool EjectAspi();
  void AspiAbort();
  void LoadAspi();

  struct FlashGeometry {
    uint32_t P = 0, G = 0, K = 0, U = 0;  // sectors/page, pages/block, sectors/block, units
  };
  bool ReadFlashGeometry(FlashGeometry* g);
  uint32_t ConfigOffset(uint8_t selector) const;
  bool ReadZoneOpen(uint8_t l, bool* open);  // false when the state cannot be read
  bool WriteSizeMirror(uint16_t address, uint32_t publicSectors, uint32_t privateSectors);

  uint8_t* aspiBuffer_ = nullptr;  // data buffer of the request in aspiRequest
};

extern CUSBDisk theDisk;
