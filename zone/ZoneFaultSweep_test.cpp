// A command failing at each step of login, logout, erase, password change,
// resize and partition, on the emulated drive. The test command takes every
// fifth step; TESSEL_SWEEP_STRIDE=1 takes them all (scripts/zone-fault-sweep.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "zone/ZoneTestSupport_test.h"

namespace {

using namespace zonetest;

class FaultSweep : public ZoneTest {};

uint32_t Stride() {
  const char* v = std::getenv("TESSEL_SWEEP_STRIDE");
  const int n = v ? std::atoi(v) : 5;
  return n > 0 ? static_cast<uint32_t>(n) : 5u;
}

// A command failing at each step of each flow: afterwards the drive is still
// found, the password (and on a secure controller the keys) still open the
// zone unless the flow said it had changed them, and no success message
// stands for a step that failed.
TEST_F(FaultSweep, ACommandFailingAtAnyStepNeverReportsSuccessOrLosesThePassword) {
  struct Flow {
    const char* name;
    Family family;
    // Runs the flow; true when it reported success.
    std::function<bool(ZoneTest&)> run;
    // The password that must open the zone afterwards (after success / failure).
    std::string afterSuccess, afterFailure;
    int successText;
  };
  auto login = [](ZoneTest& t) { return Login(t.Z(), "pw") == LoginResult::LoggedIn; };
  const Flow flows[] = {
      {"login", kFamilies[3], login, "pw", "pw", zonetext::kLoginDone},
      {"logout", kFamilies[3],
       [](ZoneTest& t) { return LogoutFromMenu(t.Z()); }, "pw", "pw", zonetext::kLogoutDone},
      {"erase", kFamilies[3], [](ZoneTest& t) { return ErasePrivateZone(t.Z()); }, "", "pw", 0},
      {"erase plain", kFamilies[2], [](ZoneTest& t) { return ErasePrivateZone(t.Z()); }, "", "pw",
       0},
      {"password", kFamilies[3],
       [](ZoneTest& t) {
         return CheckButtonPassword(t.Z(), "pw") && StoreNewPassword(t.Z(), "nw", "nw", "h");
       },
       "nw", "pw", zonetext::kNewPasswordSet},
      {"resize", kFamilies[3],
       [](ZoneTest& t) {
         if (!CheckButtonPassword(t.Z(), "pw")) return false;
         CZoneDivision div;
         if (!PrepareResize(t.Z(), &div)) return false;
         div.MoveSlider(64);
         bool ok = false;
         RunResize(t.Z(), div, &ok);
         return ok;
       },
       "pw", "pw", zonetext::kResizeDone},
      {"partition", kFamilies[2],
       [](ZoneTest& t) {
         PartitionLayout layout;
         if (!PreparePartition(t.Z(), &layout)) return false;
         layout.division.SetFirstMiB(20);
         bool ok = false;
         RunPartition(t.Z(), layout, &ok);
         return ok;
       },
       "", "", zonetext::kPartitionDone},
  };
  const uint32_t stride = Stride();
  for (const Flow& flow : flows) {
    const std::string name = flow.name;
    Create(flow.family, 16ull << 20, 4ull << 20);
    if (name != "partition") SetPassword("", "pw");
    if (name == "logout") {
      ASSERT_TRUE(login(*this));
    }
    SaveTemplate();
    for (uint32_t step = 0;; step += stride) {
      SCOPED_TRACE(name + " failing at command " + std::to_string(step));
      RestoreTemplate();
      ui_.messages.clear();
      Fault(emu::FaultKind::Fail, -1, step);
      const bool ok = flow.run(*this);
      const bool fired = !FaultsLeft();
      ClearFaults();
      for (const auto& m : ui_.messages) {
        if (!ok && flow.successText) {
          EXPECT_NE(m.text, T(flow.successText));
        }
      }
      // The drive is found again after a replug, and its password holds.
      Replug();
      Reopen();
      ASSERT_TRUE(D().FindDrive());
      if (name != "partition") {
        ASSERT_TRUE(D().ReadPassword(0));
        EXPECT_TRUE(CheckPassword(D(), ok ? flow.afterSuccess : flow.afterFailure))
            << "reported " << (ok ? "success" : "failure");
      }
      D().CloseDevice();
      if (!fired) break;  // the flow ran through without meeting the fault
    }
  }
}

}  // namespace
