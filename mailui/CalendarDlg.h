// CCalendarDlg: the date picker (template 212, skin 139) around the system's
// month calendar. After an OK run `m_nPickedDay` is the picked day (0 when
// the control gave none) and `m_nToday` the day selected when it opened,
// both whole OLE Automation day numbers. A picked day after today comes
// back unchanged: the caller decides.
#pragma once

#include <cstdint>

#include "base/WinHandles_win.h"
#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"

class CCalendarDlg : public CSkinDialog {
 public:
  explicit CCalendarDlg(HWND owner = nullptr);

  int32_t m_nPickedDay = 0;
  int32_t m_nToday;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  // The control's selection as a day number; 0 when it gives none.
  int32_t SelectedDay() const;

  CSkinButton ok_, close_;
};

// Today's day number on this PC: its local calendar day.
int32_t TodayOnThisPc();
