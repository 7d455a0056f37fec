// The clock seam: every wait of the system goes through here, so tests run on
// a virtual clock where a 2 s wait costs nothing and can be asserted.
#pragma once

#include <cstdint>
#include <vector>

class IClock {
 public:
  virtual ~IClock() = default;
  virtual void SleepMs(uint32_t ms) = 0;
  // Milliseconds since an arbitrary fixed point; only differences matter.
  virtual uint64_t NowMs() = 0;
};

// The process-wide clock: the real one unless a test installed another.
IClock& Clock();
// Installs `clock` (not owned) as the process clock; nullptr restores the real one.
void SetClock(IClock* clock);

// A clock that only moves when slept on. Records every wait.
class CVirtualClock : public IClock {
 public:
  void SleepMs(uint32_t ms) override {
    now_ += ms;
    sleeps_.push_back(ms);
  }
  uint64_t NowMs() override { return now_; }
  void Advance(uint64_t ms) { now_ += ms; }
  const std::vector<uint32_t>& Sleeps() const { return sleeps_; }
  void ClearSleeps() { sleeps_.clear(); }

 private:
  uint64_t now_ = 0;
  std::vector<uint32_t> sleeps_;
};

// Installs a clock for the lifetime of a scope (tests).
class CScopedClock {
 public:
  explicit CScopedClock(IClock& clock) { SetClock(&clock); }
  ~CScopedClock() { SetClock(nullptr); }
  CScopedClock(const CScopedClock&) = delete;
  CScopedClock& operator=(const CScopedClock&) = delete;
};
