// The window half of the dialog framework: CWnd attaches an object to a
// window (its own dialog, or a control it subclasses), and sends the window's
// messages through the class's table of handlers, then the base classes'
// tables, then the window's previous procedure.
//
// A class lists its handlers in a static table and chains it in one line:
//
//   bool CMyDlg::ProcessMessage(CMsg& m) {
//     static const CMessageMap<CMyDlg> map{
//         OnMessage(WM_TIMER, &CMyDlg::OnTimer),
//         OnCommand(IDC_GO, &CMyDlg::OnGo),
//     };
//     return map.Dispatch(this, m) || CSkinDialog::ProcessMessage(m);
//   }
//
// Notifications of child controls (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM and
// the control colour messages) are first offered to the control's own object
// as kReflect + message ("reflected"), so a control class can handle its own
// drawing and clicks; see CMsg::reflected.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <initializer_list>
#include <vector>

// Reflected messages reach the child as kReflect + the original message.
inline constexpr UINT kReflect = WM_APP + 0x3C00;

// One message as it passes through the handlers. A handler that takes the
// message sets `result` (0 unless it says otherwise).
struct CMsg {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
};

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND Handle() const { return hwnd_; }
  operator HWND() const { return hwnd_; }

  // Takes over window `hwnd` (a control of a dialog): its messages go through
  // this object's handlers first. Fails when the window is already ours.
  bool Subclass(HWND hwnd);
  bool SubclassDlgItem(int id, HWND parent) { return Subclass(GetDlgItem(parent, id)); }
  // Gives the window its previous procedure back (also done at destruction
  // and when the window is destroyed).
  void Unsubclass();

  // The object of a window we subclassed, or nullptr.
  static CWnd* FromHandle(HWND hwnd);

  // Short helpers over the handle.
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
  LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
    return SendMessageA(hwnd_, msg, wp, lp);
  }
  bool Post(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
    return PostMessageA(hwnd_, msg, wp, lp) != FALSE;
  }
  void Invalidate(bool erase = true) const { InvalidateRect(hwnd_, nullptr, erase); }
  void SetText(const char* text) const { SetWindowTextA(hwnd_, text); }

 protected:
  // The per-class dispatch: true when a handler took the message. Derived
  // classes chain their table in front of their base's.
  virtual bool ProcessMessage(CMsg& m);
  // The message being handled, passed to the window's previous procedure.
  LRESULT Default();
  // Another message in its place, passed to the previous procedure.
  LRESULT DefaultWith(UINT msg, WPARAM wp, LPARAM lp);
  // Called once the window is ours (after Subclass), before any message.
  virtual void OnSubclassed() {}
  // Called while WM_NCDESTROY is handled, after the procedure is restored
  // and the object let go of `hwnd`.
  virtual void OnFinalDestroy(HWND /*hwnd*/) {}

  // Attaches the handle directly (dialogs do this from their dialog procedure).
  void AttachOwn(HWND hwnd, bool subclassProc);

 private:
  static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  bool Reflect(CMsg& m);

  HWND hwnd_ = nullptr;
  WNDPROC previous_ = nullptr;
  CMsg* current_ = nullptr;
};

// One entry of a handler table.
template <class T>
struct CHandlerEntry {
  enum Kind { Message, Command, Notify } kind;
  UINT message;  // Message: the message; Command/Notify: the notification code or ~0u for any
  int id;        // Command/Notify: the control id, or -1 for any
  LRESULT (T::*onMessage)(WPARAM, LPARAM) = nullptr;
  void (T::*onCommand)() = nullptr;
  LRESULT (T::*onNotify)(NMHDR*) = nullptr;
};

template <class T>
CHandlerEntry<T> OnMessage(UINT message, LRESULT (T::*fn)(WPARAM, LPARAM)) {
  return {CHandlerEntry<T>::Message, message, -1, fn, nullptr, nullptr};
}
// A command from control or menu item `id` (any notification code unless given).
template <class T>
CHandlerEntry<T> OnCommand(int id, void (T::*fn)(), UINT code = ~0u) {
  return {CHandlerEntry<T>::Command, code, id, nullptr, fn, nullptr};
}
template <class T>
CHandlerEntry<T> OnNotify(int id, UINT code, LRESULT (T::*fn)(NMHDR*)) {
  return {CHandlerEntry<T>::Notify, code, id, nullptr, nullptr, fn};
}

template <class T>
class CMessageMap {
 public:
  CMessageMap(std::initializer_list<CHandlerEntry<T>> entries) : entries_(entries) {}

  bool Dispatch(T* self, CMsg& m) const {
    for (const CHandlerEntry<T>& e : entries_) {
      switch (e.kind) {
        case CHandlerEntry<T>::Message:
          if (e.message == m.message) {
            m.result = (self->*e.onMessage)(m.wParam, m.lParam);
            return true;
          }
          break;
        case CHandlerEntry<T>::Command:
          if (m.message == WM_COMMAND && (e.id < 0 || e.id == int(LOWORD(m.wParam))) &&
              (e.message == ~0u || e.message == HIWORD(m.wParam))) {
            (self->*e.onCommand)();
            m.result = 0;
            return true;
          }
          break;
        case CHandlerEntry<T>::Notify:
          if (m.message == WM_NOTIFY) {
            auto* hdr = reinterpret_cast<NMHDR*>(m.lParam);
            if ((e.id < 0 || UINT_PTR(e.id) == hdr->idFrom) &&
                (e.message == ~0u || e.message == hdr->code)) {
              m.result = (self->*e.onNotify)(hdr);
              return true;
            }
          }
          break;
      }
    }
    return false;
  }

 private:
  std::vector<CHandlerEntry<T>> entries_;
};
