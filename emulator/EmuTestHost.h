// Test-side host of the emulator: builds command blocks the way the drive
// object does and sends them to one unit of an emulated drive, so the
// emulator's tests speak to it exactly as the program would.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/Bytes.h"
#include "device/CommandBlocks.h"
#include "device/ConfigSector.h"
#include "device/ControllerMemory.h"
#include "emulator/EmuDrive.h"

namespace emu {

using Cdb = std::array<uint8_t, 10>;

// A fresh folder under the test temp directory, removed afterwards.
class CTempDir {
 public:
  CTempDir() {
    static int n = 0;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Unique across processes: other checkouts run the same tests at the same time.
    std::string name = "emu-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                       std::to_string(n++) + "-" + std::to_string(std::random_device()());
    for (char& c : name) c = c == '/' ? '_' : c;  // parameterised names hold slashes
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~CTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string Str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

class CHost {
 public:
  CHost(CEmuDrive& drive, int unit = 0) : d_(drive), unit_(unit) {}
  void SetUnit(int unit) { unit_ = unit; }

  ScsiAnswer Send(Cdb cdb, bool dataIn = false, uint8_t* data = nullptr, uint32_t length = 0,
                  uint8_t lun = 0) {
    return d_.Execute(unit_, lun, cdb.data(), dataIn, data, length);
  }
  // A transfer block of any code, for tests that send their own bytes.
  static Cdb Lba(uint8_t op, uint8_t sub, uint32_t lba, uint8_t n) {
    return cmd::Transfer(op, sub, lba, n);
  }

  uint32_t ControllerId() {
    uint8_t b[512];
    return Send(cmd::Identify(), true, b, 512).status ? 0 : bytes::Get32BE(b);
  }
  bool ReadRaw(uint8_t selector, uint8_t* b) {
    ScsiAnswer a = Send(cmd::ReadConfig(selector), true, b, 512);
    return a.carriedOut && a.status == kStatusGood;
  }
  bool WriteRaw(uint8_t selector, uint8_t* b) {
    ScsiAnswer a = Send(cmd::WriteConfig(selector), false, b, 512);
    return a.carriedOut && a.status == kStatusGood;
  }
  std::vector<uint8_t> Memory(uint16_t address) {
    std::vector<uint8_t> b(512);
    Send(cmd::ReadMemory(address), true, b.data(), 512);  // a vanished drive leaves zeros
    return b;
  }
  uint8_t MemoryByte(uint16_t address) { return Memory(address)[0]; }
  bool PokeMemory(uint16_t address, uint8_t value) {
    return Send(cmd::WriteMemoryByte(address, value)).carriedOut;
  }
  uint32_t Capacity() {
    uint8_t b[8] = {};
    ScsiAnswer a = Send(cmd::ReadCapacity(), true, b, 8);
    return a.carriedOut && !a.status ? bytes::Get32BE(b) + 1 : 0;
  }
  ScsiAnswer Read(uint32_t lba, uint8_t n, uint8_t* b) {
    return Send(cmd::Read10(lba, n), true, b, n * 512u);
  }
  ScsiAnswer Write(uint32_t lba, uint8_t n, const uint8_t* b) {
    return Send(cmd::Write10(lba, n), false, const_cast<uint8_t*>(b), n * 512u);
  }
  ScsiAnswer ReadHidden(uint32_t lba, uint8_t n, uint8_t* b) {
    return Send(cmd::ReadHidden(lba, n), true, b, n * 512u);
  }
  ScsiAnswer WriteHidden(uint32_t lba, uint8_t n, const uint8_t* b) {
    return Send(cmd::WriteHidden(lba, n), false, const_cast<uint8_t*>(b), n * 512u);
  }
  ScsiAnswer SwitchZone() { return Send(cmd::SwitchZone()); }
  ScsiAnswer SetWriteProtect(bool on, uint8_t lun) {
    return Send(cmd::WriteProtect(on), false, nullptr, 0, lun);
  }
  bool ReadPhysical(uint32_t lba, uint8_t n, uint8_t* b) {
    return Send(cmd::ReadPhysical(lba, n), true, b, n * 512u).carriedOut;
  }
  bool WritePhysical(uint32_t lba, uint8_t n, const uint8_t* b) {
    return Send(cmd::WritePhysical(lba, n), false, const_cast<uint8_t*>(b), n * 512u).carriedOut;
  }
  void SetKeys(const uint8_t keyA[16], const uint8_t keyB[16]) {
    for (int i = 0; i < 16; ++i) {
      PokeMemory(static_cast<uint16_t>(mem::kKeyA + 15 - i), keyA[i]);
      PokeMemory(static_cast<uint16_t>(mem::kKeyB + 15 - i), keyB[i]);
    }
  }

  // The host's reading and writing of a configuration kept in flash slots,
  // step by step as the drive object does it. `slot` is the host's slot index.
  struct Geometry {
    uint32_t K, P, G, U;
  };
  Geometry ReadGeometry() {
    auto m = Memory(mem::kGeometry);
    uint32_t e =
        m[mem::kGeometryUnits] + m[mem::kGeometryE13] + m[mem::kGeometryE14] + m[mem::kGeometryE15];
    const uint32_t pages = m[mem::kGeometryPages];
    return {1u << (e + pages), 1u << e, 1u << pages, 1u << m[mem::kGeometryUnits]};
  }
  bool ReadConfig(uint8_t selector, uint8_t offset, uint8_t* buf, uint32_t* slot) {
    if (!ReadRaw(selector, buf)) return false;
    if (buf[0] != buf[config::kMirrorMark1] || buf[0] != buf[config::kMirrorMark2]) return true;
    auto blocks = Memory(mem::kBlockNumbers);
    uint32_t w = bytes::Get16BE(blocks.data());
    Geometry g = ReadGeometry();
    uint8_t s[512];
    ReadPhysical(g.K * w + g.P * *slot + offset, 1, s);
    if (!config::SignatureOk(s)) return buf[0] == 0 && buf[1] == 0;
    for (uint32_t i = *slot; i < g.G; ++i) {
      ReadPhysical(g.K * w + g.P * i + offset, 1, s);
      if (s[0] == 0 && s[1] == 0) break;
      if (std::memcmp(s, buf, config::kIdentityLength) == 0) {
        std::memcpy(buf, s, 512);
        *slot = i;
      }
    }
    return true;
  }
  void WriteConfigMirrored(const uint8_t* buf, uint8_t offset, uint32_t* slot) {
    auto blocks = Memory(mem::kBlockNumbers);
    uint32_t w0 = bytes::Get16BE(blocks.data()), w1 = bytes::Get16BE(blocks.data() + 2);
    Geometry g = ReadGeometry();
    if (g.P <= offset) return;  // the geometry did not arrive: the drive is gone
    std::vector<uint8_t> page(g.P * 512u);
    ReadPhysical(g.K * w0 + g.P * *slot, uint8_t(g.P), page.data());
    std::memcpy(page.data() + 512 * offset, buf, 512);
    uint8_t q[512] = {};
    Send(cmd::QueryPage(g.K * w0 / g.P), true, q, 512);
    PokeMemory(mem::kProgramEnable, q[mem::kQueryAnswerByte]);
    if (*slot == g.G - 1) {
      WritePhysical(g.K * w1, uint8_t(g.P), page.data());
      PokeMemory(mem::kBlockNumbers + 0, uint8_t(w1 >> 8));
      PokeMemory(mem::kBlockNumbers + 1, uint8_t(w1));
      PokeMemory(mem::kBlockNumbers + 2, uint8_t(w0 >> 8));
      PokeMemory(mem::kBlockNumbers + 3, uint8_t(w0));
      *slot = 0;
      for (uint32_t u = 0; u < g.U; ++u) {
        Send(cmd::EraseBlock(g.K * w0, uint8_t(u)));
      }
    } else {
      WritePhysical(g.K * w0 + g.P * (*slot + 1), uint8_t(g.P), page.data());
    }
  }

 private:
  CEmuDrive& d_;
  int unit_;
};

// A test with one emulated drive in a folder of its own and a host on unit 0.
class CDriveTest : public ::testing::Test {
 protected:
  void Make(CreateOptions o) {
    std::string error;
    ASSERT_TRUE(CEmuDrive::Create(dir_.Str(), o, &error)) << error;
    drive_ = std::make_unique<CEmuDrive>(dir_.Str());
    host_ = std::make_unique<CHost>(*drive_);
  }
  CTempDir dir_;
  std::unique_ptr<CEmuDrive> drive_;
  std::unique_ptr<CHost> host_;
};

inline CreateOptions Options(Family f, Variant v = Variant::None) {
  CreateOptions o;
  o.family = f;
  o.variant = v;
  o.sizeBytes = 4ull << 20;
  o.serial = "TSK0000000000000000000042";
  return o;
}

}  // namespace emu
