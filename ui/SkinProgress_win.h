// CSkinProgress: a progress bar drawn as a shaded, rounded tube in a chosen
// colour on a red track (free space in the bar colour, used space red on the
// panel). Attach it to a progress bar of the template; range and position
// are set with the standard progress messages.
//
// CSeeThroughSlider: a track bar whose channel is drawn over the dialog's
// skin instead of a grey rectangle.
//
// CProgressBar: a plain progress control that other threads may drive; the
// wait popup's shared bar `g_waitProgress` is one.
#pragma once

#include <mutex>

#include "base/WinHandles_win.h"
#include "ui/ProgressPlan.h"
#include "ui/Window_win.h"

class CSkinProgress : public CWnd {
 public:
  CSkinProgress();

  void SetBarColour(COLORREF colour);
  const ProgressShades& Shades() const { return shades_; }

 protected:
  void OnSubclassed() override;
  bool ProcessMessage(CMsg& m) override;

 private:
  void Rebuild();
  void Paint(HDC dc, const RECT& rc);
  LRESULT OnEraseBackground(WPARAM wp, LPARAM lp);
  LRESULT OnPaint(WPARAM wp, LPARAM lp);
  LRESULT OnSysColorChange(WPARAM wp, LPARAM lp);

  int animStep_ = 0;  // phase of the moving stripes (not used by this program)
  bool stripes_ = false;
  CGdiObject<HPEN> pens_[8];
  COLORREF barColour_;
  ProgressShades shades_;
};

class CSeeThroughSlider : public CWnd {
 public:
  // Takes the parent's pixels again at the next paint.
  void DropBackground() { backgroundCache_.Reset(); }

 protected:
  bool ProcessMessage(CMsg& m) override;

 private:
  LRESULT CustomDraw(NMCUSTOMDRAW& cd);
  void TakeBackground();

  CGdiObject<HBITMAP> backgroundCache_;
  SIZE cacheSize_{};
};

// A progress bar that remembers its range, step and position, so a worker
// may report before the bar's window exists or after it went; every call is
// safe from any thread (it sends the matching message to the window).
class CProgressBar {
 public:
  bool Attach(HWND bar);
  void Detach();
  HWND Handle() const { return Window(); }

  void SetRange(int min, int max);
  void SetPos(int pos);
  void SetStep(int step);
  void StepIt();
  int Pos() const;

 private:
  HWND Window() const;

  mutable std::mutex mutex_;
  HWND window_ = nullptr;
  int min_ = 0, max_ = 100, step_ = 10, pos_ = 0;
};

// The wait popup's bar, shared by the whole process.
extern CProgressBar g_waitProgress;
