// CMailCopyDlg: the copy of the PC's Outlook data to the drive (template
// 198): everything, or the items last modified in a period of whole days
// picked with the date picker. See MailSyncDlg.h.
#pragma once

#include <cstdint>

#include "device/USBDisk.h"
#include "mailui/MailDates.h"
#include "mailui/MailLibrary.h"
#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"

class CFormatDlg;

class CMailCopyDlg : public CSkinDialog {
 public:
  CMailCopyDlg(HWND owner, CUSBDisk& disk, const MailLibrary& library);

  COleDate m_dtStart, m_dtEnd;
  int32_t m_nStartDay = 0, m_nEndDay = 0;
  CFormatDlg* m_pWaitDlg = nullptr;  // the wait popup while a copy runs (its worker's)

  // How long the popup stays after the copy (tests shorten it).
  DWORD closeDelayMs = 3000;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  bool ProcessMessage(CMsg& m) override;

 private:
  void OnAll();
  void OnPeriod();
  void EnableDates(bool on);
  void OnStartFocus();
  void OnEndFocus();
  void PickDate(int editId, COleDate& date);
  int CopyBehindWaitPopup(int32_t startDay, int32_t endDay);

  CUSBDisk& disk_;
  const MailLibrary& library_;
  CSkinButton ok_, close_;
  bool picking_ = false;
};
