// Owners of the COM bridge's handles: an interface pointer, a BSTR and a
// VARIANT, each released when its owner goes, however a step ends.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string_view>
#include <utility>

namespace vesk::com {

// Owns one reference to the interface [T].
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes a reference that the caller already holds (an out parameter).
  static ComPtr adopt(T* p) {
    ComPtr r;
    r.m_ptr = p;
    return r;
  }
  // Adds a reference of its own.
  static ComPtr share(T* p) {
    if (p) p->AddRef();
    return adopt(p);
  }
  ComPtr(const ComPtr& o) : m_ptr(o.m_ptr) {
    if (m_ptr) m_ptr->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : m_ptr(std::exchange(o.m_ptr, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(m_ptr, o.m_ptr);
    return *this;
  }
  ~ComPtr() { reset(); }

  void reset() {
    if (T* p = std::exchange(m_ptr, nullptr)) p->Release();
  }
  T* get() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }
  // For an out parameter: the old reference is dropped first.
  T** out() {
    reset();
    return &m_ptr;
  }
  void** out_void() { return reinterpret_cast<void**>(out()); }
  // Hands the reference to the caller.
  T* detach() { return std::exchange(m_ptr, nullptr); }

  template <class U>
  ComPtr<U> query(REFIID iid) const {
    ComPtr<U> r;
    if (m_ptr) m_ptr->QueryInterface(iid, r.out_void());
    return r;
  }

 private:
  T* m_ptr = nullptr;
};

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text)
      : m_bstr(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()))) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(m_bstr); }
  BSTR get() const { return m_bstr; }
  BSTR* out() {
    SysFreeString(std::exchange(m_bstr, nullptr));
    return &m_bstr;
  }
  // The text with any embedded NUL kept.
  std::u16string_view view() const {
    return m_bstr ? std::u16string_view(reinterpret_cast<const char16_t*>(m_bstr), SysStringLen(m_bstr))
                  : std::u16string_view();
  }

 private:
  BSTR m_bstr = nullptr;
};

// Owns one VARIANT (cleared when it goes).
class Variant {
 public:
  Variant() { VariantInit(&m_v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  Variant(Variant&& o) noexcept : m_v(o.m_v) { VariantInit(&o.m_v); }
  ~Variant() { VariantClear(&m_v); }
  VARIANT& get() { return m_v; }
  const VARIANT& get() const { return m_v; }

 private:
  VARIANT m_v;
};

}  // namespace vesk::com
