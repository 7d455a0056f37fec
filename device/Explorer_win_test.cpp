// The Explorer callbacks over windows of this process that carry Explorer's
// class names.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/Explorer_win.h"
#include "device/USBDisk.h"

namespace {

struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
};
std::vector<Received> g_received;

LRESULT CALLBACK RecordingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CLOSE || m == WM_SYSCOMMAND || m == WM_COMMAND) {
    g_received.push_back({w, m, wp});
    return 0;  // recorded, not acted on
  }
  return DefWindowProcA(w, m, wp, lp);
}

class ExplorerWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* cls : {"CabinetWClass", "ExploreWClass", "OtherWClass"}) {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = RecordingProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = cls;
      RegisterClassA(&wc);
    }
    onF_ = Make("CabinetWClass", "Removable Disk (F:)");
    onFOld_ = Make("ExploreWClass", "Exploring - F:\\");
    onG_ = Make("CabinetWClass", "Data (G:)");
    other_ = Make("OtherWClass", "Notes on F:");
    g_received.clear();
    theDisk.driveLetter = 'F';
  }
  void TearDown() override {
    for (HWND w : {onF_, onFOld_, onG_, other_}) DestroyWindow(w);
    theDisk.driveLetter = 0;
    theDisk.isVista = 0;
  }
  static HWND Make(const char* cls, const char* title) {
    return CreateWindowA(cls, title, WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  std::vector<HWND> ReceiversOf(UINT message, WPARAM wParam) const {
    std::vector<HWND> out;
    for (const Received& r : g_received)
      if (r.message == message && r.wParam == wParam) out.push_back(r.window);
    return out;
  }

  HWND onF_ = nullptr, onFOld_ = nullptr, onG_ = nullptr, other_ = nullptr;
};

TEST_F(ExplorerWindows, OnlyTheDrivesExplorerWindowsAreClosed) {
  struct Case {
    uint8_t vista;
    UINT message;
    WPARAM wParam;
  } cases[] = {{1, WM_CLOSE, 0}, {0, WM_SYSCOMMAND, SC_CLOSE}};
  for (const Case& c : cases) {
    g_received.clear();
    theDisk.isVista = c.vista;
    EnumWindows(CloseDriveExplorerWindows, 0);
    EXPECT_THAT(ReceiversOf(c.message, c.wParam), ::testing::UnorderedElementsAre(onF_, onFOld_))
        << "vista " << int{c.vista};
    EXPECT_EQ(g_received.size(), 2u);
  }
  g_received.clear();
  EnumWindows(CloseDriveExplorerWindows, 1);
  EXPECT_TRUE(g_received.empty()) << "a non-zero parameter does nothing";
  g_received.clear();
  theDisk.driveLetter = 0;
  EnumWindows(CloseDriveExplorerWindows, 0);
  EXPECT_TRUE(g_received.empty()) << "with no drive found, no window is the drive's";
}

TEST_F(ExplorerWindows, RefreshPostsExplorersCommandOrClosesAThreadsWindows) {
  for (uint8_t vista : {1, 0}) {
    g_received.clear();
    theDisk.isVista = vista;
    EnumWindows(RefreshExplorerWindows, 0);
    Pump();
    const WPARAM id = vista ? 41504 : 41061;
    EXPECT_EQ(ReceiversOf(WM_COMMAND, id).size(), 3u) << "every Explorer window";
  }
  g_received.clear();
  EnumWindows(RefreshExplorerWindows, static_cast<LPARAM>(GetCurrentThreadId()));
  Pump();
  EXPECT_EQ(ReceiversOf(WM_CLOSE, 0).size(), 4u) << "every window of the thread";
}

}  // namespace
