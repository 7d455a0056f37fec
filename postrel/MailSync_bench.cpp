// CopyMailItem and SyncMailItem against the emulated Outlook: the PC's items
// spread over 50 folders, the 300 ms pause per synchronised folder skipped by
// the virtual clock. Items per second stay level as the item count grows when
// the cost is linear; peak_rss_MB is the process's peak resident size so far.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include "base/Clock.h"
#include "postrel/IndexFile.h"
#include "postrel/MailFiles.h"
#include "postrel/MailSync.h"
#include "postrel/PostrelGlobals.h"
#include "postrel/PostrelTestHost.h"
#include "postrel/PstTemplateData.h"

namespace {

constexpr int kFolders = 50;

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A host with a PC store of `items` mail items in kFolders folders.
struct CBenchSetup {
  explicit CBenchSetup(int64_t items)
      : host(std::filesystem::temp_directory_path() / "postrel-bench"), scoped(clock) {
    std::filesystem::remove_all(host.Root());
    std::filesystem::create_directories(host.Root());
    auto image = EmbeddedPstTemplate();
    host.pstTemplate.assign(image.begin(), image.end());
    host.Emu().SetNow([] { return 46000.0; });
    EmuFolder* folders[kFolders];
    for (int f = 0; f < kFolders; ++f) {
      char name[32];
      std::snprintf(name, sizeof name, "Folder %02d", f);
      folders[f] = &host.Emu().DefaultStore().top->AddFolder(name, 6);
    }
    for (int64_t i = 0; i < items; ++i)
      folders[i % kFolders]->AddItem(43, "message " + std::to_string(i),
                                     45000.0 + static_cast<double>(i) / 1000.0);
    InitSyncMailOp('X');
  }
  ~CBenchSetup() {
    std::filesystem::remove_all(host.Root());
    g_strDataFolder.clear();
  }
  CPostrelTestHost host;
  CVirtualClock clock;
  CScopedClock scoped;
};

void Report(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["peak_rss_MB"] = PeakRssMb();
}

void BM_CopyMailItem(benchmark::State& state) {
  CBenchSetup setup(state.range(0));
  for (auto _ : state) {
    if (CopyMailItemOp(0, 0) != 1) state.SkipWithError("CopyMailItem failed");
  }
  Report(state);
}

// Every drive item is found unchanged in the index: the common case.
void BM_SyncMailItemUnchanged(benchmark::State& state) {
  CBenchSetup setup(state.range(0));
  if (CopyMailItemOp(0, 0) != 1) state.SkipWithError("CopyMailItem failed");
  for (auto _ : state) {
    if (SyncMailItemOp() != 1) state.SkipWithError("SyncMailItem failed");
  }
  Report(state);
}

// No index: every drive item is new and is copied back into a fresh PC store.
void BM_SyncMailItemAllNew(benchmark::State& state) {
  CBenchSetup setup(state.range(0));
  if (CopyMailItemOp(0, 0) != 1) state.SkipWithError("CopyMailItem failed");
  const std::string profile = (setup.host.Root() / "pc.emustore").string();
  SaveEmuStore(setup.host.Emu().DefaultStore(), profile);
  for (auto _ : state) {
    state.PauseTiming();
    setup.host.Emu().SetDefaultStore(LoadEmuStore(profile));
    std::filesystem::remove(setup.host.FilePath(GetUpiPath(nullptr)));
    state.ResumeTiming();
    if (SyncMailItemOp() != 1) state.SkipWithError("SyncMailItem failed");
  }
  Report(state);
}

BENCHMARK(BM_CopyMailItem)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncMailItemUnchanged)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncMailItemAllNew)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
