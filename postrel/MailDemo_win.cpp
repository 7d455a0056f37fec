// maildemo.exe: drives Postrel.dll as Tessel's mail dialogs do (COM initialised
// on the calling thread, then the exported functions in their usual order) and
// prints each result. With the emulated Outlook registered in a demo prefix,
// it shows the copy to the drive and the way back end to end.
//
//   maildemo.exe --sample-profile FILE   writes a small PC store for the emulated Outlook
//   maildemo.exe DRIVE [FROM TO]         init, copy (OLE dates, optional), sync, login, logout
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "components/outlookemu/EmuOutlook.h"
#include "postrel/Postrel.h"

namespace {

int WriteSampleProfile(const char* file) {
  auto pc = NewDefaultStore();
  const double jan1 = 45658.0;  // 1 January 2025
  pc->Find("Inbox")->AddItem(43, "Welcome", jan1 + 1);
  pc->Find("Inbox")->AddItem(43, "Meeting notes", jan1 + 20);
  pc->Find("Sent Items")->AddItem(43, "Re: Meeting notes", jan1 + 21);
  pc->Find("Calendar")->AddItem(26, "Team meeting", jan1 + 30);
  pc->Find("Contacts")->AddItem(40, "Ann Example", jan1 + 2);
  pc->Find("Tasks")->AddItem(48, "Book the trip", jan1 + 40);
  pc->Find("Deleted Items")->AddItem(43, "Old newsletter", jan1 + 3);
  pc->top->AddFolder("Projects", 6).AddFolder("2025", 6).AddItem(43, "Plan", jan1 + 50);
  if (!SaveEmuStore(*pc, file)) {
    std::fprintf(stderr, "maildemo: cannot write %s\n", file);
    return 1;
  }
  std::printf("sample profile with %zu items written to %s\n", pc->ItemCount(), file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && !std::strcmp(argv[1], "--sample-profile")) return WriteSampleProfile(argv[2]);
  if (argc != 2 && argc != 4) {
    std::fputs("usage: maildemo --sample-profile FILE | maildemo DRIVE [FROM TO]\n", stderr);
    return 2;
  }
  const char drive = argv[1][0];
  const double from = argc == 4 ? std::atof(argv[2]) : 0.0;
  const double to = argc == 4 ? std::atof(argv[3]) : 0.0;
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  int failures = 0;
  auto show = [&](const char* call, int result, int expected) {
    std::printf("%-28s = %d\n", call, result);
    if (result != expected) ++failures;
  };
  show("InitSyncMail", InitSyncMail(drive), 0);
  show("CopyMailItem", CopyMailItem(from, to), 1);
  show("SyncMailItem", SyncMailItem(), 1);
  show("LoginOutlook(default)", LoginOutlook(nullptr), 1);
  show("LogoutOutlook", LogoutOutlook(), 1);
  show("LogoutOutlook again", LogoutOutlook(), 0);
  CoUninitialize();
  return failures ? 1 : 0;
}
