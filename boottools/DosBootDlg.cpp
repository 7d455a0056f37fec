#include "boottools/DosBootDlg.h"

#include <shellapi.h>
#include <shlobj.h>

#include "boottools/BootToolsRes.h"
#include "device/Explorer_win.h"
#include "device/USBDisk.h"
#include "res/ui/UiRes.h"
#include "ui/LoadText.h"
#include "ui/MessageDlg.h"

namespace {

int CALLBACK BrowseStatus(HWND browser, UINT msg, LPARAM lp, LPARAM) {
  if (msg == BFFM_SELCHANGED) {
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDListA(reinterpret_cast<LPITEMIDLIST>(lp), path))
      SendMessageA(browser, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
  }
  return 0;
}

// The home folder the program runs from after the start-up hand-over.
std::string HomeFolder() {
  char path[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathA(nullptr, path, CSIDL_APPDATA, FALSE)) return {};
  return std::string(path) + "\\Tessel";
}

}  // namespace

CDosBootDlg::CDosBootDlg(HWND owner)
    : CSkinDialog(IDD_DOS_BOOT, owner, IDB_SKIN_DIALOG, kSkinKey) {}

void CDosBootDlg::DoDataExchange(CDataExchange& dx) {
  dx.Text(IDC_DB_FOLDER, dosFolder);
  dx.Text(IDC_DB_INFO, info);
}

bool CDosBootDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  ApplyJapaneseFont({IDC_DB_INFO, IDC_DB_BROWSE, IDC_DB_FOLDER});
  struct {
    CSkinButton& button;
    int id, bitmap, text;
  } buttons[] = {{browse_, IDC_DB_BROWSE, IDB_BTN_FILES, 164},
                 {ok_, IDOK, IDB_BTN_OK, 150},
                 {exit_, IDCANCEL, IDB_BTN_CLOSE, 151}};
  for (auto& b : buttons) {
    b.button.SubclassDlgItem(b.id, Handle());
    b.button.SetImage(b.bitmap, kSkinKey);
    b.button.SetHint(LoadText(b.text));
    b.button.SetSeeThrough();
  }
  info = LoadText(310);
  UpdateData(false);
  CheckRadioButton(Handle(), IDC_DB_FAT16, IDC_DB_FAT32, IDC_DB_FAT16);
  return true;
}

bool CDosBootDlg::ProcessMessage(CMsg& m) {
  static const CMessageMap<CDosBootDlg> map{
      OnCommand(IDC_DB_BROWSE, &CDosBootDlg::OnBrowse, BN_CLICKED),
  };
  return map.Dispatch(this, m) || CSkinDialog::ProcessMessage(m);
}

bool CDosBootDlg::ChooseFolder(std::string& folder) {
  BROWSEINFOA bi{};
  bi.hwndOwner = Handle();
  bi.lpszTitle = "Select the DOS folder";
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
  bi.lpfn = BrowseStatus;
  LPITEMIDLIST id = SHBrowseForFolderA(&bi);
  if (!id) return false;
  char path[MAX_PATH] = {};
  const bool ok = SHGetPathFromIDListA(id, path) != 0;
  CoTaskMemFree(id);
  folder = path;
  return ok;
}

void CDosBootDlg::OnBrowse() {
  std::string chosen;
  if (!ChooseFolder(chosen)) {
    dosFolder.clear();  // the edit keeps what it shows
    return;
  }
  dosFolder = chosen;
  SetDlgItemTextA(Handle(), IDC_DB_FOLDER, dosFolder.c_str());
}

void CDosBootDlg::OpenDriveFolder(const std::string& root) {
  ShellExecuteA(nullptr, "open", root.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// The program's main file ("Tessel.exe", string 200) copied from the home
// folder back onto the new volume; its result does not change the run's.
void CDosBootDlg::PutProgramBack(char letter) {
  char name[MAX_PATH] = {};
  if (!LoadStringA(GetModuleHandleA(nullptr), 200, name, sizeof name)) return;
  if (std::string(name) == "EMPTY") return;
  const std::string source = HomeFolder() + "\\" + name;
  if (GetFileAttributesA(source.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  const std::string target = std::string(1, letter) + ":\\" + name;
  SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  CopyFileA(source.c_str(), target.c_str(), FALSE);
}

void CDosBootDlg::OnOK() {
  if (dosFolder.empty()) return;  // no folder chosen: the dialog stays
  if (CMessageDlg::Show(Handle(), MSG_QUESTION, LoadText(204)) == IDOK) {
    UpdateData(true);
    fat32 = IsDlgButtonChecked(Handle(), IDC_DB_FAT32) == BST_CHECKED;
    dosboot::CDosBootWriter writer(theDisk, Host());
    const dosboot::Result result = writer.Run(!fat32, dosFolder);
    if (result == dosboot::Result::kNoDevice) {
      CMessageDlg::Show(Handle(), MSG_FAILURE, LoadText(200));
    } else {
      const char letter = theDisk.driveLetter;
      if (result == dosboot::Result::kDone) {
        PutProgramBack(letter);
        CMessageDlg::Show(Handle(), MSG_SUCCESS, LoadText(209));
      } else {
        CMessageDlg::Show(Handle(), MSG_FAILURE, LoadText(210));
      }
      OpenDriveFolder(std::string(1, letter) + ":\\");
    }
  }
  EnumWindows(RefreshExplorerWindows, 0);
  EndDialog(IDOK);
}
