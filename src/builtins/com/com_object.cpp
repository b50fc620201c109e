// The COM object value on Windows (com_object.h).
#include "builtins/com/com_object.h"

#include <objidl.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace vesk::com {
namespace {

std::atomic<bool> g_main_single_threaded{false};

// The live objects by identity, for VARTYPE(n, VAR_DISPATCH): a number is
// only ever turned back into an object that this process still holds.
std::mutex g_live_lock;
std::unordered_map<uint32_t, DispatchObject*>& live_objects() {
  static auto* live = new std::unordered_map<uint32_t, DispatchObject*>();  // never destroyed
  return *live;
}

ComPtr<IGlobalInterfaceTable> interface_table() {
  ComPtr<IGlobalInterfaceTable> table;
  CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                   table.out_void());
  return table;
}

}  // namespace

bool in_single_threaded_apartment() {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  if (FAILED(CoGetApartmentType(&type, &qualifier))) return false;
  return type == APTTYPE_STA || type == APTTYPE_MAINSTA;
}

void set_main_apartment_single_threaded(bool single) { g_main_single_threaded = single; }

DispatchObject::DispatchObject(IDispatch* dispatch)
    : m_dispatch(dispatch), m_made_in_main_apartment(in_single_threaded_apartment()) {
  m_dispatch->AddRef();
  if (g_main_single_threaded) {
    if (ComPtr<IGlobalInterfaceTable> table = interface_table())
      table->RegisterInterfaceInGlobal(m_dispatch, IID_IDispatch, &m_table_cookie);
  }
  std::lock_guard guard(g_live_lock);
  live_objects()[identity()] = this;
}

DispatchObject::~DispatchObject() {
  {
    std::lock_guard guard(g_live_lock);
    auto it = live_objects().find(identity());
    if (it != live_objects().end() && it->second == this) live_objects().erase(it);
  }
  if (m_table_cookie)
    if (ComPtr<IGlobalInterfaceTable> table = interface_table()) table->RevokeInterfaceFromGlobal(m_table_cookie);
  m_dispatch->Release();
}

Value DispatchObject::make(IDispatch* dispatch) {
  if (!dispatch) return Value::nothing();
  return Value::object(Ref<ComObject>::adopt(new DispatchObject(dispatch)));
}

ComPtr<IDispatch> DispatchObject::for_this_thread(HRESULT& hr) const {
  hr = S_OK;
  if (!m_table_cookie || in_single_threaded_apartment() == m_made_in_main_apartment)
    return ComPtr<IDispatch>::share(m_dispatch);
  ComPtr<IDispatch> proxy;
  ComPtr<IGlobalInterfaceTable> table = interface_table();
  hr = table ? table->GetInterfaceFromGlobal(m_table_cookie, IID_IDispatch, proxy.out_void()) : E_FAIL;
  return proxy;
}

Value DispatchObject::find_live(uint32_t identity) {
  ComPtr<IDispatch> dispatch;
  {
    // The object may be on its way out (its count at 0, its destructor
    // waiting for the lock): its interface is still held until then, and
    // the reference taken here keeps it.
    std::lock_guard guard(g_live_lock);
    auto it = live_objects().find(identity);
    if (it == live_objects().end()) return Value::nothing();
    dispatch = ComPtr<IDispatch>::share(it->second->m_dispatch);
  }
  return make(dispatch.get());
}

}  // namespace vesk::com
