// Dialogs of the framework: a template from the program's resources, a class
// derived from CDialog with its controls as members, and a handler table.
// Run modally with DoModal (the result of EndDialog) or modelessly with
// Create (the application's message loop then routes keyboard input to it).
//
// Data exchange: a dialog overrides DoDataExchange and names, per control,
// the member it shows (dx.Text(182, text_)); UpdateData(false) fills the
// controls (done by the base initialisation), UpdateData(true) reads them
// back (done by the base OK handler before the dialog ends with IDOK).
#pragma once

#include <functional>
#include <string>

#include "ui/Window_win.h"

class CDataExchange {
 public:
  CDataExchange(HWND dialog, bool save) : dialog_(dialog), save_(save) {}
  bool Saving() const { return save_; }
  bool Failed() const { return failed_; }

  void Text(int id, std::string& value);
  // An integer edit; text that is no number fails the exchange and takes
  // the focus to the control, and the member keeps its value.
  void Int(int id, int& value);
  // Check box state: 0 unchecked, 1 checked, 2 indeterminate.
  void Check(int id, int& value);
  // Selected entry of a combo box (-1: none).
  void ComboIndex(int id, int& value);

 private:
  HWND dialog_;
  bool save_;
  bool failed_ = false;
};

class CDialog : public CWnd {
 public:
  // `templateId` is the dialog resource; `owner` may be null.
  explicit CDialog(int templateId, HWND owner = nullptr) : templateId_(templateId), owner_(owner) {}

  // Runs the dialog modally; the value given to EndDialog, or -1 when the
  // template cannot be loaded.
  INT_PTR DoModal();
  // Creates the dialog modelessly; false when the template cannot be loaded.
  bool Create(bool show = true);
  // Ends a modal run with `result`, or destroys a modeless dialog.
  void EndDialog(INT_PTR result);

  bool UpdateData(bool save);

  int TemplateId() const { return templateId_; }
  HWND Owner() const { return owner_; }
  bool IsModal() const { return modal_; }

  // Routes a message of the application's loop to a modeless dialog it
  // belongs to; true when a dialog took it.
  static bool PreTranslate(MSG& msg);
  // How many modeless dialogs are open.
  static size_t ModelessCount();

 protected:
  virtual bool OnInitDialog();  // data to the controls; true: focus the default
  virtual void DoDataExchange(CDataExchange&) {}
  virtual void OnOK();      // reads the controls back and ends with IDOK
  virtual void OnCancel();  // ends with IDCANCEL

  bool ProcessMessage(CMsg& m) override;
  void OnFinalDestroy(HWND hwnd) override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);

  int templateId_;
  HWND owner_;
  bool modal_ = false;
};

// The instance whose resources the framework loads (the program's module).
HINSTANCE UiInstance();
void SetUiInstance(HINSTANCE instance);

// The application object. The program derives its own from it and calls
// RunApplication from WinMain: InitInstance runs the start-up (showing modal
// dialogs as it goes); when it returns true, Run pumps messages for the
// modeless windows until WM_QUIT; ExitInstance gives the exit code.
class CWinAppBase {
 public:
  CWinAppBase();
  virtual ~CWinAppBase();
  CWinAppBase(const CWinAppBase&) = delete;
  CWinAppBase& operator=(const CWinAppBase&) = delete;

  virtual bool InitInstance() { return false; }
  virtual int Run();
  virtual int ExitInstance() { return exitCode_; }

  HINSTANCE Instance() const { return instance_; }
  const std::string& CommandLine() const { return commandLine_; }

  // The one application object, or nullptr.
  static CWinAppBase* Current();

 protected:
  int exitCode_ = 0;

 private:
  friend int RunApplication(CWinAppBase&, HINSTANCE, const char*);
  HINSTANCE instance_ = nullptr;
  std::string commandLine_;
};

// Registers the common controls, runs the application object and gives its
// exit code.
int RunApplication(CWinAppBase& app, HINSTANCE instance, const char* commandLine);
