// The COM object value on Windows: a script value's reference to an
// IDispatch, usable from every script thread.
//
// Script threads share one apartment (each initialises COM multithreaded),
// so a pointer made in one thread is valid in every other. Only the main
// thread may be in an apartment of its own: the launcher initialises it
// single-threaded for its windows. When it is, every object is also put in
// the global interface table when it is made, and a thread of the other
// apartment takes its proxy from there for each step. Nothing then reaches
// an interface through a pointer of another apartment.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>

#include "builtins/com/com_handles.h"
#include "engine/values/value.h"

namespace vesk::com {

class DispatchObject final : public ComObject {
 public:
  // Wraps [dispatch] (a reference of its own is taken).
  static Value make(IDispatch* dispatch);
  ~DispatchObject() override;

  uint32_t identity() const override { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_dispatch)); }
  // The interface for the calling thread: the pointer itself in its own
  // apartment, a proxy from the global interface table in the other.
  // Empty with [hr] set when it cannot be had.
  ComPtr<IDispatch> for_this_thread(HRESULT& hr) const;

  // The live object whose identity is [identity], or NOTHING.
  static Value find_live(uint32_t identity);

 private:
  explicit DispatchObject(IDispatch* dispatch);

  IDispatch* m_dispatch;
  bool m_made_in_main_apartment;  // a single-threaded main apartment
  DWORD m_table_cookie = 0;       // in the global interface table
};

// Whether the calling thread is in a single-threaded apartment.
bool in_single_threaded_apartment();

// Records that the main thread runs in a single-threaded apartment; the
// bridge says so when it starts the main thread.
void set_main_apartment_single_threaded(bool single);

}  // namespace vesk::com
