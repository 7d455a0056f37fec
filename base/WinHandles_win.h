// RAII owners for the Win32 handles the glue code holds (Windows build only).
#pragma once

#include <windows.h>

#include <string>
#include <utility>

// Owns a handle closed by CloseHandle; INVALID_HANDLE_VALUE and NULL are empty.
class CHandle {
 public:
  CHandle() = default;
  explicit CHandle(HANDLE h) : h_(h) {}
  ~CHandle() { Reset(); }
  CHandle(CHandle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  CHandle& operator=(CHandle&& o) noexcept {
    if (this != &o) {
      Reset();
      h_ = std::exchange(o.h_, nullptr);
    }
    return *this;
  }
  CHandle(const CHandle&) = delete;
  CHandle& operator=(const CHandle&) = delete;

  HANDLE Get() const { return h_; }
  bool Valid() const { return h_ && h_ != INVALID_HANDLE_VALUE; }
  void Reset(HANDLE h = nullptr) {
    if (Valid()) CloseHandle(h_);
    h_ = h;
  }
  HANDLE Release() { return std::exchange(h_, nullptr); }

 private:
  HANDLE h_ = nullptr;
};

// Owns an open registry key.
class CRegKey {
 public:
  CRegKey() = default;
  ~CRegKey() { Reset(); }
  CRegKey(const CRegKey&) = delete;
  CRegKey& operator=(const CRegKey&) = delete;
  CRegKey(CRegKey&& o) noexcept : k_(std::exchange(o.k_, nullptr)) {}

  HKEY Get() const { return k_; }
  HKEY* Put() {
    Reset();
    return &k_;
  }
  bool Valid() const { return k_ != nullptr; }
  void Reset() {
    if (k_) RegCloseKey(k_);
    k_ = nullptr;
  }

 private:
  HKEY k_ = nullptr;
};

// Owns a loaded module.
class CModule {
 public:
  CModule() = default;
  explicit CModule(HMODULE m) : m_(m) {}
  ~CModule() { Reset(); }
  CModule(const CModule&) = delete;
  CModule& operator=(const CModule&) = delete;

  HMODULE Get() const { return m_; }
  bool Valid() const { return m_ != nullptr; }
  void Reset(HMODULE m = nullptr) {
    if (m_) FreeLibrary(m_);
    m_ = m;
  }

 private:
  HMODULE m_ = nullptr;
};

// Owns a GDI object (bitmap, region, font, brush).
template <typename T>
class CGdiObject {
 public:
  CGdiObject() = default;
  explicit CGdiObject(T o) : o_(o) {}
  ~CGdiObject() { Reset(); }
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  CGdiObject(CGdiObject&& o) noexcept : o_(std::exchange(o.o_, nullptr)) {}
  CGdiObject& operator=(CGdiObject&& o) noexcept {
    if (this != &o) {
      Reset();
      o_ = std::exchange(o.o_, nullptr);
    }
    return *this;
  }

  T Get() const { return o_; }
  bool Valid() const { return o_ != nullptr; }
  void Reset(T o = nullptr) {
    if (o_) DeleteObject(o_);
    o_ = o;
  }
  T Release() { return std::exchange(o_, nullptr); }

 private:
  T o_ = nullptr;
};

// The system's text for a Win32 error code, for diagnostics of tools and tests.
std::string Win32ErrorText(DWORD code);
