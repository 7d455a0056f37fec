#include "zone/ResizeDlg.h"

#include "zone/ZoneRes.h"

CResizeDlg::CResizeDlg(HWND owner, ZoneContext& zone)
    : CZoneDivisionDlg(IDD_RESIZE, owner, zone,
                       {IDC_RESIZE_PROGRESS, IDC_RESIZE_SLIDER, IDC_RESIZE_PUBLIC,
                        IDC_RESIZE_PRIVATE, IDC_RESIZE_TOTAL, IDC_RESIZE_PUBLIC_LABEL,
                        IDC_RESIZE_PRIVATE_LABEL, IDC_RESIZE_TOTAL_LABEL, 315, 314}) {}
