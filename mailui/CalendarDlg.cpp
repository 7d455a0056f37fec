#include "mailui/CalendarDlg.h"

#include <commctrl.h>

#include <ctime>

#include "mailui/MailDates.h"
#include "mailui/MailRes.h"
#include "res/ui/UiRes.h"
#include "ui/LoadText.h"

int32_t TodayOnThisPc() {
  // The zone's offset now, read as the difference of the two clocks.
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  FILETIME fu, fl;
  SystemTimeToFileTime(&utc, &fu);
  SystemTimeToFileTime(&local, &fl);
  const auto ticks = [](const FILETIME& f) {
    return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
  };
  const int64_t unixTicks = 116444736000000000LL;  // 1970-01-01 in FILETIME ticks
  const int64_t offsetMinutes = (ticks(fl) - ticks(fu)) / 600000000LL;
  const std::time_t now = static_cast<std::time_t>((ticks(fu) - unixTicks) / 10000000LL);
  return TodayDayNumber(now, static_cast<int>(offsetMinutes));
}

CCalendarDlg::CCalendarDlg(HWND owner)
    : CSkinDialog(IDD_CALENDAR, owner, IDB_SKIN_DIALOG, kSkinKey), m_nToday(TodayOnThisPc()) {}

int32_t CCalendarDlg::SelectedDay() const {
  SYSTEMTIME st{};
  if (!SendDlgItemMessageA(Handle(), IDC_CALENDAR_MONTH, MCM_GETCURSEL, 0,
                           reinterpret_cast<LPARAM>(&st)))
    return 0;
  const COleDate date = OleDateFromDay(st.wYear, st.wMonth, st.wDay);
  return date.valid ? WholeDay(date) : 0;
}

bool CCalendarDlg::OnInitDialog() {
  CSkinDialog::OnInitDialog();
  if (const int32_t day = SelectedDay()) m_nToday = day;
  ApplyJapaneseFont({IDC_CALENDAR_MONTH});
  ok_.SubclassDlgItem(IDOK, Handle());
  ok_.SetImage(IDB_BTN_OK, kSkinKey);
  ok_.SetHint(LoadText(150));
  ok_.SetSeeThrough();
  close_.SubclassDlgItem(IDCANCEL, Handle());
  close_.SetImage(IDB_BTN_CLOSE, kSkinKey);
  close_.SetHint(LoadText(151));
  close_.SetSeeThrough();
  SetFocus(Item(IDC_CALENDAR_MONTH));
  return false;
}

void CCalendarDlg::OnOK() {
  m_nPickedDay = SelectedDay();
  EndDialog(IDOK);
}
