// The PC lock settings (dialog 148): the lock text and its font, the lock
// period, the lock password and the one-shot "Power Down and Lock". The
// dialog edits the settings mirror it is given (`LockTime`, `LockText`,
// `LockPassword`) on OK; the caller fills `m_logFont` before the run, and
// after IDOK stores everything and reads `m_bPowerDown` (RunLockSettings,
// lock/LockCommands_win.cpp).
#pragma once

#include <string>

#include "base/SettingsBlock.h"
#include "base/WinHandles_win.h"
#include "ui/SkinButton_win.h"
#include "ui/SkinDialog_win.h"

class CLockSettingsDlg : public CSkinDialog {
 public:
  // `hidePassword`: the password row is hidden (Windows 95, 98 and ME, where
  // the password cannot be asked for); the stored password is then kept.
  CLockSettingsDlg(CSettingsBlock& settings, HWND owner, bool hidePassword);

  LOGFONTA m_logFont{};
  bool m_bPowerDown = false;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  bool ProcessMessage(CMsg& m) override;
  void OnOK() override;

 private:
  void OnSelectFont();
  void OnPeriodChosen();
  void ApplyLanguageFont();

  CSettingsBlock& settings_;
  bool hidePassword_;
  CSkinButton m_btnOK, m_btnClose, m_btnSelectFont;
  std::string m_strPeriodLabel, m_strTextLabel, m_strLockText, m_strPassword, m_strPasswordLabel;
  CGdiObject<HFONT> languageFont_;
};
