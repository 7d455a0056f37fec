#include "postrel/OutlookDispatch_win.h"

#include <ole2.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Outlook.Application and its _Application interface, as Outlook registers them.
const CLSID kClsidOutlookApplication = {
    0x0006F03A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidOutlookApplication = {
    0x00063001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr DISPID kDispidClass = 0xF00A;
constexpr DISPID kDispidEntryID = 0xF01E;
constexpr DISPID kDispidLastModificationTime = 0x3008;

[[noreturn]] void Raise(const char* what, HRESULT hr) {
  char text[160];
  std::snprintf(text, sizeof text, "%s failed (0x%08lX)", what, static_cast<unsigned long>(hr));
  throw ol::COutlookError(text);
}

// Owns one reference to an IDispatch.
class CDispatchRef {
 public:
  CDispatchRef() = default;
  explicit CDispatchRef(IDispatch* p) : p_(p) {}  // takes the reference
  ~CDispatchRef() {
    if (p_) p_->Release();
  }
  CDispatchRef(const CDispatchRef&) = delete;
  CDispatchRef& operator=(const CDispatchRef&) = delete;
  IDispatch* Get() const { return p_; }

 private:
  IDispatch* p_ = nullptr;
};

class CVariant {
 public:
  CVariant() { VariantInit(&v); }
  ~CVariant() { VariantClear(&v); }
  CVariant(const CVariant&) = delete;
  CVariant& operator=(const CVariant&) = delete;
  VARIANT v;
};

std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  if (n) MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Ansi(const wchar_t* w, UINT length) {
  if (!w || !length) return std::string();
  int n = WideCharToMultiByte(CP_ACP, 0, w, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  if (n) WideCharToMultiByte(CP_ACP, 0, w, static_cast<int>(length), s.data(), n, nullptr, nullptr);
  return s;
}

// One object of the model: calls members by name or by DISPID.
class CDispObject {
 public:
  explicit CDispObject(IDispatch* p) : ref_(std::make_shared<CDispatchRef>(p)) {}
  IDispatch* Dispatch() const { return ref_->Get(); }

  // args in their natural order; the result is left in out.
  void Call(const wchar_t* name, WORD flags, std::vector<VARIANT> args, VARIANT* out) const {
    DISPID id;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = Dispatch()->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) Raise("GetIDsOfNames", hr);
    CallId(id, flags, std::move(args), out);
  }
  void CallId(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* out) const {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());  // Invoke takes them last first
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                         static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO info = {};
    UINT badArg = 0;
    HRESULT hr =
        Dispatch()->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, out, &info, &badArg);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    if (FAILED(hr)) Raise("Invoke", hr);
  }

  // The object a call returned, or null when it returned nothing.
  static IDispatch* TakeDispatch(VARIANT& v) {
    if (v.vt == VT_EMPTY || v.vt == VT_NULL) return nullptr;
    if (v.vt != VT_DISPATCH) Raise("an object result", DISP_E_TYPEMISMATCH);
    return std::exchange(v.pdispVal, nullptr);
  }
  static std::string TakeString(VARIANT& v) {
    if (v.vt != VT_BSTR && FAILED(VariantChangeType(&v, &v, 0, VT_BSTR)))
      Raise("a text result", DISP_E_TYPEMISMATCH);
    return Ansi(v.bstrVal, SysStringLen(v.bstrVal));
  }
  static long TakeLong(VARIANT& v) {
    if (FAILED(VariantChangeType(&v, &v, 0, VT_I4))) Raise("a number result", DISP_E_TYPEMISMATCH);
    return v.lVal;
  }
  static double TakeDate(VARIANT& v) {
    if (FAILED(VariantChangeType(&v, &v, 0, VT_DATE))) Raise("a date result", DISP_E_TYPEMISMATCH);
    return v.date;
  }

  template <typename T>
  std::shared_ptr<T> GetObject(const wchar_t* name, WORD flags,
                               std::vector<VARIANT> args = {}) const {
    CVariant r;
    Call(name, flags, std::move(args), &r.v);
    IDispatch* p = TakeDispatch(r.v);
    return p ? std::make_shared<T>(p) : nullptr;
  }

 private:
  std::shared_ptr<CDispatchRef> ref_;
};

VARIANT DispatchArg(IDispatch* p) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_DISPATCH;
  v.pdispVal = p;  // borrowed for the call
  return v;
}

VARIANT LongArg(long n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}

// Owns the BSTR of a string argument for the length of a call.
class CBstrArg {
 public:
  explicit CBstrArg(const std::string& s) : b_(SysAllocString(Wide(s).c_str())) {}
  ~CBstrArg() { SysFreeString(b_); }
  CBstrArg(const CBstrArg&) = delete;
  CBstrArg& operator=(const CBstrArg&) = delete;
  VARIANT Arg() const {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = b_;
    return v;
  }

 private:
  BSTR b_;
};

constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr WORD kMethod = DISPATCH_METHOD;

IDispatch* DispatchOf(const ol::FolderPtr& folder);

class CDispItem : public ol::IItem, public CDispObject {
 public:
  using CDispObject::CDispObject;
  // Late bound: these three are read by DISPID whatever kind of item it is.
  long Class() override {
    CVariant r;
    CallId(kDispidClass, kGet, {}, &r.v);
    return TakeLong(r.v);
  }
  std::string EntryID() override {
    CVariant r;
    CallId(kDispidEntryID, kGet, {}, &r.v);
    return TakeString(r.v);
  }
  double LastModificationTime() override {
    CVariant r;
    CallId(kDispidLastModificationTime, kGet, {}, &r.v);
    return TakeDate(r.v);
  }
  ol::ItemPtr Copy() override { return GetObject<CDispItem>(L"Copy", kMethod); }
  ol::ItemPtr Move(const ol::FolderPtr& target) override {
    return GetObject<CDispItem>(L"Move", kMethod, {DispatchArg(DispatchOf(target))});
  }
  void Delete() override {
    CVariant r;
    Call(L"Delete", kMethod, {}, &r.v);
  }
};

class CDispItems : public ol::IItems, public CDispObject {
 public:
  using CDispObject::CDispObject;
  ol::ItemPtr GetFirst() override { return GetObject<CDispItem>(L"GetFirst", kMethod); }
  ol::ItemPtr GetNext() override { return GetObject<CDispItem>(L"GetNext", kMethod); }
};

class CDispFolders : public ol::IFolders, public CDispObject {
 public:
  using CDispObject::CDispObject;
  ol::FolderPtr GetFirst() override;
  ol::FolderPtr GetNext() override;
  ol::FolderPtr GetLast() override;
  ol::FolderPtr GetPrevious() override;
  ol::FolderPtr Add(const std::string& name, std::optional<long> type) override;
};

class CDispFolder : public ol::IFolder, public CDispObject {
 public:
  using CDispObject::CDispObject;
  std::string Name() override {
    CVariant r;
    Call(L"Name", kGet, {}, &r.v);
    return TakeString(r.v);
  }
  ol::FolderPtr Parent() override { return GetObject<CDispFolder>(L"Parent", kGet); }
  ol::FoldersPtr Folders() override { return GetObject<CDispFolders>(L"Folders", kGet); }
  ol::ItemsPtr Items() override { return GetObject<CDispItems>(L"Items", kGet); }
};

IDispatch* DispatchOf(const ol::FolderPtr& folder) {
  auto* f = dynamic_cast<CDispFolder*>(folder.get());
  if (!f) Raise("a folder argument", E_INVALIDARG);
  return f->Dispatch();
}

ol::FolderPtr CDispFolders::GetFirst() {
  return GetObject<CDispFolder>(L"GetFirst", kMethod);
}
ol::FolderPtr CDispFolders::GetNext() {
  return GetObject<CDispFolder>(L"GetNext", kMethod);
}
ol::FolderPtr CDispFolders::GetLast() {
  return GetObject<CDispFolder>(L"GetLast", kMethod);
}
ol::FolderPtr CDispFolders::GetPrevious() {
  return GetObject<CDispFolder>(L"GetPrevious", kMethod);
}
ol::FolderPtr CDispFolders::Add(const std::string& name, std::optional<long> type) {
  CBstrArg bname(name);
  std::vector<VARIANT> args{bname.Arg()};
  if (type) args.push_back(LongArg(*type));
  return GetObject<CDispFolder>(L"Add", kMethod, std::move(args));
}

class CDispNameSpace : public ol::INameSpace, public CDispObject {
 public:
  using CDispObject::CDispObject;
  ol::FoldersPtr Folders() override { return GetObject<CDispFolders>(L"Folders", kGet); }
  ol::FolderPtr GetDefaultFolder(long folder) override {
    return GetObject<CDispFolder>(L"GetDefaultFolder", kMethod, {LongArg(folder)});
  }
  void AddStore(const std::string& path) override {
    CBstrArg bpath(path);
    CVariant r;
    Call(L"AddStore", kMethod, {bpath.Arg()}, &r.v);
  }
  void RemoveStore(const ol::FolderPtr& topFolder) override {
    CVariant r;
    Call(L"RemoveStore", kMethod, {DispatchArg(DispatchOf(topFolder))}, &r.v);
  }
};

class CDispApplication : public ol::IApplication, public CDispObject {
 public:
  using CDispObject::CDispObject;
  ol::NameSpacePtr GetNamespace(const std::string& type) override {
    CBstrArg btype(type);
    return GetObject<CDispNameSpace>(L"GetNamespace", kMethod, {btype.Arg()});
  }
};

}  // namespace

ol::ApplicationPtr CreateOutlookApplication() {
  IUnknown* unknown = nullptr;
  if (FAILED(CoCreateInstance(kClsidOutlookApplication, nullptr, CLSCTX_SERVER, IID_IUnknown,
                              reinterpret_cast<void**>(&unknown))) ||
      !unknown)
    return nullptr;
  IDispatch* app = nullptr;
  HRESULT hr = OleRun(unknown);
  if (SUCCEEDED(hr))
    hr = unknown->QueryInterface(kIidOutlookApplication, reinterpret_cast<void**>(&app));
  unknown->Release();
  if (FAILED(hr) || !app) return nullptr;
  return std::make_shared<CDispApplication>(app);
}
