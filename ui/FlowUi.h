// The flow UI seam: what a flow (login, resize, encryption, ...) asks of the
// user interface. Flows call it and never a window directly, so they run
// natively against the recording fake (RecordingFlowUi.h); the program uses
// CWinFlowUi (FlowUi_win.h) on the message box and the wait popup.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Message kinds of the message box.
enum MessageKind : uint8_t { MSG_FAILURE = 0, MSG_SUCCESS = 1, MSG_QUESTION = 2 };

// Results of a message box, equal to the system's dialog results.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// Where a worker behind the wait popup reports its progress.
class IProgressSink {
 public:
  virtual ~IProgressSink() = default;
  virtual void SetRange(int min, int max) = 0;
  virtual void SetPos(int pos) = 0;
  virtual void SetStep(int step) = 0;
  virtual void StepIt() = 0;
};

class IFlowUi {
 public:
  virtual ~IFlowUi() = default;
  // Shows `text` in a message box of `kind`; kIdOk or kIdCancel.
  virtual int ShowMessage(MessageKind kind, const std::string& text) = 0;
  // Runs `work` on a worker thread while the wait popup shows `text` and
  // blocks the user interface; returns when both the work and the popup have
  // ended. `stepping` advances the bar once a second by itself.
  virtual void RunWithWait(const std::string& text, bool stepping,
                           const std::function<void(IProgressSink&)>& work) = 0;
  // Closes the shell windows that show the drive (`theDisk.driveLetter`).
  virtual void CloseExplorerWindows() = 0;
  // Asks every shell folder window to refresh.
  virtual void RefreshExplorerWindows() = 0;
  // Opens `path` in the shell (a folder or a drive root such as "E:\").
  virtual void OpenFolder(const std::string& path) = 0;
  // Shows or removes the wait cursor (nested calls count).
  virtual void SetWaitCursor(bool on) = 0;
};
