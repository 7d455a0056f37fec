// CMailAccountDlg: the account folders of "X:\Outlook Data\" on the drive
// (template 197). Login with this PC's own account (computer name, "-", user
// name, letter case counting) brings the drive's data back into Outlook;
// with another one it attaches that account's store to Outlook and the mail
// state becomes MAIL_LOGGED_IN. See MailSyncDlg.h.
#pragma once

#include <string>
#include <vector>

#include "device/USBDisk.h"
#include "mailui/MailLibrary.h"
#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"

class CMailAccountDlg : public CSkinDialog {
 public:
  CMailAccountDlg(HWND owner, CUSBDisk& disk, const MailLibrary& library);

  // "X:\Outlook Data\" of the drive's letter (tests point it elsewhere).
  std::string dataFolder;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  CUSBDisk& disk_;
  const MailLibrary& library_;
  CSkinButton login_, close_;
};

// The account folders in `dataFolder` (ending in a backslash), in the order found.
std::vector<std::string> ListAccountFolders(const std::string& dataFolder);
