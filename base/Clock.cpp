#include "base/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class CSystemClock : public IClock {
 public:
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  uint64_t NowMs() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  }
};

CSystemClock g_systemClock;
std::atomic<IClock*> g_clock{nullptr};

}  // namespace

IClock& Clock() {
  IClock* c = g_clock.load();
  return c ? *c : g_systemClock;
}

void SetClock(IClock* clock) { g_clock.store(clock); }
