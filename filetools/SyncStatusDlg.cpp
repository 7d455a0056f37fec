#include "filetools/SyncStatusDlg.h"

#include <commctrl.h>

#include "device/USBDisk.h"
#include "filetools/FileToolsRes.h"
#include "res/ui/UiRes.h"
#include "ui/LoadText.h"
#include "ui/MessageDlg.h"

namespace {
constexpr COLORREF kListKey = 0x00FF9696;
constexpr COLORREF kListText = 0x707030;
constexpr COLORREF kCaption = 0x292129;
constexpr COLORREF kHeadingText = 0xF0F0F0;
constexpr COLORREF kBarColour = 0x00FF32;
constexpr int kBarRange = 128;
constexpr DWORD kListStyles = 0x31;  // grid lines, header drag and drop, full-row select

void AddColumn(HWND list, int index, const wchar_t* title, int width) {
  LVCOLUMNW col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  col.fmt = LVCFMT_LEFT;
  col.pszText = const_cast<wchar_t*>(title);
  col.cx = width;
  SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col));
}

void SetCell(HWND list, int item, int column, const std::wstring& text) {
  LVITEMW it{};
  it.mask = LVIF_TEXT;
  it.iItem = item;
  it.iSubItem = column;
  it.pszText = const_cast<wchar_t*>(text.c_str());
  SendMessageW(list, column ? LVM_SETITEMTEXTW : LVM_INSERTITEMW, static_cast<WPARAM>(item),
               reinterpret_cast<LPARAM>(&it));
}

}  // namespace

CSyncStatusDlg::CSyncStatusDlg(const std::string& pcFolder, const std::string& driveFolder,
                               HWND owner)
    : CSkinDialog(IDD_SYNC_STATUS, owner, IDB_SKIN_SYNCLIST, kListKey),
      pcFolder_(Utf8FromAnsi(pcFolder)),
      driveFolder_(Utf8FromAnsi(driveFolder)),
      plan_(files_, SyncKeepsCoarseTimes(pcFolder_, driveFolder_)) {}

// The drive's zones are FAT whatever the system reports for its letter
// (under Wine a letter shows the file system of the folder behind it).
bool SyncKeepsCoarseTimes(const std::string& pcFolder, const std::string& driveFolder) {
  const char letter = theDisk.driveLetter;
  const bool onDrive = letter && !driveFolder.empty() &&
                       (driveFolder[0] == letter || driveFolder[0] == letter - 'A' + 'a');
  return onDrive || VolumeKeepsCoarseTimes(pcFolder) || VolumeKeepsCoarseTimes(driveFolder);
}

bool CSyncStatusDlg::OnInitDialog() {
  SetDlgItemTextA(Handle(), IDC_STATUS_PC_LABEL, LoadText(320).c_str());
  SetDlgItemTextA(Handle(), IDC_STATUS_USB_LABEL, LoadText(321).c_str());
  CSkinDialog::OnInitDialog();
  if (theDisk.isWin2000)
    ApplyJapaneseFont(
        {IDC_STATUS_PROGRESS, IDC_STATUS_LIST, IDC_STATUS_PC_LABEL, IDC_STATUS_USB_LABEL});
  sync_.SubclassDlgItem(IDOK, Handle());
  sync_.SetImage(IDB_BTN_SYNC, kSkinKey);
  sync_.SetHint(LoadText(167));
  sync_.SetSeeThrough();
  exit_.SubclassDlgItem(IDCANCEL, Handle());
  exit_.SetImage(IDB_BTN_CLOSE, kSkinKey);
  exit_.SetHint(LoadText(151));
  exit_.SetSeeThrough();
  bar_.SubclassDlgItem(IDC_STATUS_PROGRESS, Handle());
  bar_.SetBarColour(kBarColour);
  SendMessageA(bar_, PBM_SETRANGE32, 0, kBarRange);
  SendMessageA(bar_, PBM_SETSTEP, 1, 0);
  SendMessageA(bar_, PBM_SETPOS, 0, 0);
  // The button's caption colour, hovered, normal and focused alike.
  for (int slot : {1, 3, 5}) sync_.SetStateColour(slot, kCaption, false);
  FillList();
  RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  return true;
}

// The names show as the system stores them (the wide list view), whatever
// the code page of the language.
void CSyncStatusDlg::FillList() {
  HWND list = Item(IDC_STATUS_LIST);
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  SendMessageW(list, LVM_SETTEXTCOLOR, 0, kListText);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, kListStyles, kListStyles);
  RECT rc;
  GetClientRect(list, &rc);
  const int half = (rc.right - rc.left) / 2;
  AddColumn(list, 0, L"Host", half);
  AddColumn(list, 1, L"  ", 30);
  AddColumn(list, 2, L"USB Drive", half);
  plan_.Build(pcFolder_, driveFolder_);
  int row = 0;
  for (const SyncItem& item : plan_.Items()) {
    const std::wstring marker = WideFromUtf8(SyncMarker(item.direction));
    SetCell(list, row, 0, WideFromUtf8(item.pcPath));
    SetCell(list, row, 1, marker);
    SetCell(list, row, 2, WideFromUtf8(item.drivePath));
    ++row;
  }
}

// The two headings sit on the skin's dark band: light text there.
bool CSyncStatusDlg::ProcessMessage(CMsg& m) {
  const bool handled = CSkinDialog::ProcessMessage(m);
  if (m.message == WM_CTLCOLORSTATIC) {
    const int id = GetDlgCtrlID(reinterpret_cast<HWND>(m.lParam));
    if (id == IDC_STATUS_PC_LABEL || id == IDC_STATUS_USB_LABEL)
      SetTextColor(reinterpret_cast<HDC>(m.wParam), kHeadingText);
  }
  return handled;
}

void CSyncStatusDlg::OnOK() {
  if (copied_) return;
  copied_ = true;
  const SyncFailure failure = RunSyncCopy(files_, plan_.Items(), [this](int pos) {
    SendMessageA(bar_, PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    UpdateWindow(bar_);
  });
  ReportSyncResult(failure.error, AnsiFromUtf8(failure.path));
  EndDialog(IDOK);
}

void CSyncStatusDlg::ReportSyncResult(uint32_t error, const std::string& path) {
  CMessageDlg::Show(Handle(), error ? MSG_FAILURE : MSG_SUCCESS,
                    SyncResultMessage(error, path, [](int n) { return LoadText(n); }));
}
