#include "device/DeviceChannel.h"

#include <atomic>
#include <mutex>

#include "device/CompositionRoot.h"

namespace {

// Every call fails: the channel of a system on which no drive can be reached.
class CNullChannel : public IDeviceChannel {
 public:
  bool GetOsVersion(uint32_t, OsVersion*) override { return false; }
  uint32_t DriveType(char) override { return 1; }  // DRIVE_NO_ROOT_DIR
  DeviceHandle OpenVolume(char, bool) override { return kInvalidDeviceHandle; }
  void CloseVolume(DeviceHandle) override {}
  bool ScsiPassThrough(DeviceHandle, ScsiRequest&) override { return false; }
  bool LockVolume(DeviceHandle) override { return false; }
  bool UnlockVolume(DeviceHandle) override { return false; }
  bool GetDeviceNumber(DeviceHandle, StorageDeviceNumber*) override { return false; }
  uint32_t FindDevInstByNumber(uint32_t) override { return 0; }
  bool CmLoad() override { return false; }
  void CmRelease() override {}
  uint32_t CmGetParent(uint32_t, uint32_t*) override { return 1; }
  uint32_t CmRequestDeviceEject(uint32_t, uint32_t*, std::string*) override { return 1; }
  uint32_t CmQueryAndRemoveSubTree(uint32_t, uint32_t*, std::string*) override { return 1; }
  bool OpenDeviceList(DeviceListKind) override { return false; }
  void CloseDeviceList() override {}
  bool DeviceAt(uint32_t) override { return false; }
  uint32_t GetDeviceProperty(uint32_t, uint32_t, uint8_t*, uint32_t, uint32_t*) override {
    return kErrorNoMoreItems;
  }
  bool OpenDeviceKey(uint32_t) override { return false; }
  bool QueryDeviceKeyValue(const char*, std::string*) override { return false; }
  void CloseDeviceKey() override {}
  bool RemoveDevice(uint32_t) override { return false; }
  bool AspiLoad() override { return false; }
  void AspiRelease() override {}
  uint32_t AspiGetSupportInfo() override { return 0; }
  uint32_t AspiSendCommand(uint8_t*, uint8_t*, uint8_t*) override { return 0; }
  EventHandle EventCreate() override { return 0; }
  void EventReset(EventHandle) override {}
  bool EventWait(EventHandle, uint32_t) override { return false; }
  void EventClose(EventHandle) override {}
};

std::atomic<IDeviceChannel*> g_installed{nullptr};
std::mutex g_selectMutex;
std::unique_ptr<IDeviceChannel> g_selected;

}  // namespace

std::unique_ptr<IDeviceChannel> OpenNullChannel() {
  return std::make_unique<CNullChannel>();
}

IDeviceChannel& DeviceChannel() {
  if (IDeviceChannel* c = g_installed.load()) return *c;
  std::lock_guard<std::mutex> lock(g_selectMutex);
  if (!g_selected) g_selected = RootDeviceChannel();
  return *g_selected;
}

void SetDeviceChannel(IDeviceChannel* channel) {
  g_installed.store(channel);
}
