#include "mailui/MailCommands_win.h"

#include "device/USBDisk.h"
#include "mailui/MailLibrary.h"
#include "mailui/MailSyncDlg.h"

void RunMailSynchronize(IPanelHost& panel) {
  CMailSyncDlg dialog(panel.PanelWindow(), theDisk, TheMailLibrary());
  dialog.DoModal();
  panel.UpdateUsage();
}

void RunMailLogout(IPanelHost&) {
  TheMailLibrary().LogoutOutlook();
  theDisk.mailState = MAIL_READY;
}
