// CResizeDlg: the resize dialog (template 130): the border between the public
// and the private zone of the current unit; OK re-divides and formats both.
#pragma once

#include "zone/ZoneDivisionDlg.h"

class CResizeDlg : public CZoneDivisionDlg {
 public:
  CResizeDlg(HWND owner, ZoneContext& zone);

 protected:
  bool Prepare() override { return PrepareResize(zone_, &division_); }
  DialogEnd Run() override { return RunResize(zone_, division_); }
  CZoneDivision& Division() override { return division_; }

 private:
  CZoneDivision division_;
};
