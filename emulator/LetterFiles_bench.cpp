// Cost of the file view of an emulated drive's letter: 64 MiB in 1,000
// files written at the letter, stored on the medium and read back, beside
// the same through a plain host folder; and one lock-to-unlock cycle, with
// nothing changed and with one file changed (which stores the whole tree).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "emulator/EmuDrive.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 1000, kFolders = 10;
constexpr size_t kFileBytes = (64u << 20) / kFiles;

fs::path Temp(const char* what) {
  fs::path p = fs::temp_directory_path() / (std::string("emu-bench-") + what);
  fs::remove_all(p);
  return p;
}

void WriteFiles(const fs::path& root) {
  std::string data(kFileBytes, 'x');
  for (int i = 0; i < kFiles; ++i) {
    const fs::path dir = root / ("folder " + std::to_string(i % kFolders));
    fs::create_directories(dir);
    data[0] = static_cast<char>(i);
    std::ofstream(dir / ("file number " + std::to_string(i) + ".bin"), std::ios::binary) << data;
  }
}

size_t ReadFiles(const fs::path& root) {
  size_t total = 0;
  std::vector<char> buf(1 << 16);
  for (auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    while (in.read(buf.data(), std::streamsize(buf.size())) || in.gcount())
      total += size_t(in.gcount());
  }
  return total;
}

struct Drive {
  Drive() : dir(Temp("letter").string()) {
    emu::CreateOptions o;
    o.sizeBytes = 128u << 20;
    o.format = true;
    std::string error;
    if (!emu::CEmuDrive::Create(dir, o, &error)) std::abort();
    drive = std::make_unique<emu::CEmuDrive>(dir);
  }
  ~Drive() { fs::remove_all(dir); }
  fs::path View() const { return emu::UnitViewFolder(dir, 0); }
  std::string dir;
  std::unique_ptr<emu::CEmuDrive> drive;
};

void BM_PlainFolderWriteRead(benchmark::State& state) {
  const fs::path root = Temp("plain");
  for (auto _ : state) {
    fs::remove_all(root);
    WriteFiles(root);
    benchmark::DoNotOptimize(ReadFiles(root));
  }
  fs::remove_all(root);
}
BENCHMARK(BM_PlainFolderWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Written at the letter, onto the medium at the unplug, back from the
// medium at the plug, read at the letter.
void BM_LetterWriteRead(benchmark::State& state) {
  Drive d;
  std::string error;
  for (auto _ : state) {
    for (auto& e : fs::directory_iterator(d.View()))
      if (e.path().filename().string().rfind(".windows-", 0) != 0) fs::remove_all(e.path());
    WriteFiles(d.View());
    if (!d.drive->Unplug(&error) || !d.drive->Plug(&error)) std::abort();
    benchmark::DoNotOptimize(ReadFiles(d.View()));
  }
}
BENCHMARK(BM_LetterWriteRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// One lock-to-unlock cycle over 64 MiB in 1,000 files: arg 0 nothing
// changed at the letter, arg 1 one file changed.
void BM_LockUnlockCycle(benchmark::State& state) {
  Drive d;
  WriteFiles(d.View());
  if (!d.drive->LockVolume(0, 1) || !d.drive->UnlockVolume(0, 1)) std::abort();
  const fs::path one = d.View() / "folder 0" / "file number 0.bin";
  int n = 0;
  for (auto _ : state) {
    if (state.range(0)) std::ofstream(one, std::ios::binary) << "changed " << ++n;
    if (!d.drive->LockVolume(0, 1) || !d.drive->UnlockVolume(0, 1)) std::abort();
  }
}
BENCHMARK(BM_LockUnlockCycle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
