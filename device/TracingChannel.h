// A device channel that hands every call on to another and reports each SCSI
// command it carries, by name (cmd::Describe), with its data phase and
// outcome: "D4 read config selector=1, in 512 bytes, lun 0: ok".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "device/DeviceChannel.h"

class CTracingChannel : public IDeviceChannel {
 public:
  using Sink = std::function<void(const std::string& line)>;
  CTracingChannel(std::unique_ptr<IDeviceChannel> inner, Sink sink)
      : inner_(std::move(inner)), sink_(std::move(sink)) {}

  bool ScsiPassThrough(DeviceHandle handle, ScsiRequest& request) override;

  bool GetOsVersion(uint32_t size, OsVersion* out) override {
    return inner_->GetOsVersion(size, out);
  }
  uint16_t SystemDefaultLangId() override { return inner_->SystemDefaultLangId(); }
  uint32_t DriveType(char letter) override { return inner_->DriveType(letter); }
  DeviceHandle OpenVolume(char letter, bool readWrite) override {
    return inner_->OpenVolume(letter, readWrite);
  }
  void CloseVolume(DeviceHandle handle) override { inner_->CloseVolume(handle); }
  bool LockVolume(DeviceHandle handle) override { return inner_->LockVolume(handle); }
  bool UnlockVolume(DeviceHandle handle) override { return inner_->UnlockVolume(handle); }
  bool GetDeviceNumber(DeviceHandle handle, StorageDeviceNumber* out) override {
    return inner_->GetDeviceNumber(handle, out);
  }
  uint32_t FindDevInstByNumber(uint32_t number) override {
    return inner_->FindDevInstByNumber(number);
  }
  bool CmLoad() override { return inner_->CmLoad(); }
  void CmRelease() override { inner_->CmRelease(); }
  uint32_t CmGetParent(uint32_t devInst, uint32_t* parent) override {
    return inner_->CmGetParent(devInst, parent);
  }
  uint32_t CmRequestDeviceEject(uint32_t devInst, uint32_t* veto, std::string* name) override {
    return inner_->CmRequestDeviceEject(devInst, veto, name);
  }
  uint32_t CmQueryAndRemoveSubTree(uint32_t devInst, uint32_t* veto, std::string* name) override {
    return inner_->CmQueryAndRemoveSubTree(devInst, veto, name);
  }
  bool OpenDeviceList(DeviceListKind kind) override { return inner_->OpenDeviceList(kind); }
  void CloseDeviceList() override { inner_->CloseDeviceList(); }
  bool DeviceAt(uint32_t index) override { return inner_->DeviceAt(index); }
  uint32_t GetDeviceProperty(uint32_t index, uint32_t property, uint8_t* buffer, uint32_t size,
                             uint32_t* required) override {
    return inner_->GetDeviceProperty(index, property, buffer, size, required);
  }
  bool OpenDeviceKey(uint32_t index) override { return inner_->OpenDeviceKey(index); }
  bool QueryDeviceKeyValue(const char* name, std::string* value) override {
    return inner_->QueryDeviceKeyValue(name, value);
  }
  void CloseDeviceKey() override { inner_->CloseDeviceKey(); }
  bool RemoveDevice(uint32_t index) override { return inner_->RemoveDevice(index); }
  bool AspiLoad() override { return inner_->AspiLoad(); }
  void AspiRelease() override { inner_->AspiRelease(); }
  uint32_t AspiGetSupportInfo() override { return inner_->AspiGetSupportInfo(); }
  uint32_t AspiSendCommand(uint8_t* block, uint8_t* buffer, uint8_t* toAbort) override {
    return inner_->AspiSendCommand(block, buffer, toAbort);
  }
  EventHandle EventCreate() override { return inner_->EventCreate(); }
  void EventReset(EventHandle event) override { inner_->EventReset(event); }
  bool EventWait(EventHandle event, uint32_t timeoutMs) override {
    return inner_->EventWait(event, timeoutMs);
  }
  void EventClose(EventHandle event) override { inner_->EventClose(event); }

 private:
  std::unique_ptr<IDeviceChannel> inner_;
  Sink sink_;
};
