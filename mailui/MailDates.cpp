#include "mailui/MailDates.h"

#include <cmath>
#include <cstdio>

namespace {

// Days from 1 March of year 0 (proleptic Gregorian) to y-m-d; the OLE day 0
// (30 December 1899) is day 693899 on that count.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

const int64_t kOleEpoch = DaysFromCivil(1899, 12, 30);

bool IsRealDay(int year, int month, int day) {
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap);
}

}  // namespace

COleDate OleDateFromDay(int year, int month, int day) {
  if (!IsRealDay(year, month, day)) return {};
  return {static_cast<double>(DaysFromCivil(year, month, day) - kOleEpoch), true};
}

bool DayFromOleDate(const COleDate& date, int& year, int& month, int& day) {
  if (!date.valid || !std::isfinite(date.value)) return false;
  // The day of a negative date is the whole part toward zero (its time runs
  // forward from that day's midnight).
  CivilFromDays(static_cast<int64_t>(std::trunc(date.value)) + kOleEpoch, year, month, day);
  return IsRealDay(year, month, day);
}

int32_t WholeDay(const COleDate& date) {
  return static_cast<int32_t>(std::trunc(date.value));
}

std::string FormatMailDate(const COleDate& date) {
  int y, m, d;
  if (!DayFromOleDate(date, y, m, d)) return "Invalid DateTime";
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  char buffer[64];
  const size_t n = std::strftime(buffer, sizeof buffer, "   %B %d, %Y", &t);
  return n ? std::string(buffer, n) : "Invalid DateTime";
}

CopyPeriod MakeCopyPeriod(bool withPeriod, const COleDate& first, const COleDate& last) {
  CopyPeriod p;
  p.startDay = withPeriod ? WholeDay(first) : 0;
  p.endDay = (withPeriod ? WholeDay(last) : 0) + 1;
  p.valid = p.startDay < p.endDay;
  return p;
}

int32_t ClampToToday(int32_t picked, int32_t today) {
  return picked > today ? today : picked;
}

int32_t TodayDayNumber(std::time_t utcNow, int utcOffsetMinutes) {
  const int64_t local = static_cast<int64_t>(utcNow) + int64_t{utcOffsetMinutes} * 60;
  const int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  return static_cast<int32_t>(days + DaysFromCivil(1970, 1, 1) - kOleEpoch);
}

std::vector<std::string> AccountFolders(const std::vector<DataFolderEntry>& entries) {
  std::vector<std::string> out;
  for (const DataFolderEntry& e : entries)
    if (e.folder && !e.name.empty() && e.name[0] != '.') out.push_back(e.name);
  return out;
}

std::string OwnAccountName(const std::string& computer, const std::string& user) {
  return computer + "-" + user;
}

bool IsOwnAccount(const std::string& selected, const std::string& computer,
                  const std::string& user) {
  return selected == OwnAccountName(computer, user);
}
