// Shared set-up of the drive object's tests: a fake channel and a virtual
// clock installed for the test's lifetime, and a drive object built on them.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/Clock.h"
#include "device/FakeChannel_test.h"
#include "device/LockSerialStore.h"
#include "device/USBDisk.h"

class DiskTest : public ::testing::Test {
 protected:
  DiskTest() : clockScope_(clock), channelScope_(fake) { SetLockSerialStore(&lockStore); }
  ~DiskTest() override { SetLockSerialStore(nullptr); }

  // Builds the drive object, which asks the fake for the system version.
  CUSBDisk& Disk() {
    if (!disk_) disk_ = std::make_unique<CUSBDisk>();
    return *disk_;
  }

  // One family-B drive with `records` LUN records (the last a CD unit when
  // `cd`), unit letters from 'F', each of 1000 public + 500 private sectors.
  void AddFamilyB(int records, bool cd = false, const char* serial = "SERIAL-0001") {
    fake.controllerId = MakeControllerId(FAMILY_B, VARIANT_NONE);
    Sector s = CFakeChannel::MakeConfig(USB_VENDOR_ID, serial, 18);
    s[59] = static_cast<uint8_t>(records);
    for (int l = 0; l < records; ++l) {
      uint8_t* r = s.data() + 60 + 13 * l;
      r[0] = (cd && l == records - 1) ? 5 : 0;
      bytes::Put32BE(r + 1, 1500u * l);
      bytes::Put32BE(r + 5, 1000);
      bytes::Put32BE(r + 9, 500);
    }
    fake.rawConfig[1] = s;
    fake.memory[0x0064] = 0x10;  // plain firmware: the marker decides, and it is absent
    const int disks = cd ? records - 1 : records;
    for (int l = 0; l < disks; ++l) {
      FakeUnit u;
      u.letter = static_cast<char>('F' + l);
      u.start = 1500u * l;
      u.publicSize = 1000;
      u.privateSize = 500;
      u.aspiLun = static_cast<uint8_t>(l);
      fake.units.push_back(u);
    }
  }

  // A family-A drive (legacy layout unless `variant` says otherwise).
  void AddFamilyA(uint16_t variant, const char* serial = "SERIAL-A") {
    fake.controllerId = MakeControllerId(FAMILY_A, variant);
    Sector s = CFakeChannel::MakeConfig(USB_VENDOR_ID, serial, variant == VARIANT_M ? 34 : 18);
    if (variant == VARIANT_M) s[59] = 1;
    bytes::Put32BE(s.data() + 60, 1000);
    bytes::Put32BE(s.data() + 69, 1000);
    bytes::Put32BE(s.data() + 73, 500);
    fake.rawConfig[16] = s;
    FakeUnit u;
    u.letter = 'F';
    u.publicSize = 1000;
    u.privateSize = 500;
    fake.units.push_back(u);
  }

  std::vector<SentCommand> SentWith(uint8_t op0, int op1 = -1) const {
    std::vector<SentCommand> out;
    for (const SentCommand& c : fake.sent)
      if (c.cdb[0] == op0 && (op1 < 0 || c.cdb[1] == op1)) out.push_back(c);
    return out;
  }

  CVirtualClock clock;
  CFakeChannel fake;
  CMemoryLockSerialStore lockStore;

 private:
  CScopedClock clockScope_;
  CScopedDeviceChannel channelScope_;
  std::unique_ptr<CUSBDisk> disk_;
};
