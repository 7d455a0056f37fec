#include "filetools/SyncSettingsDlg.h"

#include <shlobj.h>

#include "device/USBDisk.h"
#include "filetools/FileToolsRes.h"
#include "filetools/SyncStatusDlg.h"
#include "res/ui/UiRes.h"
#include "ui/LoadText.h"
#include "ui/MessageDlg.h"

namespace {

constexpr char kSettingsKey[] = "SOFTWARE\\Vorlane\\Tessel";

// A text value: the bytes the query returns, or up to an earlier zero.
std::string ReadText(HKEY key, const char* name) {
  char buf[256] = {};
  DWORD size = sizeof buf;
  DWORD type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) !=
      ERROR_SUCCESS)
    return {};
  std::string text(buf, std::min<DWORD>(size, sizeof buf));
  return text.substr(0, text.find('\0'));
}

// Written with its length and without a terminating zero.
void WriteText(HKEY key, const char* name, const std::string& text) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                 static_cast<DWORD>(text.size()));
}

std::string SpecialFolder(int csidl) {
  char path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE)) return {};
  return path;
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

bool IsFolder(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

int CALLBACK BrowseStatus(HWND browser, UINT msg, LPARAM lp, LPARAM) {
  if (msg == BFFM_SELCHANGED) {
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDListA(reinterpret_cast<LPITEMIDLIST>(lp), path))
      SendMessageA(browser, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
  }
  return 0;
}

}  // namespace

CSyncSettingsDlg::CSyncSettingsDlg(HWND owner)
    : CSkinDialog(IDD_SYNC_SETTINGS, owner, IDB_SKIN_DIALOG, kSkinKey) {}

void CSyncSettingsDlg::DoDataExchange(CDataExchange& dx) {
  dx.Text(IDC_SYNC_PC_PATH, pcFolder);
  dx.Text(IDC_SYNC_USB_PATH, driveFolder);
}

std::string CSyncSettingsDlg::DriveRoot() const {
  return std::string(1, theDisk.driveLetter ? theDisk.driveLetter : 'C') + ":\\";
}

bool CSyncSettingsDlg::OnInitDialog() {
  mode = 0;
  SetDlgItemTextA(Handle(), IDC_SYNC_FOLDER, LoadText(317).c_str());
  SetDlgItemTextA(Handle(), IDC_SYNC_FAVORITES, LoadText(318).c_str());
  SetDlgItemTextA(Handle(), IDC_SYNC_DOCUMENTS, LoadText(319).c_str());
  CheckRadioButton(Handle(), IDC_SYNC_FOLDER, IDC_SYNC_FAVORITES, IDC_SYNC_FOLDER);
  ReadSettings();
  OnFolder();  // the free pair's values, pushed into the edits
  CSkinDialog::OnInitDialog();
  ApplyJapaneseFont({IDC_SYNC_FOLDER, IDC_SYNC_FAVORITES, IDC_SYNC_DOCUMENTS, IDC_SYNC_PC_PATH,
                     IDC_SYNC_USB_PATH});
  struct {
    CSkinButton& button;
    int id, bitmap, text;
  } buttons[] = {{browsePc_, IDC_SYNC_PC_BROWSE, IDB_BTN_FOLDER_PC, 165},
                 {browseDrive_, IDC_SYNC_USB_BROWSE, IDB_BTN_FOLDER_USB, 166},
                 {ok_, IDOK, IDB_BTN_OK, 150},
                 {exit_, IDCANCEL, IDB_BTN_CLOSE, 151}};
  for (auto& b : buttons) {
    b.button.SubclassDlgItem(b.id, Handle());
    b.button.SetImage(b.bitmap, kSkinKey);
    b.button.SetHint(LoadText(b.text));
    b.button.SetSeeThrough();
  }
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  return true;
}

bool CSyncSettingsDlg::ProcessMessage(CMsg& m) {
  static const CMessageMap<CSyncSettingsDlg> map{
      OnCommand(IDC_SYNC_FOLDER, &CSyncSettingsDlg::OnFolder, BN_CLICKED),
      OnCommand(IDC_SYNC_FAVORITES, &CSyncSettingsDlg::OnFavorites, BN_CLICKED),
      OnCommand(IDC_SYNC_DOCUMENTS, &CSyncSettingsDlg::OnDocuments, BN_CLICKED),
      OnCommand(IDC_SYNC_PC_BROWSE, &CSyncSettingsDlg::OnBrowsePc, BN_CLICKED),
      OnCommand(IDC_SYNC_USB_BROWSE, &CSyncSettingsDlg::OnBrowseDrive, BN_CLICKED),
  };
  return map.Dispatch(this, m) || CSkinDialog::ProcessMessage(m);
}

void CSyncSettingsDlg::ReadSettings() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ | KEY_WRITE, &key) !=
      ERROR_SUCCESS)
    return;
  hostSyncPath = ReadText(key, "HostSyncPath");
  usbSyncPath = ReadText(key, "USBSyncPath");
  usbSyncFavo = ReadText(key, "USBSyncFavo");
  usbSyncDoc = ReadText(key, "USBSyncDoc");
  RegCloseKey(key);
}

void CSyncSettingsDlg::OnFolder() {
  mode = 0;
  pcFolder = hostSyncPath;
  driveFolder = DriveRoot() + usbSyncPath;
  UpdateData(false);
}

void CSyncSettingsDlg::OnFavorites() {
  mode = 1;
  pcFolder = SpecialFolder(CSIDL_FAVORITES);
  driveFolder = DriveRoot() + (usbSyncFavo.empty() ? "Favorites\\" : usbSyncFavo);
  UpdateData(false);
}

void CSyncSettingsDlg::OnDocuments() {
  mode = 2;
  pcFolder = SpecialFolder(CSIDL_PERSONAL);
  driveFolder = DriveRoot() + (usbSyncDoc.empty() ? "My Documents\\" : usbSyncDoc);
  UpdateData(false);
}

void CSyncSettingsDlg::OnBrowsePc() {
  Browse(IDC_SYNC_PC_PATH, 165);
}
void CSyncSettingsDlg::OnBrowseDrive() {
  Browse(IDC_SYNC_USB_PATH, 166);
}

void CSyncSettingsDlg::Browse(int edit, int captionText) {
  const std::string title = LoadText(captionText);
  BROWSEINFOA bi{};
  bi.hwndOwner = Handle();
  bi.lpszTitle = title.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
  bi.lpfn = BrowseStatus;
  std::string chosen;
  if (LPITEMIDLIST id = SHBrowseForFolderA(&bi)) {
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDListA(id, path)) chosen = path;
    CoTaskMemFree(id);
  }
  SetDlgItemTextA(Handle(), edit, chosen.c_str());  // a cancel empties it
}

void CSyncSettingsDlg::OnOK() {
  UpdateData(true);
  if (pcFolder.empty() || driveFolder.empty()) {
    CMessageDlg::Show(Handle(), MSG_FAILURE, LoadText(220));
    return;
  }
  pcFolder = WithSlash(pcFolder);
  driveFolder = WithSlash(driveFolder);
  for (const std::string* folder : {&pcFolder, &driveFolder}) {
    // A root such as "E:\" is taken as it is.
    if (folder->size() > 3 && !IsFolder(*folder) && !CreateDirectoryA(folder->c_str(), nullptr)) {
      CMessageDlg::Show(Handle(), MSG_FAILURE, LoadText(221));
      return;
    }
  }
  RunStatus(pcFolder, driveFolder);
  SaveSettings();
  EndDialog(IDOK);
}

void CSyncSettingsDlg::RunStatus(const std::string& pc, const std::string& drive) {
  CSyncStatusDlg status(pc, drive, Handle());
  status.DoModal();
}

void CSyncSettingsDlg::SaveSettings() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ | KEY_WRITE, &key) !=
      ERROR_SUCCESS)
    return;
  const std::string relative = driveFolder.size() > 3 ? driveFolder.substr(3) : std::string();
  if (IsDlgButtonChecked(Handle(), IDC_SYNC_FOLDER) == BST_CHECKED) {
    WriteText(key, "HostSyncPath", pcFolder);
    WriteText(key, "USBSyncPath", relative);
  } else if (IsDlgButtonChecked(Handle(), IDC_SYNC_FAVORITES) == BST_CHECKED) {
    WriteText(key, "USBSyncFavo", relative);
  } else {
    WriteText(key, "USBSyncDoc", relative);
  }
  RegCloseKey(key);
}
