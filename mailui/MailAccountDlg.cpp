#include "mailui/MailAccountDlg.h"

#include <cstdio>

#include "mailui/MailDates.h"
#include "mailui/MailRes.h"
#include "res/ui/UiRes.h"
#include "ui/FlowUi.h"
#include "ui/LoadText.h"
#include "ui/MessageDlg.h"

std::vector<std::string> ListAccountFolders(const std::string& dataFolder) {
  const std::string pattern = dataFolder + "*.*";
  std::vector<DataFolderEntry> entries;
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA(pattern.c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      entries.push_back({fd.cFileName, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(find, &fd));
    FindClose(find);
  }
  return AccountFolders(entries);
}

CMailAccountDlg::CMailAccountDlg(HWND owner, CUSBDisk& disk, const MailLibrary& library)
    : CSkinDialog(IDD_MAILACCOUNT, owner, IDB_SKIN_DIALOG, kSkinKey),
      disk_(disk),
      library_(library) {
  char folder[32];
  std::snprintf(folder, sizeof folder, "%c:\\Outlook Data\\", disk.driveLetter);
  dataFolder = folder;
}

bool CMailAccountDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  library_.InitSyncMail(disk_.driveLetter);
  ApplyJapaneseFont({IDC_MAILACCOUNT_LIST, IDC_MAILACCOUNT_PROMPT});
  login_.SubclassDlgItem(IDOK, Handle());
  login_.SetImage(IDB_BTN_OK, kSkinKey);
  login_.SetHint(LoadText(156));
  login_.SetSeeThrough();
  close_.SubclassDlgItem(IDCANCEL, Handle());
  close_.SetImage(IDB_BTN_CLOSE_ROUND, kSkinKey);
  close_.SetHint(LoadText(151));
  close_.SetSeeThrough();
  SetDlgItemTextA(Handle(), IDC_MAILACCOUNT_PROMPT, LoadText(323).c_str());
  const HWND list = Item(IDC_MAILACCOUNT_LIST);
  for (const std::string& name : ListAccountFolders(dataFolder))
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  if (SendMessageA(list, LB_GETCOUNT, 0, 0) > 0) SendMessageA(list, LB_SETCURSEL, 0, 0);
  SetFocus(list);
  return false;
}

void CMailAccountDlg::OnOK() {
  const HWND list = Item(IDC_MAILACCOUNT_LIST);
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  if (count <= 0) {
    CMessageDlg::Show(Handle(), MSG_FAILURE, LoadText(228));
    EndDialog(IDOK);
    return;
  }
  LRESULT index = SendMessageA(list, LB_GETCURSEL, 0, 0);
  if (index == LB_ERR) index = 0;
  std::string selected(static_cast<size_t>(SendMessageA(list, LB_GETTEXTLEN, index, 0)) + 1, '\0');
  SendMessageA(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(selected.data()));
  selected.resize(std::char_traits<char>::length(selected.c_str()));

  char computer[64] = {}, user[64] = {};
  DWORD size = sizeof computer;
  GetComputerNameA(computer, &size);
  size = sizeof user;
  GetUserNameA(user, &size);

  MessageKind kind;
  int text;
  if (IsOwnAccount(selected, computer, user)) {
    const bool ok = library_.SyncMailItem() == 1;
    kind = ok ? MSG_SUCCESS : MSG_FAILURE;
    text = ok ? 224 : 225;
  } else {
    const bool ok = library_.LoginOutlook(selected.data()) == 1;
    if (ok) {
      disk_.mailState = MAIL_LOGGED_IN;
      EnableWindow(login_, FALSE);
    }
    kind = ok ? MSG_SUCCESS : MSG_FAILURE;
    text = ok ? 226 : 227;
  }
  CMessageDlg::Show(Handle(), kind, LoadText(text));
  EndDialog(IDOK);
}
