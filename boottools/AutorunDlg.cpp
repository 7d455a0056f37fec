#include "boottools/AutorunDlg.h"

#include <commdlg.h>

#include <cstring>

#include "boottools/AutorunHost_win.h"
#include "boottools/BootToolsRes.h"
#include "device/USBDisk.h"
#include "res/ui/UiRes.h"
#include "ui/LoadText.h"

namespace {

constexpr DWORD kNameBufferSize = 65535;

// The open-file dialog's answer: one full path, or a folder and its names.
std::vector<std::string> ChosenFiles(const char* buffer) {
  const std::string first = buffer;
  if (first.empty()) return {};
  const char* next = buffer + first.size() + 1;
  if (!*next) return {first};
  const std::string folder = first.back() == '\\' ? first : first + "\\";
  std::vector<std::string> files;
  for (; *next; next += std::strlen(next) + 1) files.push_back(folder + next);
  return files;
}

}  // namespace

CAutorunDlg::CAutorunDlg(HWND owner) : CSkinDialog(IDD_AUTORUN, owner, IDB_SKIN_DIALOG, kSkinKey) {}

void CAutorunDlg::DoDataExchange(CDataExchange& dx) {
  dx.Text(IDC_AR_EDIT, job);
}

bool CAutorunDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  ApplyJapaneseFont(
      {IDC_AR_INF, IDC_AR_FILES, IDC_AR_WWW, IDC_AR_SELECT, IDC_AR_TEST, IDC_AR_EDIT});
  struct {
    CSkinButton& button;
    int id, bitmap, text;
  } buttons[] = {{select_, IDC_AR_SELECT, IDB_BTN_FILES, 162},
                 {test_, IDC_AR_TEST, IDB_BTN_RUN, 163},
                 {ok_, IDOK, IDB_BTN_OK, 150},
                 {exit_, IDCANCEL, IDB_BTN_CLOSE, 151}};
  for (auto& b : buttons) {
    b.button.SubclassDlgItem(b.id, Handle());
    b.button.SetImage(b.bitmap, kSkinKey);
    b.button.SetHint(LoadText(b.text));
    b.button.SetSeeThrough();
  }
  mode = autorun::ModeOf(job);
  SendDlgItemMessageA(Handle(), IDC_AR_EDIT, EM_SETREADONLY, mode != autorun::kModeWeb, 0);
  pushing_ = true;
  UpdateData(false);
  pushing_ = false;
  SetDlgItemTextA(Handle(), IDC_AR_INF, LoadText(309).c_str());
  SetDlgItemTextA(Handle(), IDC_AR_FILES, LoadText(307).c_str());
  SetDlgItemTextA(Handle(), IDC_AR_WWW, LoadText(308).c_str());
  const int radio = mode == autorun::kModeAutorunInf ? IDC_AR_INF
                    : mode == autorun::kModeWeb      ? IDC_AR_WWW
                                                     : IDC_AR_FILES;
  CheckRadioButton(Handle(), IDC_AR_FILES, IDC_AR_INF, radio);
  return true;
}

bool CAutorunDlg::ProcessMessage(CMsg& m) {
  static const CMessageMap<CAutorunDlg> map{
      OnCommand(IDC_AR_INF, &CAutorunDlg::OnAutorunInf, BN_CLICKED),
      OnCommand(IDC_AR_FILES, &CAutorunDlg::OnFiles, BN_CLICKED),
      OnCommand(IDC_AR_WWW, &CAutorunDlg::OnWeb, BN_CLICKED),
      OnCommand(IDC_AR_EDIT, &CAutorunDlg::OnEditChange, EN_CHANGE),
      OnCommand(IDC_AR_SELECT, &CAutorunDlg::OnSelectFiles, BN_CLICKED),
      OnCommand(IDC_AR_TEST, &CAutorunDlg::OnTest, BN_CLICKED),
  };
  return map.Dispatch(this, m) || CSkinDialog::ProcessMessage(m);
}

void CAutorunDlg::SetMode(autorun::Mode m, const std::string& newJob) {
  mode = m;
  SendDlgItemMessageA(Handle(), IDC_AR_EDIT, EM_SETREADONLY, m != autorun::kModeWeb, 0);
  job = newJob;
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  pushing_ = true;
  UpdateData(false);
  pushing_ = false;
}

void CAutorunDlg::OnAutorunInf() {
  SetMode(autorun::kModeAutorunInf, autorun::kAutorunInfJob);
}
void CAutorunDlg::OnFiles() {
  SetMode(autorun::kModeFiles, "");
}
void CAutorunDlg::OnWeb() {
  SetMode(autorun::kModeWeb, "http://");
}

void CAutorunDlg::OnEditChange() {
  if (!pushing_) UpdateData(true);
}

void CAutorunDlg::OnSelectFiles() {
  if (mode == autorun::kModeAutorunInf) return;
  std::vector<std::string> files;
  if (!ChooseFiles(files)) return;
  job = autorun::JoinFiles(files);
  pushing_ = true;
  UpdateData(false);
  pushing_ = false;
}

bool CAutorunDlg::ChooseFiles(std::vector<std::string>& files) {
  std::string names(kNameBufferSize, '\0');
  const std::string start = std::string(1, theDisk.driveLetter ? theDisk.driveLetter : 'C') + ":\\";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;  // the 76-byte structure
  ofn.hwndOwner = Handle();
  ofn.lpstrFilter = "All Files (*.*)\0*.*\0";
  ofn.lpstrFile = names.data();
  ofn.nMaxFile = kNameBufferSize;
  ofn.lpstrInitialDir = start.c_str();
  // The process's current folder stays where it was: left on the drive, it
  // would hold the volume open, so that its lock (zone switch, DOS Boot) and
  // its safe removal fail, and the launcher's programs would start there.
  ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameA(&ofn)) return false;
  files = ChosenFiles(names.c_str());
  return !files.empty();
}

void CAutorunDlg::OnTest() {
  UpdateData(true);
  RunAutorunJob();
}

autorun::IAutorunHost& CAutorunDlg::Host() {
  static CWinAutorunHost host;
  return host;
}

void CAutorunDlg::RunAutorunJob() {
  const char second = theDisk.lunCount == 2 ? theDisk.secondDriveLetter : 0;
  autorun::CAutorunRunner(Host()).RunAutorunJob(job, theDisk.driveLetter, second);
}

void CAutorunDlg::OnOK() {
  char text[256] = {};
  GetDlgItemTextA(Handle(), IDC_AR_EDIT, text, sizeof text);
  job = autorun::JobOnOk(mode, text);
  EndDialog(IDOK);
}
