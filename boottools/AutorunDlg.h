// CAutorunDlg: the autorun job (template 167): the drive's autorun.inf, files
// of the drive, or a web address, tried at once with "Autorun Test". The
// menu command stores `job` on OK; command 3024 builds the dialog without
// showing it and calls RunAutorunJob.
#pragma once

#include <string>
#include <vector>

#include "boottools/AutorunJob.h"
#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"

class CAutorunDlg : public CSkinDialog {
 public:
  explicit CAutorunDlg(HWND owner = nullptr);

  std::string job;  // bound to the edit
  autorun::Mode mode = autorun::kModeFiles;

  // Runs the job: the drive's autorun.inf (the first unit, then the second),
  // the web address in lower case, or each listed file that still exists.
  void RunAutorunJob();

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  bool ProcessMessage(CMsg& m) override;
  void OnOK() override;
  // The system's open-file dialog (several files, from the drive's root);
  // false when cancelled. Tests choose instead.
  virtual bool ChooseFiles(std::vector<std::string>& files);
  // The system the job runs on (tests give a fake one).
  virtual autorun::IAutorunHost& Host();

 private:
  void OnAutorunInf();
  void OnFiles();
  void OnWeb();
  void OnEditChange();
  void OnSelectFiles();
  void OnTest();
  void SetMode(autorun::Mode m, const std::string& newJob);

  CSkinButton select_, test_, ok_, exit_;
  bool pushing_ = false;  // the edit is being set from `job`
};
