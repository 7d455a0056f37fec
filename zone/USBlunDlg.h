// CUSBlunDlg: the partition dialog (template 215): the drive divided into one
// or two logical units behind which a CD unit stays; OK rewrites the unit
// table, formats the units and ejects the drive.
#pragma once

#include "zone/ZoneDivisionDlg.h"

class CUSBlunDlg : public CZoneDivisionDlg {
 public:
  CUSBlunDlg(HWND owner, ZoneContext& zone);

 protected:
  bool Prepare() override { return PreparePartition(zone_, &layout_); }
  DialogEnd Run() override { return RunPartition(zone_, layout_); }
  CZoneDivision& Division() override { return layout_.division; }

 private:
  PartitionLayout layout_;
};
