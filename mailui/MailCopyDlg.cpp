#include "mailui/MailCopyDlg.h"

#include <thread>

#include "mailui/CalendarDlg.h"
#include "mailui/MailRes.h"
#include "res/ui/UiRes.h"
#include "ui/FlowUi.h"
#include "ui/FormatDlg.h"
#include "ui/LoadText.h"
#include "ui/MessageDlg.h"

namespace {

// The wait popup that tells the thread waiting for it when it is shown.
class CShownWaitDlg : public CFormatDlg {
 public:
  HANDLE shown = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ~CShownWaitDlg() override { CloseHandle(shown); }

 protected:
  bool OnInitDialog() override {
    const bool focus = CFormatDlg::OnInitDialog();
    SetEvent(shown);
    return focus;
  }
};

COleDate DateOfDay(int32_t day) {
  return {static_cast<double>(day), true};
}

}  // namespace

CMailCopyDlg::CMailCopyDlg(HWND owner, CUSBDisk& disk, const MailLibrary& library)
    : CSkinDialog(IDD_MAILCOPY, owner, IDB_SKIN_DIALOG, kSkinKey), disk_(disk), library_(library) {}

bool CMailCopyDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  library_.InitSyncMail(disk_.driveLetter);
  ApplyJapaneseFont({IDC_MAILCOPY_START, IDC_MAILCOPY_END, IDC_MAILCOPY_START_LABEL,
                     IDC_MAILCOPY_END_LABEL, IDC_MAILCOPY_ALL, IDC_MAILCOPY_PERIOD});
  ok_.SubclassDlgItem(IDOK, Handle());
  ok_.SetImage(IDB_BTN_OK, kSkinKey);
  ok_.SetHint(LoadText(150));
  ok_.SetSeeThrough();
  close_.SubclassDlgItem(IDCANCEL, Handle());
  close_.SetImage(IDB_BTN_CLOSE, kSkinKey);
  close_.SetHint(LoadText(151));
  close_.SetSeeThrough();
  const struct {
    int id, text;
  } texts[] = {{IDC_MAILCOPY_ALL, 322},
               {IDC_MAILCOPY_PERIOD, 325},
               {IDC_MAILCOPY_START_LABEL, 326},
               {IDC_MAILCOPY_END_LABEL, 327}};
  for (const auto& t : texts) SetDlgItemTextA(Handle(), t.id, LoadText(t.text).c_str());
  CheckRadioButton(Handle(), IDC_MAILCOPY_ALL, IDC_MAILCOPY_PERIOD, IDC_MAILCOPY_ALL);
  m_dtStart = m_dtEnd = DateOfDay(TodayOnThisPc());
  SetDlgItemTextA(Handle(), IDC_MAILCOPY_START, FormatMailDate(m_dtStart).c_str());
  SetDlgItemTextA(Handle(), IDC_MAILCOPY_END, FormatMailDate(m_dtEnd).c_str());
  EnableDates(false);
  SetFocus(Item(IDC_MAILCOPY_ALL));
  return false;
}

bool CMailCopyDlg::ProcessMessage(CMsg& m) {
  static const CMessageMap<CMailCopyDlg> map{
      ::OnCommand(IDC_MAILCOPY_ALL, &CMailCopyDlg::OnAll, BN_CLICKED),
      ::OnCommand(IDC_MAILCOPY_PERIOD, &CMailCopyDlg::OnPeriod, BN_CLICKED),
      ::OnCommand(IDC_MAILCOPY_START, &CMailCopyDlg::OnStartFocus, EN_SETFOCUS),
      ::OnCommand(IDC_MAILCOPY_END, &CMailCopyDlg::OnEndFocus, EN_SETFOCUS),
  };
  return map.Dispatch(this, m) || CSkinDialog::ProcessMessage(m);
}

void CMailCopyDlg::EnableDates(bool on) {
  EnableWindow(Item(IDC_MAILCOPY_START), on);
  EnableWindow(Item(IDC_MAILCOPY_END), on);
}

void CMailCopyDlg::OnAll() {
  EnableDates(false);
}

void CMailCopyDlg::OnPeriod() {
  EnableDates(true);
}

void CMailCopyDlg::OnStartFocus() {
  PickDate(IDC_MAILCOPY_START, m_dtStart);
}

void CMailCopyDlg::OnEndFocus() {
  PickDate(IDC_MAILCOPY_END, m_dtEnd);
}

void CMailCopyDlg::PickDate(int editId, COleDate& date) {
  if (picking_) return;
  picking_ = true;
  SetFocus(Handle());
  // Owned by this dialog, so that the copy cannot start while a day is picked.
  CCalendarDlg picker(Handle());
  if (picker.DoModal() == IDOK) {
    if (picker.m_nPickedDay == 0) {
      SetDlgItemTextA(Handle(), editId, kNoPickedDay);
    } else {
      date = DateOfDay(ClampToToday(picker.m_nPickedDay, picker.m_nToday));
      SetDlgItemTextA(Handle(), editId, FormatMailDate(date).c_str());
    }
  }
  SetFocus(Item(IDOK));
  picking_ = false;
}

void CMailCopyDlg::OnOK() {
  const bool period = IsDlgButtonChecked(Handle(), IDC_MAILCOPY_PERIOD) == BST_CHECKED;
  const CopyPeriod p = MakeCopyPeriod(period, m_dtStart, m_dtEnd);
  m_nStartDay = p.startDay;
  m_nEndDay = p.endDay;
  if (!p.valid) {
    CMessageDlg::Show(Handle(), MSG_FAILURE, LoadText(230));
    return;
  }
  const HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  const int result = CopyBehindWaitPopup(m_nStartDay, m_nEndDay);
  SetCursor(old ? old : LoadCursor(nullptr, IDC_ARROW));
  if (result == 1)
    CMessageDlg::Show(Handle(), MSG_SUCCESS, LoadText(222));
  else
    CMessageDlg::Show(Handle(), MSG_FAILURE, LoadText(223));
  EndDialog(IDOK);
}

int CMailCopyDlg::CopyBehindWaitPopup(int32_t startDay, int32_t endDay) {
  // The library blocks this thread while it copies: the popup runs its own
  // loop on a worker of the lowest priority, so it keeps painting.
  CShownWaitDlg wait;
  wait.stepping = true;
  wait.text = "Synchronizing mail box. Please wait a few minutes.\n ";
  std::thread worker([this, &wait] {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    m_pWaitDlg = &wait;
    wait.DoModal();
    SetEvent(wait.shown);  // a popup that could not be made holds nothing back
  });
  // Copy only once the popup is on the screen.
  WaitForSingleObject(wait.shown, INFINITE);
  const int result = library_.CopyMailItem(startDay, endDay);
  Sleep(closeDelayMs);
  wait.Close();
  worker.join();
  m_pWaitDlg = nullptr;
  return result;
}
