// sync_check.exe: the sync plan and copy of the program, without the
// dialogs, for the end-to-end test on the emulated drive's letter.
//   sync_check PCFOLDER DRIVEFOLDER [--copy]
// prints one line per item (PC path, marker, drive path, tab-separated),
// then, with --copy, "RESULT <system error> <the closing message>".
#include <cstdio>
#include <cstring>
#include <string>

#include "device/USBDisk.h"
#include "filetools/SyncFileSystem_win.h"
#include "filetools/SyncPlan.h"
#include "filetools/SyncStatusDlg.h"
#include "ui/LoadText.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: sync_check PCFOLDER DRIVEFOLDER [--copy]\n", stderr);
    return 2;
  }
  const std::string pc = Utf8FromAnsi(argv[1]), drive = Utf8FromAnsi(argv[2]);
  theDisk.driveLetter = drive.size() > 1 && drive[1] == ':' ? drive[0] : 0;
  CWinSyncFileSystem files;
  SyncPlan plan(files, SyncKeepsCoarseTimes(pc, drive));
  plan.Build(pc, drive);
  for (const SyncItem& item : plan.Items())
    std::printf("%s\t%s\t%s\n", item.pcPath.c_str(), SyncMarker(item.direction),
                item.drivePath.c_str());
  if (argc > 3 && !std::strcmp(argv[3], "--copy")) {
    const SyncFailure f = RunSyncCopy(files, plan.Items(), nullptr);
    std::printf("RESULT %u %s\n", f.error,
                SyncResultMessage(f.error, f.path, [](int n) { return LoadText(n); }).c_str());
  }
  return 0;
}
