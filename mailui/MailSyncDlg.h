// The mail dialogs of the menu's "Mail Synchronize" (skin 139 each):
//   CMailSyncDlg (196)    the direction: PC to drive or drive to PC;
//   CMailCopyDlg (198)    the copy of the PC's Outlook data to the drive, all
//                         of it or a period picked in CCalendarDlg;
//   CMailAccountDlg (197) an account folder of the drive: this PC's own is
//                         synchronised back into Outlook, another one's store
//                         is attached to Outlook (mail state MAIL_LOGGED_IN).
// Each runs modally, one object per use; the mail library's calls happen on
// the calling (user-interface) thread, which has COM initialised.
#pragma once

#include "base/WinHandles_win.h"
#include "device/USBDisk.h"
#include "mailui/MailLibrary.h"
#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"

class CMailSyncDlg : public CSkinDialog {
 public:
  CMailSyncDlg(HWND owner, CUSBDisk& disk, const MailLibrary& library);

 protected:
  bool OnInitDialog() override;
  bool ProcessMessage(CMsg& m) override;

 private:
  void OnToUsb();
  void OnToPc();

  CUSBDisk& disk_;
  const MailLibrary& library_;
  CSkinButton toUsb_, toPc_, close_;
  CGdiObject<HFONT> koreanFont_;
};
