// A small in-memory controller behind the device channel, for the drive
// object's tests: it answers the commands the drive object sends, records
// every request, and fails what a test asks it to fail.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "device/AspiBlocks.h"
#include "device/CommandBlocks.h"
#include "device/ControllerMemory.h"
#include "device/DeviceChannel.h"

using Sector = std::array<uint8_t, 512>;

struct SentCommand {
  std::array<uint8_t, 10> cdb{};
  uint8_t lun = 0;
  bool dataIn = false;
  uint32_t length = 0;
  uint32_t timeout = 0;
  bool hasBuffer = false;
  char letter = 0;  // volume it went to (pass-through)
};

struct FakeUnit {
  char letter = 0;
  uint32_t start = 0;  // first drive sector of the unit
  uint32_t publicSize = 0;
  uint32_t privateSize = 0;
  bool privateOpen = false;
  uint8_t adapter = 0, aspiLun = 0;  // ASPI address of the unit
};

// Windows 9x device record.
struct FakeDevice {
  uint32_t descError = 0;  // error of the description query (after the size question)
  bool growing = false;    // every property needs one byte more than the buffer asked with
  bool keyOpens = true;
  std::map<std::string, std::string> values;
  std::vector<std::string> hardwareIds;
  uint8_t adapter = 0;  // ASPI address the record stands for
  bool removed = false;
};

enum class AspiMode { Immediate, OnEvent, Never };

class CFakeChannel : public IDeviceChannel {
 public:
  // --- System ---
  bool versionOk = true;
  bool extendedVersionOk = true;
  OsVersion version{5, 1, 2600, kPlatformNT};
  std::vector<uint32_t> versionSizesAsked;
  std::map<char, uint32_t> driveTypes;  // default: 1 (no root)

  // --- Controller ---
  uint32_t controllerId = 0;
  std::map<uint8_t, Sector> rawConfig;  // by selector
  std::vector<uint8_t> memory = std::vector<uint8_t>(0x10000, 0);
  std::map<uint32_t, Sector> flash;  // physical sectors; absent reads 0xFF
  std::map<uint32_t, Sector> disk;   // drive sectors; absent reads 0
  std::vector<FakeUnit> units;
  std::vector<std::pair<uint32_t, uint8_t>> erases;
  uint8_t queryByte = 0x5A;
  uint32_t eraseBlockSectors = 0;  // sectors an erase clears from its address

  // Commands for which `fail` returns true are refused by the channel.
  std::function<bool(const SentCommand&)> fail;
  std::vector<SentCommand> sent;
  int openHandles = 0;
  std::vector<char> opened;

  // --- Volume, eject ---
  int lockFailures = 0;  // lock attempts still to refuse
  int lockCalls = 0, unlockCalls = 0;
  bool deviceNumberOk = true;
  uint32_t devInst = 0x77;
  bool cmAvailable = true;
  std::vector<uint32_t> vetoes;  // veto per eject request, consumed in order; default 0
  std::vector<std::string> cmCalls;
  std::function<void()> onEject;

  // --- Windows 9x ---
  bool aspiLoads = true;
  uint32_t aspiSupport = 0x0101;  // status 1, one adapter
  AspiMode aspiMode = AspiMode::Immediate;
  std::vector<FakeDevice> devices;
  bool deviceListOk = true;
  int aspiSends = 0, aspiAborts = 0;
  std::vector<std::array<uint8_t, aspi::kExecSize>> aspiBlocks;
  int eventsOpen = 0;
  bool eventCreateOk = true;

  int UnitOf(char letter) const {
    for (size_t i = 0; i < units.size(); ++i)
      if (units[i].letter == letter) return static_cast<int>(i);
    return -1;
  }

  // IDeviceChannel
  bool GetOsVersion(uint32_t size, OsVersion* out) override {
    versionSizesAsked.push_back(size);
    if (!versionOk || (size == 156 && !extendedVersionOk)) return false;
    *out = version;
    return true;
  }
  uint32_t DriveType(char letter) override {
    auto it = driveTypes.find(letter);
    if (it != driveTypes.end()) return it->second;
    return UnitOf(letter) >= 0 ? kDriveRemovable : 1;
  }
  DeviceHandle OpenVolume(char letter, bool) override {
    opened.push_back(letter);
    if (UnitOf(letter) < 0 && !driveTypes.count(letter)) return kInvalidDeviceHandle;
    ++openHandles;
    return letter;
  }
  void CloseVolume(DeviceHandle) override { --openHandles; }
  bool ScsiPassThrough(DeviceHandle h, ScsiRequest& r) override {
    SentCommand c = Record(r, static_cast<char>(h));
    if (fail && fail(c)) return false;
    const int unit = UnitOf(static_cast<char>(h));
    if (unit < 0) return true;  // another disk: it rejects the command, no data
    return Execute(unit, c, r.data);
  }
  bool LockVolume(DeviceHandle) override {
    ++lockCalls;
    if (lockFailures > 0) {
      --lockFailures;
      return false;
    }
    return true;
  }
  bool UnlockVolume(DeviceHandle) override {
    ++unlockCalls;
    return true;
  }
  // Disk numbers 3, 4, ... in unit order, as the system numbers a device's units.
  bool GetDeviceNumber(DeviceHandle h, StorageDeviceNumber* out) override {
    const int unit = UnitOf(static_cast<char>(h));
    out->deviceNumber = 3 + static_cast<uint32_t>(unit < 0 ? 0 : unit);
    return deviceNumberOk;
  }
  uint32_t FindDevInstByNumber(uint32_t number) override { return number == 3 ? devInst : 0; }
  bool CmLoad() override {
    cmCalls.push_back("load");
    return cmAvailable;
  }
  void CmRelease() override { cmCalls.push_back("release"); }
  uint32_t CmGetParent(uint32_t inst, uint32_t* parent) override {
    cmCalls.push_back("parent");
    *parent = inst + 1;
    return 0;
  }
  uint32_t CmRequestDeviceEject(uint32_t, uint32_t* veto, std::string*) override {
    cmCalls.push_back("eject");
    if (onEject) onEject();
    *veto = NextVeto();
    return 0;
  }
  uint32_t CmQueryAndRemoveSubTree(uint32_t, uint32_t* veto, std::string*) override {
    cmCalls.push_back("remove");
    *veto = NextVeto();
    return 0;
  }
  bool OpenDeviceList(DeviceListKind) override { return deviceListOk; }
  void CloseDeviceList() override {}
  bool DeviceAt(uint32_t index) override { return index < devices.size(); }
  uint32_t GetDeviceProperty(uint32_t index, uint32_t property, uint8_t* buffer, uint32_t size,
                             uint32_t* required) override {
    const FakeDevice& d = devices[index];
    std::string text;
    if (property == kPropDeviceDesc) {
      text = "Disk drive";
      text.push_back(0);
    } else {
      for (const std::string& id : d.hardwareIds) text += id + '\0';
      text.push_back(0);
    }
    if (size < text.size() || d.growing) {
      *required = static_cast<uint32_t>(d.growing ? size + 1 : text.size());
      return kErrorInsufficientBuffer;
    }
    if (property == kPropDeviceDesc && d.descError) return d.descError;
    std::memcpy(buffer, text.data(), text.size());
    return 0;
  }
  bool OpenDeviceKey(uint32_t index) override {
    keyDevice_ = index;
    return devices[index].keyOpens;
  }
  bool QueryDeviceKeyValue(const char* name, std::string* value) override {
    auto& v = devices[keyDevice_].values;
    auto it = v.find(name);
    if (it == v.end()) return false;
    *value = it->second;
    return true;
  }
  void CloseDeviceKey() override {}
  bool RemoveDevice(uint32_t index) override {
    devices[index].removed = true;
    return true;
  }
  bool AspiLoad() override { return aspiLoads; }
  void AspiRelease() override {}
  uint32_t AspiGetSupportInfo() override { return aspiSupport; }
  uint32_t AspiSendCommand(uint8_t* block, uint8_t* buffer, uint8_t* toAbort) override {
    if (block[aspi::kCmd] == aspi::kCmdAbort) {
      ++aspiAborts;
      if (toAbort) toAbort[aspi::kStatus] = 2;  // aborted
      pending_ = nullptr;
      block[aspi::kStatus] = aspi::kStatusComplete;
      return 1;
    }
    ++aspiSends;
    std::array<uint8_t, aspi::kExecSize> copy;
    std::memcpy(copy.data(), block, copy.size());
    aspiBlocks.push_back(copy);
    pendingEvent_ = bytes::Get32LE(block + aspi::kPostProc);
    pendingBuffer_ = buffer;
    pending_ = block;
    if (aspiMode == AspiMode::Immediate) Complete();
    return 0;
  }
  EventHandle EventCreate() override {
    if (!eventCreateOk) return 0;
    ++eventsOpen;
    return 0x40 + eventsOpen;
  }
  void EventReset(EventHandle) override {}
  bool EventWait(EventHandle, uint32_t) override {
    if (pending_ && aspiMode == AspiMode::OnEvent) {
      Complete();
      return true;
    }
    return false;
  }
  void EventClose(EventHandle) override { --eventsOpen; }

  // Adds a configuration with a good signature and our vendor identifier.
  static Sector MakeConfig(uint16_t vid, const char* serial, size_t serialAt) {
    Sector s{};
    s[0] = 0xA5;
    s[1] = 0x5A;
    bytes::Put16LE(s.data() + 2, vid);
    bytes::Put16LE(s.data() + 4, 0x1234);
    std::memcpy(s.data() + serialAt, serial, std::strlen(serial));
    return s;
  }

 private:
  SentCommand Record(const ScsiRequest& r, char letter) {
    SentCommand c;
    std::memcpy(c.cdb.data(), r.Cdb(), 10);
    c.lun = r.Lun();
    c.dataIn = r.DataIn();
    c.length = r.DataLength();
    c.timeout = r.TimeoutSeconds();
    c.hasBuffer = r.data != nullptr;
    c.letter = letter;
    sent.push_back(c);
    return c;
  }

  uint32_t NextVeto() {
    if (vetoes.empty()) return 0;
    uint32_t v = vetoes.front();
    vetoes.erase(vetoes.begin());
    return v;
  }

  void Complete() {
    const uint8_t* b = pending_;
    SentCommand c;
    std::memcpy(c.cdb.data(), b + aspi::kCdbBytes, 10);
    c.lun = b[aspi::kLun];
    c.dataIn = (b[aspi::kFlags] & aspi::kFlagDirIn) != 0;
    c.length = bytes::Get32LE(b + aspi::kBufLen);
    c.hasBuffer = pendingBuffer_ != nullptr;
    sent.push_back(c);
    int unit = -1;
    for (size_t i = 0; i < units.size(); ++i)
      if (units[i].adapter == b[aspi::kHaId] && units[i].aspiLun == b[aspi::kLun])
        unit = static_cast<int>(i);
    const bool ok = !(fail && fail(c)) && Execute(unit, c, pendingBuffer_);
    pending_[aspi::kStatus] = ok ? aspi::kStatusComplete : 4;
    pending_ = nullptr;
  }

  Sector& DiskAt(uint32_t lba) { return disk[lba]; }

  bool Execute(int unit, const SentCommand& c, uint8_t* data) {
    const uint8_t* cdb = c.cdb.data();
    const uint32_t lba = cmd::Address32(cdb);
    const uint32_t n = cdb[cmd::kCount];
    FakeUnit* u = unit >= 0 ? &units[static_cast<size_t>(unit)] : nullptr;
    auto copyIn = [&](const Sector& s, size_t i) { std::memcpy(data + i * 512, s.data(), 512); };
    switch (cdb[cmd::kOp]) {
      case cmd::kIdentify:
        bytes::Put32BE(data, controllerId);
        return true;
      case cmd::kReadConfig:
        std::memcpy(data, rawConfig[cdb[cmd::kSelector]].data(), 512);
        return true;
      case cmd::kWriteConfig:
        std::memcpy(rawConfig[cdb[cmd::kSelector]].data(), data, 512);
        return true;
      case cmd::kReadMemory:
        std::memcpy(data, memory.data() + cmd::Address16(cdb), 512);
        return true;
      case cmd::kWriteMemoryByte:
        memory[cmd::Address16(cdb)] = cdb[cmd::kValue];
        return true;
      case cmd::kEraseBlock:
        erases.emplace_back(cmd::Address16(cdb), cdb[cmd::kUnit]);
        for (uint32_t i = 0; i < eraseBlockSectors; ++i) flash.erase(cmd::Address16(cdb) + i);
        return true;
      case cmd::kQueryPage:
        std::memset(data, 0, 512);
        data[mem::kQueryAnswerByte] = queryByte;
        return true;
      case cmd::kReadPhysical:
        for (uint32_t i = 0; i < n; ++i) {
          auto it = flash.find(lba + i);
          if (it == flash.end())
            std::memset(data + i * 512, 0xFF, 512);
          else
            copyIn(it->second, i);
        }
        return true;
      case cmd::kWritePhysical:
        for (uint32_t i = 0; i < n; ++i) std::memcpy(flash[lba + i].data(), data + i * 512, 512);
        return true;
      case cmd::kZone:
        switch (cdb[cmd::kSub]) {
          case cmd::kReadHidden:
            for (uint32_t i = 0; i < n; ++i) copyIn(DiskAt(lba + i), i);
            return true;
          case cmd::kWriteHidden:
            for (uint32_t i = 0; i < n; ++i)
              std::memcpy(DiskAt(lba + i).data(), data + i * 512, 512);
            return true;
          case cmd::kSwitchZone:
            if (u) u->privateOpen = !u->privateOpen;
            return true;
          case cmd::kTotalCapacity:
            if (!u) return false;
            bytes::Put32BE(data, u->publicSize + u->privateSize);
            return true;
          default:
            return true;
        }
      case cmd::kReadCapacity:
        if (!u) return false;
        bytes::Put32BE(data, (u->privateOpen ? u->privateSize : u->publicSize) - 1);
        return true;
      case cmd::kRead10:
      case cmd::kWrite10: {
        const uint32_t base = u ? u->start + (u->privateOpen ? u->publicSize : 0) : 0;
        for (uint32_t i = 0; i < n; ++i) {
          if (cdb[cmd::kOp] == cmd::kRead10)
            copyIn(DiskAt(base + lba + i), i);
          else
            std::memcpy(DiskAt(base + lba + i).data(), data + i * 512, 512);
        }
        return true;
      }
      default:
        return true;
    }
  }

  uint32_t keyDevice_ = 0;
  uint8_t* pending_ = nullptr;
  uint8_t* pendingBuffer_ = nullptr;
  EventHandle pendingEvent_ = 0;
};
