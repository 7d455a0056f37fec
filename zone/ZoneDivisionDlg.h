// The common half of the resize dialog (CResizeDlg) and the partition dialog
// (CUSBlunDlg): a progress bar for the first part, a vertical slider of 128
// steps for the second (its top is the largest second part), two MiB edits
// and the total, kept in step through CZoneDivision.
#pragma once

#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"
#include "ui/SkinProgress_win.h"
#include "zone/ZoneSizes.h"

class CZoneDivisionDlg : public CSkinDialog {
 public:
  struct Controls {
    int progress, slider, firstEdit, secondEdit, total;
    int firstLabel, secondLabel, totalLabel;
    int firstText, secondText;  // label texts
  };
  CZoneDivisionDlg(int templateId, HWND owner, ZoneContext& zone, const Controls& controls);

 protected:
  // Reads the division from the drive; false: the dialog does not open.
  virtual bool Prepare() = 0;
  // OK: the flow behind it; Ended closes the dialog with OK.
  virtual DialogEnd Run() = 0;
  virtual CZoneDivision& Division() = 0;

  bool OnInitDialog() override;
  void OnOK() override;
  bool ProcessMessage(CMsg& m) override;

  ZoneContext& zone_;

 private:
  void OnFirstChanged();
  void OnSecondChanged();
  LRESULT OnVScroll(WPARAM, LPARAM);
  // The controls from the division; `slider` moves the slider too.
  void Show(bool slider);
  // The number in edit `id` while the user types in it (false otherwise).
  bool EditedValue(int id, uint32_t* mib);

  Controls c_;
  bool updating_ = false;
  CSkinButton ok_, exit_;
  CSkinProgress progress_;
  CSeeThroughSlider slider_;
};
