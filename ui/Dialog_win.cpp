#include "ui/Dialog_win.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

HINSTANCE g_instance = nullptr;
CWinAppBase* g_app = nullptr;
std::vector<HWND> g_modeless;

std::string WindowText(HWND hwnd) {
  const int n = GetWindowTextLengthA(hwnd);
  std::string s(size_t(std::max(n, 0)) + 1, '\0');
  const int got = GetWindowTextA(hwnd, s.data(), n + 1);
  s.resize(size_t(std::max(got, 0)));
  return s;
}

}  // namespace

HINSTANCE UiInstance() {
  return g_instance ? g_instance : GetModuleHandleA(nullptr);
}
void SetUiInstance(HINSTANCE instance) {
  g_instance = instance;
}

void CDataExchange::Text(int id, std::string& value) {
  if (failed_) return;
  HWND item = GetDlgItem(dialog_, id);
  if (!item) return;
  if (save_) {
    value = WindowText(item);
  } else {
    SetWindowTextA(item, value.c_str());
  }
}

void CDataExchange::Int(int id, int& value) {
  if (failed_) return;
  HWND item = GetDlgItem(dialog_, id);
  if (!item) return;
  if (!save_) {
    SetWindowTextA(item, std::to_string(value).c_str());
    return;
  }
  const std::string text = WindowText(item);
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  const bool overflow = errno == ERANGE;
  const char* tail = end;
  const bool blankTail =
      tail && std::all_of(tail, text.c_str() + text.size(), [](char c) { return c == ' '; });
  if (text.empty() || end == text.c_str() || !blankTail || overflow || v < INT_MIN || v > INT_MAX) {
    failed_ = true;
    SetFocus(item);
    SendMessageA(item, EM_SETSEL, 0, -1);
    return;
  }
  value = int(v);
}

void CDataExchange::Check(int id, int& value) {
  if (failed_) return;
  HWND item = GetDlgItem(dialog_, id);
  if (!item) return;
  if (save_) {
    value = int(SendMessageA(item, BM_GETCHECK, 0, 0));
  } else {
    SendMessageA(item, BM_SETCHECK, WPARAM(value), 0);
  }
}

void CDataExchange::ComboIndex(int id, int& value) {
  if (failed_) return;
  HWND item = GetDlgItem(dialog_, id);
  if (!item) return;
  if (save_) {
    value = int(SendMessageA(item, CB_GETCURSEL, 0, 0));
  } else {
    SendMessageA(item, CB_SETCURSEL, WPARAM(value), 0);
  }
}

INT_PTR CDialog::DoModal() {
  modal_ = true;
  const INT_PTR r = DialogBoxParamA(UiInstance(), MAKEINTRESOURCEA(templateId_), owner_,
                                    &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  modal_ = false;
  return r;
}

bool CDialog::Create(bool show) {
  modal_ = false;
  HWND h = CreateDialogParamA(UiInstance(), MAKEINTRESOURCEA(templateId_), owner_,
                              &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  if (!h) return false;
  g_modeless.push_back(h);
  if (show) ShowWindow(h, SW_SHOW);
  return true;
}

void CDialog::EndDialog(INT_PTR result) {
  if (!Handle()) return;
  if (modal_) {
    ::EndDialog(Handle(), result);
  } else {
    DestroyWindow(Handle());
  }
}

bool CDialog::UpdateData(bool save) {
  CDataExchange dx(Handle(), save);
  DoDataExchange(dx);
  return !dx.Failed();
}

bool CDialog::PreTranslate(MSG& msg) {
  for (HWND h : g_modeless) {
    if (IsWindow(h) && IsDialogMessageA(h, &msg)) return true;
  }
  return false;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT msg, WPARAM, LPARAM lp) {
  if (msg != WM_INITDIALOG) return FALSE;
  // From here on the dialog's messages come through CWnd's procedure first,
  // which hands what no handler takes to the dialog manager's default.
  auto* self = reinterpret_cast<CDialog*>(lp);
  SetWindowLongPtrA(hwnd, DWLP_DLGPROC, 0);
  self->AttachOwn(hwnd, true);
  return self->OnInitDialog() ? TRUE : FALSE;
}

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialog::OnOK() {
  if (UpdateData(true)) EndDialog(IDOK);
}

void CDialog::OnCancel() {
  EndDialog(IDCANCEL);
}

bool CDialog::ProcessMessage(CMsg& m) {
  if (m.message == WM_COMMAND) {
    const int id = LOWORD(m.wParam);
    const UINT code = HIWORD(m.wParam);
    if (code == BN_CLICKED || code == 1) {  // a click, a menu item or an accelerator
      if (id == IDOK) {
        OnOK();
        return true;
      }
      if (id == IDCANCEL) {
        OnCancel();
        return true;
      }
    }
  }
  return CWnd::ProcessMessage(m);
}

void CDialog::OnFinalDestroy(HWND hwnd) {
  g_modeless.erase(std::remove(g_modeless.begin(), g_modeless.end(), hwnd), g_modeless.end());
}

size_t CDialog::ModelessCount() {
  return g_modeless.size();
}

CWinAppBase::CWinAppBase() {
  g_app = this;
}
CWinAppBase::~CWinAppBase() {
  if (g_app == this) g_app = nullptr;
}
CWinAppBase* CWinAppBase::Current() {
  return g_app;
}

int CWinAppBase::Run() {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (CDialog::PreTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  exitCode_ = int(msg.wParam);
  return ExitInstance();
}

int RunApplication(CWinAppBase& app, HINSTANCE instance, const char* commandLine) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  app.instance_ = instance;
  app.commandLine_ = commandLine ? commandLine : "";
  SetUiInstance(instance);
  if (!app.InitInstance()) return app.ExitInstance();
  return app.Run();
}
