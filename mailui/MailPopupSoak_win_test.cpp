// mail_popup_soak.exe: the copy dialog's wait popup, run after run, over the
// real Postrel.dll and whatever Outlook the prefix serves (the soak script
// registers the emulated one). Each run opens CMailCopyDlg, chooses "Update
// all of the data" and checks, from inside the library call, that the popup
// is on the screen before the copy starts; after the copy, that the popup's
// stepping bar moved while the copy ran (when it took over a second) and
// that the popup is gone once the dialog is done. The emulated Outlook copies
// 10,000 items in well under a second, so every fifth run holds the
// library call HOLD_MS longer, as a slow Outlook would hold this thread.
//
//   mail_popup_soak.exe --profile FILE ITEMS     writes a PC store of ITEMS mails in 50 folders
//   mail_popup_soak.exe DRIVE RUNS [HOLD_MS]     RUNS copies to DRIVE:\, one line each
#include <objbase.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "components/outlookemu/EmuOutlook.h"
#include "device/USBDisk.h"
#include "mailui/MailCopyDlg.h"
#include "mailui/MailRes.h"
#include "postrel/Postrel.h"
#include "res/ui/UiRes.h"
#include "ui/GuiTest_win.h"

namespace {

struct Run {
  bool popupBefore = false;
  int barBefore = -1, barAfter = -1;
  DWORD copyMs = 0;
  int result = -1;
} g_run;

HWND g_popup = nullptr;
DWORD g_holdMs = 0;

int Bar() {
  // The popup's own thread answers: it runs its loop while this one copies.
  return g_popup ? int(SendDlgItemMessageA(g_popup, IDC_WAIT_PROGRESS, PBM_GETPOS, 0, 0)) : -1;
}

int WatchedCopy(double from, double to) {
  g_popup = VisibleWindowWith(IDC_WAIT_TEXT);
  g_run.popupBefore = g_popup != nullptr;
  g_run.barBefore = Bar();
  const DWORD start = GetTickCount();
  g_run.result = CopyMailItem(from, to);
  Sleep(g_holdMs);
  g_run.copyMs = GetTickCount() - start;
  g_run.barAfter = Bar();
  return g_run.result;
}

int WriteProfile(const char* file, int items) {
  auto pc = NewDefaultStore();
  EmuFolder& top = pc->top->AddFolder("Archive", 6);
  for (int i = 0; i < items; ++i) {
    EmuFolder* folder = top.Sub("F" + std::to_string(i % 50));
    if (!folder) folder = &top.AddFolder("F" + std::to_string(i % 50), 6);
    folder->AddItem(43, "Mail " + std::to_string(i), 45658.0 + i % 365);
  }
  if (!SaveEmuStore(*pc, file)) return 1;
  std::printf("profile with %zu items written to %s\n", pc->ItemCount(), file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && !std::strcmp(argv[1], "--profile")) return WriteProfile(argv[2], std::atoi(argv[3]));
  if (argc != 3 && argc != 4) {
    std::fputs("usage: mail_popup_soak --profile FILE ITEMS | mail_popup_soak DRIVE RUNS [HOLD_MS]\n",
               stderr);
    return 2;
  }
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
  theDisk.driveLetter = argv[1][0];
  const MailLibrary library{InitSyncMail, LoginOutlook, LogoutOutlook, WatchedCopy, SyncMailItem};
  const int runs = std::atoi(argv[2]);
  int faults = 0;
  for (int r = 1; r <= runs; ++r) {
    g_run = Run{};
    g_popup = nullptr;
    g_holdMs = argc == 4 && r % 5 == 0 ? DWORD(std::atoi(argv[3])) : 0;
    CMailCopyDlg dialog(nullptr, theDisk, library);
    DriveModal([&] { return dialog.DoModal(); }, [&] { return dialog.Handle(); },
               [&](HWND dlg) {
                 PostMessageA(dlg, WM_COMMAND, IDOK, 0);
                 // The result message: answered from this loop's timer, run
                 // again while the message box's loop runs.
                 SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR timer, DWORD) {
                   if (HWND box = VisibleWindowWith(IDC_MESSAGE_TEXT)) {
                     PostMessageA(box, WM_COMMAND, IDOK, 0);
                     KillTimer(nullptr, timer);
                   }
                 });
               },
               600000);
    const bool gone = VisibleWindowWith(IDC_WAIT_TEXT) == nullptr && dialog.m_pWaitDlg == nullptr;
    // The bar starts again from the left once full, so moving is changing.
    const bool stepped = g_run.copyMs < 1500 || g_run.barAfter != g_run.barBefore;
    const bool ok = g_run.result == 1 && g_run.popupBefore && gone && stepped;
    if (!ok) ++faults;
    std::printf("run %2d: copy %d in %lu ms, popup before the copy %s, bar %d -> %d, gone after %s%s\n",
                r, g_run.result, static_cast<unsigned long>(g_run.copyMs),
                g_run.popupBefore ? "yes" : "NO", g_run.barBefore, g_run.barAfter,
                gone ? "yes" : "NO", ok ? "" : "  FAULT");
    std::fflush(stdout);
  }
  std::printf("%d runs, %d faults\n", runs, faults);
  CoUninitialize();
  return faults ? 1 : 0;
}
