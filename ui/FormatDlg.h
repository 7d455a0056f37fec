// CFormatDlg: the modal wait popup (template 217, skin 218) shown while a
// long operation runs on another thread: a message and the shared progress
// bar `g_waitProgress`. Only Close() (or WM_CLOSE sent to the window) ends
// it; the user cannot close it while the work goes on.
//
// Two uses: the user-interface thread starts a worker and runs the popup
// (RunWithWorker does both), or a worker thread runs the popup while the
// user-interface thread works and then calls Close().
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "ui/SkinDialog_win.h"

class CFormatDlg : public CSkinDialog {
 public:
  explicit CFormatDlg(HWND owner = nullptr);

  bool stepping = false;  // the bar advances once a second by itself
  std::string text;       // shown in place of "Please wait a moment."
  std::string title;

  // Ends the popup from any thread; waits until the popup has handled it.
  // Called before the popup's window exists, it ends the popup as soon as
  // the window is created, so a worker that finishes early is never lost.
  void Close();

  // Runs `work` on a worker thread of the lowest priority behind the popup
  // and closes the popup when the work returns; returns after both.
  void RunWithWorker(const std::function<void()>& work);

  // Pixels the popup sits above the centre of the screen when it steps by itself.
  static constexpr int kSteppingLift = 200;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnCancel() override;
  bool ProcessMessage(CMsg& m) override;

 private:
  void KeepWholeWindow();
  LRESULT OnTimer(WPARAM, LPARAM);
  LRESULT OnClose(WPARAM, LPARAM);
  LRESULT OnSysCommand(WPARAM, LPARAM);
  LRESULT OnDestroy(WPARAM, LPARAM);

  std::mutex mutex_;
  HWND window_ = nullptr;  // under the mutex: set while the popup runs
  bool closeRequested_ = false;
};
