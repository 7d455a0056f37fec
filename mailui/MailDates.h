// The mail front end's portable rules: OLE Automation dates (days since
// 30 December 1899, the fraction being the time of day) with a validity
// status, their display, the copy period handed to the mail library, the
// day that counts as today, and the account folders offered on the drive.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// A date and whether it is one (outside 1 January 100 to 31 December 9999,
// or made from a day that does not exist, it is not).
struct COleDate {
  double value = 0.0;
  bool valid = false;
};

// The date of a calendar day at 00:00; invalid for a day that does not exist.
COleDate OleDateFromDay(int year, int month, int day);
// The calendar day of a valid date (its whole day, truncated toward zero).
bool DayFromOleDate(const COleDate& date, int& year, int& month, int& day);
// The whole day number of a date, truncated toward zero.
int32_t WholeDay(const COleDate& date);

// "   %B %d, %Y" (C library rules, so the month in the C locale's words), or
// "Invalid DateTime".
std::string FormatMailDate(const COleDate& date);
// What an edit shows when the picker could not give a day.
inline constexpr const char* kNoPickedDay = "   XXXXXXXX";

// The period of a copy as the library gets it: the first day and the day
// after the last one; without a period both are 0 and 1 (no filter).
struct CopyPeriod {
  int32_t startDay = 0;
  int32_t endDay = 1;
  bool valid = true;  // false: the last day lies before the first
};
CopyPeriod MakeCopyPeriod(bool withPeriod, const COleDate& first, const COleDate& last);

// A day picked in the calendar after its today becomes today.
int32_t ClampToToday(int32_t picked, int32_t today);

// Today's day number for a user whose clock is `utcOffsetMinutes` ahead of
// UTC: the local calendar day, the one the calendar control shows and the
// one Outlook's local modification times fall on.
int32_t TodayDayNumber(std::time_t utcNow, int utcOffsetMinutes);

// The account folders of "X:\Outlook Data\": folders whose names do not
// begin with ".", in the order found.
struct DataFolderEntry {
  std::string name;
  bool folder = false;
};
std::vector<std::string> AccountFolders(const std::vector<DataFolderEntry>& entries);

// This PC's own account: computer name, "-", user name; compared exactly
// (letter case counts).
std::string OwnAccountName(const std::string& computer, const std::string& user);
bool IsOwnAccount(const std::string& selected, const std::string& computer,
                  const std::string& user);
