// Cost of the presence poll (CheckDrive) against the drive emulator. The PC
// lock runs it every 100 ms and the panel every 1 to 3 s, so a call must stay
// far below those periods: one FindDrive (letters D to Z, the identify and
// configuration commands on the drive's letter) and the close.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "device/USBDisk.h"
#include "emulator/EmuDrive.h"
#include "emulator/EmulatorChannel.h"

namespace {

std::string MakeDrive(const char* name, bool mirrored, bool plugged) {
  const std::string dir = (std::filesystem::temp_directory_path() /
                           (std::string(name) + "-" + std::to_string(std::random_device()())))
                              .string();
  std::filesystem::remove_all(dir);
  emu::CreateOptions o;
  o.family = emu::Family::B;
  o.sizeBytes = 64ull << 20;
  o.privateBytes = 16ull << 20;
  o.mirrored = mirrored;
  o.plugged = plugged;
  o.serial = "BENCH-SERIAL-00000000001";
  std::string error;
  if (!emu::CEmuDrive::Create(dir, o, &error)) return {};
  return dir;
}

void Poll(benchmark::State& state, const char* name, bool mirrored, bool plugged) {
  const std::string dir = MakeDrive(name, mirrored, plugged);
  auto channel = OpenEmulatorChannel(dir);
  if (!channel) {
    state.SkipWithError("no emulated drive");
    return;
  }
  CScopedDeviceChannel scope(*channel);
  CUSBDisk disk;
  for (auto _ : state) benchmark::DoNotOptimize(disk.CheckDrive(plugged));
  state.SetLabel(plugged ? "drive present" : "drive absent");
  std::filesystem::remove_all(dir);
}

void BM_CheckDrivePresent(benchmark::State& s) {
  Poll(s, "bench-present", false, true);
}
void BM_CheckDrivePresentMirrored(benchmark::State& s) {
  Poll(s, "bench-mirrored", true, true);
}
void BM_CheckDriveAbsent(benchmark::State& s) {
  Poll(s, "bench-absent", false, false);
}

BENCHMARK(BM_CheckDrivePresent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckDrivePresentMirrored)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckDriveAbsent)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
