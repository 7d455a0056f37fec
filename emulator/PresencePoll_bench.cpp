// Cost of the presence poll against the emulated drive: the panel and the
// lock window call CheckDrive every 100 ms to 3 s, and each call scans the
// letters D to Z, opens the drive's volume and reads its identity.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "device/CommandBlocks.h"
#include "device/USBDisk.h"
#include "emulator/EmuDrive.h"
#include "emulator/EmulatorChannel.h"

namespace {

struct Drive {
  explicit Drive(emu::Family family, int luns) {
    dir = (std::filesystem::temp_directory_path() /
           ("emu-bench-" + std::to_string(reinterpret_cast<uintptr_t>(this))))
              .string();
    std::filesystem::remove_all(dir);
    emu::CreateOptions o;
    o.family = family;
    o.luns = luns;
    o.privateBytes = 1 << 20;
    std::string error;
    if (!emu::CEmuDrive::Create(dir, o, &error)) std::abort();
    channel = OpenEmulatorChannel(dir);
  }
  ~Drive() { std::filesystem::remove_all(dir); }
  std::string dir;
  std::unique_ptr<IDeviceChannel> channel;
};

void BM_CheckDrivePresent(benchmark::State& state) {
  Drive d(emu::Family::B, static_cast<int>(state.range(0)));
  CScopedDeviceChannel scope(*d.channel);
  CUSBDisk disk;
  for (auto _ : state) benchmark::DoNotOptimize(disk.CheckDrive(true));
}
BENCHMARK(BM_CheckDrivePresent)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_CheckDriveAbsent(benchmark::State& state) {
  Drive d(emu::Family::B, 1);
  std::string error;
  emu::CEmuDrive(d.dir).Unplug(&error);
  CScopedDeviceChannel scope(*d.channel);
  CUSBDisk disk;
  for (auto _ : state) benchmark::DoNotOptimize(disk.CheckDrive(false));
}
BENCHMARK(BM_CheckDriveAbsent)->Unit(benchmark::kMicrosecond);

// One vendor command through the channel: folder lock, state load, answer.
void BM_OneCommand(benchmark::State& state) {
  Drive d(emu::Family::B, 1);
  emu::CEmuDrive drive(d.dir);
  const cmd::Block cdb = cmd::Identify();
  uint8_t data[512];
  for (auto _ : state) benchmark::DoNotOptimize(drive.Execute(0, 0, cdb.data(), true, data, 512));
}
BENCHMARK(BM_OneCommand)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
