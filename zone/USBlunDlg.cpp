#include "zone/USBlunDlg.h"

#include "zone/ZoneRes.h"

CUSBlunDlg::CUSBlunDlg(HWND owner, ZoneContext& zone)
    : CZoneDivisionDlg(IDD_PARTITION, owner, zone,
                       {IDC_PARTITION_PROGRESS, IDC_PARTITION_SLIDER, IDC_PARTITION_UNIT0,
                        IDC_PARTITION_UNIT1, IDC_PARTITION_TOTAL, IDC_PARTITION_UNIT0_LABEL,
                        IDC_PARTITION_UNIT1_LABEL, IDC_PARTITION_TOTAL_LABEL, 328, 329}) {}
