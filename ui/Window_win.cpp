#include "ui/Window_win.h"

namespace {

// The window property that leads from a handle to its object.
const char kObjectProp[] = "TesselWndObject";

// The child a notification comes from, for the messages that are reflected.
HWND NotifyingChild(const CMsg& m) {
  switch (m.message) {
    case WM_COMMAND:
      return reinterpret_cast<HWND>(m.lParam);
    case WM_NOTIFY:
      return reinterpret_cast<NMHDR*>(m.lParam)->hwndFrom;
    case WM_DRAWITEM:
      return reinterpret_cast<DRAWITEMSTRUCT*>(m.lParam)->CtlType == ODT_MENU
                 ? nullptr
                 : reinterpret_cast<DRAWITEMSTRUCT*>(m.lParam)->hwndItem;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<HWND>(m.lParam);
    case WM_HSCROLL:
    case WM_VSCROLL:
      return reinterpret_cast<HWND>(m.lParam);
    default:
      return nullptr;
  }
}

}  // namespace

CWnd::~CWnd() {
  Unsubclass();
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  return hwnd ? static_cast<CWnd*>(GetPropA(hwnd, kObjectProp)) : nullptr;
}

bool CWnd::Subclass(HWND hwnd) {
  if (!hwnd || hwnd_ || FromHandle(hwnd)) return false;
  AttachOwn(hwnd, true);
  OnSubclassed();
  return true;
}

void CWnd::AttachOwn(HWND hwnd, bool subclassProc) {
  hwnd_ = hwnd;
  SetPropA(hwnd, kObjectProp, this);
  if (subclassProc) {
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WndProc)));
  }
}

void CWnd::Unsubclass() {
  if (!hwnd_) return;
  if (previous_ && IsWindow(hwnd_)) {
    SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
  }
  if (IsWindow(hwnd_)) RemovePropA(hwnd_, kObjectProp);
  previous_ = nullptr;
  hwnd_ = nullptr;
}

LRESULT CALLBACK CWnd::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  CWnd* self = FromHandle(hwnd);
  if (!self) return DefWindowProcA(hwnd, msg, wp, lp);
  return self->Handle(msg, wp, lp);
}

LRESULT CWnd::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  CMsg m{msg, wp, lp};
  CMsg* outer = current_;
  current_ = &m;
  LRESULT result;
  if (Reflect(m) || ProcessMessage(m)) {
    result = m.result;
  } else {
    result = Default();
  }
  current_ = outer;
  if (msg == WM_NCDESTROY) {
    HWND gone = hwnd_;
    Unsubclass();
    OnFinalDestroy(gone);
  }
  return result;
}

bool CWnd::Reflect(CMsg& m) {
  HWND child = NotifyingChild(m);
  CWnd* target = child && child != hwnd_ ? FromHandle(child) : nullptr;
  if (!target) return false;
  CMsg r{kReflect + m.message, m.wParam, m.lParam};
  CMsg* outer = target->current_;
  target->current_ = &r;
  const bool taken = target->ProcessMessage(r);
  target->current_ = outer;
  // A command notification is news for the parent too: the control may act
  // on its own click, and the dialog still gets the click as usual.
  if (!taken || m.message == WM_COMMAND) return false;
  m.result = r.result;
  return true;
}

bool CWnd::ProcessMessage(CMsg&) {
  return false;
}

LRESULT CWnd::Default() {
  if (!current_) return 0;
  const CMsg& m = *current_;
  if (m.message >= kReflect) return 0;  // a reflected message has no default
  return DefaultWith(m.message, m.wParam, m.lParam);
}

LRESULT CWnd::DefaultWith(UINT msg, WPARAM wp, LPARAM lp) {
  if (previous_) return CallWindowProcA(previous_, hwnd_, msg, wp, lp);
  return DefWindowProcA(hwnd_, msg, wp, lp);
}
