// What a command of the panel's menu may ask of the panel that dispatched it.
// The panel implements it; a tool's command handler takes it, so a tool needs
// nothing else of the panel and its GUI tests can hand in a fake panel.
#pragma once

#include <windows.h>

class IPanelHost {
 public:
  virtual ~IPanelHost() = default;
  virtual HWND PanelWindow() const = 0;  // owner of the tool's dialogs
  virtual void ShowPanel() = 0;
  virtual void HidePanel() = 0;
  virtual void UpdateUsage() = 0;
  virtual void StartTimers(UINT pollPeriodMs) = 0;
  virtual void StopTimers() = 0;
};

// One row's action in the panel's command table.
using PanelCommandHandler = void (*)(IPanelHost& panel);
