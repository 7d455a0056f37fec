// OutlookEmu.dll: the emulated Outlook served as an in-process COM server for
// Outlook's Application class, so that the mail library's IDispatch binding
// runs end to end under Wine. It is registered only in test and demo prefixes
// (by their fixtures or register-outlookemu.sh), never on a user's machine.
//
// The profile's default store is read from the file named by the environment
// variable TESSEL_OUTLOOK_PROFILE when the first object is made, and written
// back, with every attached store, whenever the last object is released.
#include <ole2.h>
#include <oleauto.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <set>
#include <cwchar>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/outlookemu/EmuOutlook.h"

// COM interfaces have no virtual destructor by design: objects end themselves
// in Release, through their own virtual destructor.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace {

const CLSID kClsidOutlookApplication = {
    0x0006F03A, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID kIidOutlookApplication = {
    0x00063001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Private: hands back our own object behind an IDispatch we were given.
const IID kIidEmuObject = {
    0x5e1f7a10, 0x3c2b, 0x4d8e, {0x9a, 0x61, 0x2f, 0x0b, 0x7c, 0x44, 0xe1, 0x93}};

std::atomic<long> g_liveObjects{0};

std::string ProfileFile() {
  char path[MAX_PATH];
  DWORD n = GetEnvironmentVariableA("TESSEL_OUTLOOK_PROFILE", path, sizeof path);
  return n > 0 && n < sizeof path ? std::string(path) : std::string();
}

CEmuOutlook& Model() {
  static CEmuOutlook* model = [] {
    auto* m = new CEmuOutlook();  // lives as long as the process
    std::string file = ProfileFile();
    if (!file.empty()) {
      if (auto store = LoadEmuStore(file)) m->SetDefaultStore(std::move(store));
    }
    return m;
  }();
  return *model;
}

// As Outlook does, a personal folder file stays open while its store is
// attached, shared for reading only: writing over it fails until it is
// detached. Called after every attach and detach.
void HoldAttachedFiles() {
  static std::map<std::string, HANDLE> held;
  std::set<std::string> attached;
  for (const auto& store : Model().AttachedStores()) attached.insert(store->file);
  for (auto it = held.begin(); it != held.end();) {
    if (attached.count(it->first)) {
      ++it;
      continue;
    }
    CloseHandle(it->second);
    it = held.erase(it);
  }
  for (const std::string& file : attached) {
    if (held.count(file)) continue;
    HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) held[file] = h;
  }
}

void SaveModel() {
  CEmuOutlook& m = Model();
  m.Flush();
  std::string file = ProfileFile();
  if (!file.empty()) SaveEmuStore(m.DefaultStore(), file);
}

std::string Ansi(BSTR b) {
  UINT len = SysStringLen(b);
  if (!len) return std::string();
  int n = WideCharToMultiByte(CP_ACP, 0, b, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, b, static_cast<int>(len), s.data(), n, nullptr, nullptr);
  return s;
}

BSTR Bstr(const std::string& s) {
  int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(n));
  if (b && n) MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), b, n);
  return b;
}

struct CBadCall {
  HRESULT hr;
};

struct NameEntry {
  const wchar_t* name;
  DISPID id;
};

// IDispatch over one object of the model; members by a table of names.
class CDispBase : public IDispatch {
 public:
  CDispBase() { ++g_liveObjects; }
  virtual ~CDispBase() {
    if (--g_liveObjects == 0) SaveModel();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, kIidEmuObject) || Answers(riid)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (const NameEntry& e : Names()) {
        if (_wcsicmp(e.name, names[i]) == 0) ids[i] = e.id;
      }
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT*) override {
    VARIANT scratch;
    VariantInit(&scratch);
    VARIANT* out = result ? result : &scratch;
    VariantInit(out);
    try {
      params_ = params;
      Call(id, out);
      VariantClear(&scratch);
      return S_OK;
    } catch (const CBadCall& bad) {
      return bad.hr;
    } catch (const ol::COutlookError& e) {
      if (info) {
        *info = {};
        info->bstrSource = Bstr("Outlook");
        info->bstrDescription = Bstr(e.what());
        info->scode = E_FAIL;
      }
      return DISP_E_EXCEPTION;
    } catch (...) {
      return E_FAIL;
    }
  }

 protected:
  virtual const std::vector<NameEntry>& Names() const = 0;
  virtual void Call(DISPID id, VARIANT* out) = 0;
  virtual bool Answers(REFIID) const { return false; }

  // Argument i in the order the caller wrote them.
  VARIANT& Arg(UINT i) const {
    if (!params_ || i >= params_->cArgs) throw CBadCall{DISP_E_BADPARAMCOUNT};
    return params_->rgvarg[params_->cArgs - 1 - i];
  }
  UINT ArgCount() const { return params_ ? params_->cArgs : 0; }
  std::string StringArg(UINT i) const {
    VARIANT& v = Arg(i);
    if (v.vt != VT_BSTR) throw CBadCall{DISP_E_TYPEMISMATCH};
    return Ansi(v.bstrVal);
  }
  long LongArg(UINT i) const {
    VARIANT copy;
    VariantInit(&copy);
    if (FAILED(VariantChangeType(&copy, &Arg(i), 0, VT_I4))) throw CBadCall{DISP_E_TYPEMISMATCH};
    return copy.lVal;
  }
  template <typename T>
  T* ObjectArg(UINT i) const {
    VARIANT& v = Arg(i);
    if (v.vt != VT_DISPATCH || !v.pdispVal) throw CBadCall{DISP_E_TYPEMISMATCH};
    void* p = nullptr;
    if (FAILED(v.pdispVal->QueryInterface(kIidEmuObject, &p))) throw CBadCall{E_INVALIDARG};
    auto* base = static_cast<CDispBase*>(static_cast<IDispatch*>(p));
    base->Release();  // the caller's reference keeps it alive for the call
    T* obj = dynamic_cast<T*>(base);
    if (!obj) throw CBadCall{E_INVALIDARG};
    return obj;
  }
  static void Return(VARIANT* out, IDispatch* obj) {
    out->vt = VT_DISPATCH;
    out->pdispVal = obj;  // null: Nothing
  }

 private:
  std::atomic<ULONG> refs_{1};
  DISPPARAMS* params_ = nullptr;
};

template <typename T, typename P>
IDispatch* Wrap(P p) {
  return p ? new T(std::move(p)) : nullptr;
}

class CFolderDisp;

class CItemDisp : public CDispBase {
 public:
  explicit CItemDisp(ol::ItemPtr item) : item_(std::move(item)) {}

 protected:
  const std::vector<NameEntry>& Names() const override {
    static const std::vector<NameEntry> names = {
        {L"Class", 0xF00A}, {L"EntryID", 0xF01E}, {L"LastModificationTime", 0x3008},
        {L"Copy", 1},       {L"Move", 2},         {L"Delete", 3}};
    return names;
  }
  void Call(DISPID id, VARIANT* out) override;

 private:
  ol::ItemPtr item_;
};

class CItemsDisp : public CDispBase {
 public:
  explicit CItemsDisp(ol::ItemsPtr items) : items_(std::move(items)) {}

 protected:
  const std::vector<NameEntry>& Names() const override {
    static const std::vector<NameEntry> names = {{L"GetFirst", 1}, {L"GetNext", 2}};
    return names;
  }
  void Call(DISPID id, VARIANT* out) override {
    switch (id) {
      case 1:
        return Return(out, Wrap<CItemDisp>(items_->GetFirst()));
      case 2:
        return Return(out, Wrap<CItemDisp>(items_->GetNext()));
      default:
        throw CBadCall{DISP_E_MEMBERNOTFOUND};
    }
  }

 private:
  ol::ItemsPtr items_;
};

class CFoldersDisp : public CDispBase {
 public:
  explicit CFoldersDisp(ol::FoldersPtr folders) : folders_(std::move(folders)) {}

 protected:
  const std::vector<NameEntry>& Names() const override {
    static const std::vector<NameEntry> names = {
        {L"GetFirst", 1}, {L"GetNext", 2}, {L"GetLast", 3}, {L"GetPrevious", 4}, {L"Add", 5}};
    return names;
  }
  void Call(DISPID id, VARIANT* out) override;

 private:
  ol::FoldersPtr folders_;
};

class CFolderDisp : public CDispBase {
 public:
  explicit CFolderDisp(ol::FolderPtr folder) : folder_(std::move(folder)) {}
  const ol::FolderPtr& Folder() const { return folder_; }

 protected:
  const std::vector<NameEntry>& Names() const override {
    static const std::vector<NameEntry> names = {
        {L"Name", 1}, {L"Parent", 2}, {L"Folders", 3}, {L"Items", 4}};
    return names;
  }
  void Call(DISPID id, VARIANT* out) override {
    switch (id) {
      case 1:
        out->vt = VT_BSTR;
        out->bstrVal = Bstr(folder_->Name());
        return;
      case 2:
        return Return(out, Wrap<CFolderDisp>(folder_->Parent()));
      case 3:
        return Return(out, Wrap<CFoldersDisp>(folder_->Folders()));
      case 4:
        return Return(out, Wrap<CItemsDisp>(folder_->Items()));
      default:
        throw CBadCall{DISP_E_MEMBERNOTFOUND};
    }
  }

 private:
  ol::FolderPtr folder_;
};

void CItemDisp::Call(DISPID id, VARIANT* out) {
  switch (id) {
    case 0xF00A:
      out->vt = VT_I4;
      out->lVal = item_->Class();
      return;
    case 0xF01E:
      out->vt = VT_BSTR;
      out->bstrVal = Bstr(item_->EntryID());
      return;
    case 0x3008:
      out->vt = VT_DATE;
      out->date = item_->LastModificationTime();
      return;
    case 1:
      return Return(out, Wrap<CItemDisp>(item_->Copy()));
    case 2:
      return Return(out, Wrap<CItemDisp>(item_->Move(ObjectArg<CFolderDisp>(0)->Folder())));
    case 3:
      return item_->Delete();
    default:
      throw CBadCall{DISP_E_MEMBERNOTFOUND};
  }
}

void CFoldersDisp::Call(DISPID id, VARIANT* out) {
  switch (id) {
    case 1:
      return Return(out, Wrap<CFolderDisp>(folders_->GetFirst()));
    case 2:
      return Return(out, Wrap<CFolderDisp>(folders_->GetNext()));
    case 3:
      return Return(out, Wrap<CFolderDisp>(folders_->GetLast()));
    case 4:
      return Return(out, Wrap<CFolderDisp>(folders_->GetPrevious()));
    case 5: {
      std::optional<long> type;
      if (ArgCount() > 1) type = LongArg(1);
      return Return(out, Wrap<CFolderDisp>(folders_->Add(StringArg(0), type)));
    }
    default:
      throw CBadCall{DISP_E_MEMBERNOTFOUND};
  }
}

class CNameSpaceDisp : public CDispBase {
 public:
  explicit CNameSpaceDisp(ol::NameSpacePtr ns) : ns_(std::move(ns)) {}

 protected:
  const std::vector<NameEntry>& Names() const override {
    static const std::vector<NameEntry> names = {
        {L"Folders", 1}, {L"GetDefaultFolder", 2}, {L"AddStore", 3}, {L"RemoveStore", 4}};
    return names;
  }
  void Call(DISPID id, VARIANT* out) override {
    switch (id) {
      case 1:
        return Return(out, Wrap<CFoldersDisp>(ns_->Folders()));
      case 2:
        return Return(out, Wrap<CFolderDisp>(ns_->GetDefaultFolder(LongArg(0))));
      case 3:
        ns_->AddStore(StringArg(0));
        return HoldAttachedFiles();
      case 4:
        ns_->RemoveStore(ObjectArg<CFolderDisp>(0)->Folder());
        return HoldAttachedFiles();
      default:
        throw CBadCall{DISP_E_MEMBERNOTFOUND};
    }
  }

 private:
  ol::NameSpacePtr ns_;
};

class CApplicationDisp : public CDispBase {
 public:
  CApplicationDisp() : app_(Model().Application()) {}

 protected:
  bool Answers(REFIID riid) const override { return IsEqualIID(riid, kIidOutlookApplication); }
  const std::vector<NameEntry>& Names() const override {
    static const std::vector<NameEntry> names = {{L"GetNamespace", 1}};
    return names;
  }
  void Call(DISPID id, VARIANT* out) override {
    if (id != 1) throw CBadCall{DISP_E_MEMBERNOTFOUND};
    Return(out, Wrap<CNameSpaceDisp>(app_->GetNamespace(StringArg(0))));
  }

 private:
  ol::ApplicationPtr app_;
};

class CApplicationFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // static object
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      auto* app = new CApplicationDisp();
      HRESULT hr = app->QueryInterface(riid, out);
      app->Release();
      return hr;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

CApplicationFactory g_factory;

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsEqualCLSID(clsid, kClsidOutlookApplication)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, out);
}

// The model stays loaded with the process: a profile does not vanish between calls.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
  return S_FALSE;
}
