#include "filetools/FileToolsCommands_win.h"

#include "filetools/FileEncryptDlg.h"
#include "filetools/SyncSettingsDlg.h"

void RunFileEncryption(IPanelHost& panel) {
  CFileEncryptDlg dlg(panel.PanelWindow());
  dlg.DoModal();
}

void RunFileSynchronize(IPanelHost& panel) {
  CSyncSettingsDlg dlg(panel.PanelWindow());
  dlg.DoModal();
}
