// Helpers of the GUI tests: run a modal dialog while a script drives it from
// inside its own modal loop, and take screenshots for review.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/Window_win.h"

// Runs `runModal` (which shows a modal window and returns its result) and,
// once the window `find()` returns exists, calls `script` with it from a
// timer of the modal loop. The script ends the dialog itself; should it not,
// the window is sent WM_CLOSE after `timeoutMs`.
INT_PTR DriveModal(const std::function<INT_PTR()>& runModal, const std::function<HWND()>& find,
                   const std::function<void(HWND)>& script, UINT timeoutMs = 10000);

// Lets the message loop of this thread run for `ms` milliseconds.
void PumpFor(UINT ms);

// Saves a screenshot of the screen (the X root window, where the dialog is)
// as <TESSEL_SCREENSHOT_DIR or the working folder>/<name>.png.
void Screenshot(const std::string& name);

// A left click at client point (x, y) of `hwnd`, as mouse messages.
void ClickAt(HWND hwnd, int x, int y);

// A visible top-level window of this process (any thread) that has control `id`.
HWND VisibleWindowWith(int id);

// The client-area pixels of `hwnd` as 0x00BBGGRR, row by row.
struct CPixels {
  int width = 0, height = 0;
  std::vector<COLORREF> px;
  COLORREF At(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
  bool operator==(const CPixels&) const = default;
};
CPixels CaptureClient(HWND hwnd);
