#include "filetools/FileEncryptDlg.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstring>

#include "device/USBDisk.h"
#include "filetools/FilePasswordDlg.h"
#include "filetools/FileToolsRes.h"
#include "filetools/ZipHint_win.h"
#include "res/ui/UiRes.h"
#include "ui/FlowUi_win.h"
#include "ui/LoadText.h"
#include "ui/MessageDlg.h"

namespace {
constexpr int kPasswordLimit = 16;
constexpr int kBarRange = 64;
constexpr COLORREF kBarColour = 0x00FF32;
constexpr DWORD kNameBufferSize = 65535;
}  // namespace

std::vector<std::string> ChosenFiles(const char* buffer) {
  std::vector<std::string> files;
  const std::string first = buffer;
  const char* next = buffer + first.size() + 1;
  if (first.empty()) return files;
  if (!*next) return {first};  // one file: a full path
  const std::string folder = first.back() == '\\' ? first : first + "\\";
  for (; *next; next += std::strlen(next) + 1) files.push_back(folder + next);
  return files;
}

CFileEncryptDlg::CFileEncryptDlg(HWND owner)
    : CSkinDialog(IDD_FILE_ENCRYPT, owner, IDB_SKIN_DIALOG, kSkinKey),
      CFileEncryptor(static_cast<IFileEncryptUi&>(*this)) {}

void CFileEncryptDlg::DoDataExchange(CDataExchange& dx) {
  dx.Text(IDC_ENC_PASSWORD, password);
}

bool CFileEncryptDlg::OnInitDialog() {
  g_pEncryptDlg = this;
  CSkinDialog::OnInitDialog();
  ApplyJapaneseFont({IDC_ENC_PASSWORD_LABEL, IDC_ENC_REPLACE, IDC_ENC_PROGRESS, IDC_ENC_PASSWORD});
  encrypt_.SubclassDlgItem(IDOK, Handle());
  encrypt_.SetImage(IDB_BTN_ENCRYPT, kSkinKey);
  encrypt_.SetHint(LoadText(160));
  decrypt_.SubclassDlgItem(IDC_ENC_DECRYPT, Handle());
  decrypt_.SetImage(IDB_BTN_DECRYPT, kSkinKey);
  decrypt_.SetHint(LoadText(161));
  exit_.SubclassDlgItem(IDCANCEL, Handle());
  exit_.SetImage(IDB_BTN_CLOSE, kSkinKey);
  exit_.SetHint(LoadText(151));
  for (CSkinButton* b : {&encrypt_, &decrypt_, &exit_}) b->SetSeeThrough();
  SetDlgItemTextA(Handle(), IDC_ENC_PASSWORD_LABEL, LoadText(300).c_str());
  SetDlgItemTextA(Handle(), IDC_ENC_REPLACE, LoadText(305).c_str());
  CheckDlgButton(Handle(), IDC_ENC_REPLACE, BST_CHECKED);
  bar_.SubclassDlgItem(IDC_ENC_PROGRESS, Handle());
  bar_.SetBarColour(kBarColour);
  SendMessageA(bar_, PBM_SETRANGE32, 0, kBarRange);
  SendMessageA(bar_, PBM_SETSTEP, 1, 0);
  SendMessageA(bar_, PBM_SETPOS, 0, 0);
  SendDlgItemMessageA(Handle(), IDC_ENC_PASSWORD, EM_LIMITTEXT, kPasswordLimit, 0);
  // The see-through labels changed text and font after the first paint.
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  SetFocus(Item(IDC_ENC_PASSWORD));
  return false;  // the focus is set
}

bool CFileEncryptDlg::ProcessMessage(CMsg& m) {
  static const CMessageMap<CFileEncryptDlg> map{
      OnCommand(IDC_ENC_DECRYPT, &CFileEncryptDlg::OnDecrypt, BN_CLICKED),
  };
  return map.Dispatch(this, m) || CSkinDialog::ProcessMessage(m);
}

bool CFileEncryptDlg::ReplaceBox() const {
  return IsDlgButtonChecked(Handle(), IDC_ENC_REPLACE) == BST_CHECKED;
}

void CFileEncryptDlg::SetBar(int pos) {
  SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
  UpdateWindow(bar_);
}

void CFileEncryptDlg::OnOK() {
  UpdateData(true);
  if (password.empty()) {
    CMessageDlg::Show(Handle(), MSG_FAILURE, LoadText(245));
    return;
  }
  CZipHint hintDlg(Handle());
  hintDlg.DoModal();
  hint = hintDlg.hint;  // empty after a cancel
  std::vector<std::string> files;
  if (ChooseFiles(false, files)) {
    const std::vector<std::string> failed = EncryptBatch(
        files, [this] { return ReplaceBox(); }, [this](int pos) { SetBar(pos); });
    CMessageDlg::Show(Handle(), failed.empty() ? MSG_SUCCESS : MSG_FAILURE,
                      BatchEndMessage(false, failed, [](int n) { return LoadText(n); }));
    BackToHomeFolder();
  }
  Post(WM_CLOSE);
}

void CFileEncryptDlg::OnDecrypt() {
  std::vector<std::string> files;
  if (ChooseFiles(true, files)) {
    UpdateData(true);  // an empty password is allowed: the component asks
    const std::vector<std::string> failed = DecryptBatch(
        files, [this] { return ReplaceBox(); }, [this](int pos) { SetBar(pos); });
    BackToHomeFolder();
    const bool complete = failed.empty() && g_nAbandonedFiles == 0;
    if (g_nAbandonedFiles == 0) CWinFlowUi(Handle()).RefreshExplorerWindows();
    CMessageDlg::Show(Handle(), complete ? MSG_SUCCESS : MSG_FAILURE,
                      BatchEndMessage(true, failed, [](int n) { return LoadText(n); }));
  }
  Post(WM_CLOSE);
}

bool CFileEncryptDlg::ChooseFiles(bool containers, std::vector<std::string>& files) {
  std::string names(kNameBufferSize, '\0');
  const std::string start = std::string(1, theDisk.driveLetter ? theDisk.driveLetter : 'C') + ":\\";
  OPENFILENAMEA ofn{};
  // The structure of the older common dialog, as every system has it.
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  ofn.hwndOwner = Handle();
  ofn.lpstrFile = names.data();
  ofn.nMaxFile = kNameBufferSize;
  ofn.lpstrInitialDir = start.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
  if (containers) {
    ofn.lpstrFilter = "Encryption Files (*.~sk)\0*.~sk\0All Files (*.*)\0*.*\0";
    ofn.lpstrDefExt = "~sk";
  } else {
    ofn.lpstrFilter = "All Files (*.*)\0*.*\0";
  }
  if (!GetOpenFileNameA(&ofn)) return false;
  files = ChosenFiles(names.c_str());
  return !files.empty();
}

// The program's own folder, where it runs after the start-up hand-over.
void CFileEncryptDlg::BackToHomeFolder() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  if (!n || n >= sizeof path) return;
  std::string folder(path, n);
  folder.resize(folder.find_last_of('\\') + 1);
  SetCurrentDirectoryA(folder.c_str());
}

void CFileEncryptDlg::ShowIncorrectPassword() {
  CMessageDlg::Show(Handle(), MSG_FAILURE, LoadText(201));
}

bool CFileEncryptDlg::AskPassword(const std::string& fileName, const std::string& containerHint,
                                  std::string& typed) {
  CFilePasswordDlg prompt(Handle());
  prompt.fileName = fileName;
  prompt.hint = containerHint;
  if (prompt.DoModal() != IDOK) return false;
  typed = prompt.password;
  return true;
}
