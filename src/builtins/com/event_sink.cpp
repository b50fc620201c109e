// OLEEVENT's sinks and the delivery of events (event_sink.h).
#include "builtins/com/event_sink.h"

#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <thread>

#include "builtins/com/com_handles.h"
#include "builtins/com/com_object.h"
#include "builtins/com/variant_conversion.h"
#include "engine/runtime/interpreter.h"
#include "support/unicode_case.h"

namespace vesk::com {

// Each thread gets its own state the first time it calls this, with no interpreter or frame set.
// The state lasts until that thread ends, so one thread's step never shows through another's.
ThreadComState& thread_com_state() {
  thread_local ThreadComState state;
  return state;
}

// The state is saved whole so that nested scopes restore the outer step's interpreter and frame. A
// local step passes slot -1, which remote_step_entered ignores, so only a step through a proxy
// raises its slot's counter; for example a remote step on slot 3 takes that counter from 0 to 1.
EventScope::EventScope(Interpreter& interpreter, CallFrame& frame, bool remote)
    : m_saved(thread_com_state()), m_slot(remote ? frame.slot : -1) {
  thread_com_state().interpreter = &interpreter;
  thread_com_state().frame = &frame;
  sinks().remote_step_entered(m_slot, 1);
}

// Undoes the constructor in reverse: the counter drops first, then the saved pointers come back.
// Scopes must therefore end in the reverse order of their start.
EventScope::~EventScope() {
  sinks().remote_step_entered(m_slot, -1);
  thread_com_state().interpreter = m_saved.interpreter;
  thread_com_state().frame = m_saved.frame;
}

// One event handed from a server's thread to the connecting thread.
struct EventSinks::Pending {
  // Lets queue and dropped raise or lower the pending-event count of the engine that owns the
  // sink.
  Interpreter* interpreter;
  // deliver takes only the events whose slot equals the delivering frame's slot.
  int32_t slot;
  int32_t function;
  int32_t dispatch_id;
  // These are in script order, first argument first. After the handler runs, deliver stores the
  // changed values here, and Invoke reads them back for write-back.
  std::vector<Value> parameters;
  std::mutex lock;
  std::condition_variable done_signal;
  // Set under [lock] by deliver once the handler has finished; the server's waiting thread reads
  // it under the same lock.
  bool done = false;
  // Once this is set, the server's thread keeps waiting even while the connecting slot is inside a
  // remote step, because the handler is already running.
  std::atomic<bool> taken{false};  // the connecting thread has begun to run it
};

namespace {

// Names are compared without regard to case by comparing their upper-case forms; type names and
// member names both go through this.
bool same_name(std::u16string_view a, std::u16string_view b) { return unicode_upper(a) == unicode_upper(b); }

// If the documentation cannot be read, the result is an empty text instead of an error.
std::u16string type_name(ITypeInfo* info) {
  Bstr name;
  if (FAILED(info->GetDocumentation(MEMBERID_NIL, name.out(), nullptr, nullptr, nullptr))) return u"";
  return std::u16string(name.view());
}

// The event interface named [name] among the source interfaces of the
// object's class (IProvideClassInfo), else among the types of the type
// library that describes the object.
ComPtr<ITypeInfo> find_event_interface(IDispatch* dispatch, std::u16string_view name) {
  // The first route asks the object's coclass. Only implemented types flagged IMPLTYPEFLAG_FSOURCE
  // are considered there, and the first one whose name matches wins.
  ComPtr<IProvideClassInfo> provider;
  if (SUCCEEDED(dispatch->QueryInterface(IID_IProvideClassInfo, provider.out_void()))) {
    ComPtr<ITypeInfo> coclass;
    TYPEATTR* attributes = nullptr;
    if (SUCCEEDED(provider->GetClassInfo(coclass.out())) && SUCCEEDED(coclass->GetTypeAttr(&attributes))) {
      // The count is copied out before ReleaseTypeAttr, because the attributes may not be read
      // after they are released.
      WORD count = attributes->cImplTypes;
      coclass->ReleaseTypeAttr(attributes);
      for (UINT i = 0; i < count; ++i) {
        INT flags = 0;
        HREFTYPE ref;
        ComPtr<ITypeInfo> implemented;
        if (FAILED(coclass->GetImplTypeFlags(i, &flags)) || !(flags & IMPLTYPEFLAG_FSOURCE)) continue;
        if (SUCCEEDED(coclass->GetRefTypeOfImplType(i, &ref)) &&
            SUCCEEDED(coclass->GetRefTypeInfo(ref, implemented.out())) && same_name(type_name(implemented.get()), name))
          return implemented;
      }
    }
  }
  // The fallback searches every type in the library that holds the object's own type info, with no
  // check that the match is a source interface.
  ComPtr<ITypeInfo> own;
  ComPtr<ITypeLib> library;
  UINT index = 0;
  // An object with no type info, or whose type info has no containing library, yields an empty
  // pointer, which connect reports as NoInterface.
  if (FAILED(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, own.out())) || !own ||
      FAILED(own->GetContainingTypeLib(library.out(), &index)))
    return {};
  for (UINT i = 0, n = library->GetTypeInfoCount(); i < n; ++i) {
    ComPtr<ITypeInfo> candidate;
    if (SUCCEEDED(library->GetTypeInfo(i, candidate.out())) && same_name(type_name(candidate.get()), name))
      return candidate;
  }
  return {};
}

// The dispatch id of the event [name] of [info], or DISPID_UNKNOWN.
DISPID event_id(ITypeInfo* info, std::u16string_view name) {
  // Walks the function descriptors and returns the first member whose name matches. A descriptor
  // that cannot be read is skipped, and memid is copied before ReleaseFuncDesc.
  TYPEATTR* attributes = nullptr;
  if (FAILED(info->GetTypeAttr(&attributes))) return DISPID_UNKNOWN;
  WORD count = attributes->cFuncs;
  info->ReleaseTypeAttr(attributes);
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* function = nullptr;
    if (FAILED(info->GetFuncDesc(i, &function))) continue;
    MEMBERID id = function->memid;
    info->ReleaseFuncDesc(function);
    Bstr member;
    if (SUCCEEDED(info->GetDocumentation(id, member.out(), nullptr, nullptr, nullptr)) &&
        same_name(member.view(), name))
      return id;
  }
  return DISPID_UNKNOWN;
}

// Writes [value] into the by-reference parameter [target].
void write_reference(VARIANT& target, const Value& value) {
  // If the value cannot be converted, the server's parameter keeps what it held.
  Variant converted;
  if (FAILED(value_to_variant(value, converted.get()))) return;
  VARTYPE base = target.vt & ~VT_BYREF;
  // A reference to a variant takes any kind: its old content is cleared first so that nothing it
  // owned leaks, then the converted value is copied in.
  if (base == VT_VARIANT) {
    VariantClear(target.pvarVal);
    VariantCopy(target.pvarVal, &converted.get());
    return;
  }
  // The conversion is done in place into the referenced type. If it fails, nothing is written.
  if (FAILED(VariantChangeType(&converted.get(), &converted.get(), 0, base))) return;
  // Only Boolean, 16-bit and 32-bit integer, double and string references are written. A reference
  // of any other type is left as the server passed it.
  switch (base) {
    case VT_BOOL: *target.pboolVal = converted.get().boolVal; break;
    case VT_I2: *target.piVal = converted.get().iVal; break;
    case VT_I4: *target.plVal = converted.get().lVal; break;
    case VT_R8: *target.pdblVal = converted.get().dblVal; break;
    case VT_BSTR:
      // The server's old string is freed before the new one replaces it.
      SysFreeString(*target.pbstrVal);
      *target.pbstrVal = converted.get().bstrVal;
      // Without this, the Variant's destructor would free the string that the server's parameter
      // now points to.
      converted.get().vt = VT_EMPTY;  // the string now belongs to the server's parameter
      break;
    default: break;
  }
}

}  // namespace

// The sink: an IDispatch of the event interface that runs the script's
// functions.
class EventSink final : public IDispatch {
 public:
  // m_thread records the connecting thread, which Invoke compares with the calling thread. The
  // reference count starts at 1, and m_sinks owns that reference.
  EventSink(Interpreter& interpreter, int32_t slot, uint32_t source, IID iid)
      : m_interpreter(interpreter), m_slot(slot), m_source(source), m_iid(iid),
        m_thread(std::this_thread::get_id()) {}

  // A sink is identified by the object's identity and the event interface's IID; connect also
  // matches on the slot.
  bool serves(uint32_t source, REFIID iid) const { return m_source == source && IsEqualIID(m_iid, iid); }
  int32_t slot() const { return m_slot; }
  Interpreter& interpreter() const { return m_interpreter; }
  // The map is locked because Invoke reads it on a server's thread. Connecting the same event
  // again replaces its function.
  void add(DISPID id, int32_t function) {
    std::lock_guard guard(m_lock);
    m_functions[id] = function;
  }
  // The connection point is kept only when Advise succeeds, so unadvise on a sink that never
  // connected calls nothing.
  HRESULT advise(IConnectionPoint* point) {
    HRESULT hr = point->Advise(this, &m_cookie);
    if (SUCCEEDED(hr)) m_point = ComPtr<IConnectionPoint>::share(point);
    return hr;
  }
  // m_disconnected is set before Unadvise. Calls that arrive meanwhile then return at once, and
  // server threads that are waiting stop waiting.
  void unadvise() {
    m_disconnected = true;
    if (m_point) m_point->Unadvise(m_cookie);
    m_point.reset();
  }

  // The event interface's IID is answered with this same IDispatch, since the sink serves that
  // interface through Invoke.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, m_iid)) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  // The new count is kept in a local before the possible delete, because the members are gone
  // afterwards.
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }
  // The sink exposes no type information and no name lookup; callers must reach it by Invoke with
  // the dispatch ids that connect registered.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override;

 private:
  Interpreter& m_interpreter;
  int32_t m_slot;
  uint32_t m_source;
  IID m_iid;
  std::thread::id m_thread;
  std::atomic<ULONG> m_refs{1};
  std::mutex m_lock;
  // Maps a dispatch id to the index of the script function that handles it; guarded by m_lock.
  std::map<DISPID, int32_t> m_functions;
  ComPtr<IConnectionPoint> m_point;
  DWORD m_cookie = 0;
  // Atomic because the waiting loop in Invoke reads it without m_lock while unadvise sets it on
  // another thread.
  std::atomic<bool> m_disconnected{false};
};

// Unknown ids and disconnected sinks still return S_OK, so the server sees every call succeed. The
// function is copied out under the lock so the handler runs without holding it.
HRESULT EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  int32_t function;
  {
    std::lock_guard guard(m_lock);
    auto it = m_functions.find(id);
    if (it == m_functions.end() || m_disconnected) return S_OK;
    function = it->second;
  }
  // rgvarg holds the arguments last first. With cArgs 3, for example, values[0] comes from
  // rgvarg[2] and values[2] from rgvarg[0].
  UINT n = params ? params->cArgs : 0;
  std::vector<Value> values(n);
  for (UINT i = 0; i < n; ++i) values[i] = value_from_variant(params->rgvarg[n - 1 - i]);

  ThreadComState& state = thread_com_state();
  // There are three cases: a step is running on the connecting thread; the connecting thread is
  // outside a step; or the caller is another thread.
  bool here = std::this_thread::get_id() == m_thread;
  // The handler runs in the frame of the running step, and values come back changed for the
  // write-back below.
  if (here && state.frame && state.interpreter == &m_interpreter) {
    m_interpreter.run_event_handler(*state.frame, function, id, values);
  } else if (here) {
    // Outside a step: the frame that runs on this thread (a wait, or a
    // built-in that pumps messages) takes it; with none the run is over.
    if (!m_interpreter.run_event_handler_here(function, id, values)) return S_OK;
  } else {
    // The event is shared between this thread and deliver. A copy of the values lets the handler
    // change them without touching this thread's vector.
    auto pending = std::make_shared<EventSinks::Pending>();
    pending->interpreter = &m_interpreter;
    pending->slot = m_slot;
    pending->function = function;
    pending->dispatch_id = id;
    pending->parameters = values;
    // The sink has already been removed from the list, so nobody would take the event and nothing
    // is written back.
    if (!sinks().queue(this, pending)) return S_OK;
    std::unique_lock guard(pending->lock);
    // Polls every 20 ms because the stop flag and the remote-step counter never signal the
    // condition variable. The wait also ends when the connecting slot sits in a remote step and
    // has not taken the event.
    while (!pending->done && !m_disconnected && !m_interpreter.stop_requested() &&
           (pending->taken || !sinks().in_remote_step(m_slot)))
      pending->done_signal.wait_for(guard, std::chrono::milliseconds(20));
    // The event is not lost when the wait ends early: it stays queued and runs later, but its
    // changes no longer reach the server.
    if (!pending->done) return S_OK;
    // Takes the values that the handler left, which deliver stored.
    values = pending->parameters;
  }
  // Only parameters passed by reference are written. The bound on values.size() keeps the index
  // inside the vector.
  for (UINT i = 0; i < n && i < values.size(); ++i) {
    VARIANT& target = params->rgvarg[n - 1 - i];
    if (target.vt & VT_BYREF) write_reference(target, values[i]);
  }
  return S_OK;
}

// Resolves the event interface and the event's dispatch id before taking m_lock; a name that
// cannot be found returns without changing any state.
ConnectResult EventSinks::connect(Interpreter& interpreter, CallFrame& frame, const Value& object,
                                  std::u16string_view interface_name, std::u16string_view event, int32_t function) {
  // Only COM object values can have events; any other value, object or not, gives NoInterface.
  auto* target = object.is_object() ? dynamic_cast<DispatchObject*>(object.as_object()) : nullptr;
  if (!target) return ConnectResult::NoInterface;
  HRESULT hr;
  // A null interface for this thread ends the call; hr itself is not examined further.
  ComPtr<IDispatch> dispatch = target->for_this_thread(hr);
  if (!dispatch) return ConnectResult::NoInterface;
  ComPtr<ITypeInfo> info = find_event_interface(dispatch.get(), interface_name);
  if (!info) return ConnectResult::NoInterface;
  TYPEATTR* attributes = nullptr;
  if (FAILED(info->GetTypeAttr(&attributes))) return ConnectResult::NoInterface;
  // The IID is copied out before the attributes are released.
  IID iid = attributes->guid;
  info->ReleaseTypeAttr(attributes);
  DISPID id = event_id(info.get(), event);
  if (id == DISPID_UNKNOWN) return ConnectResult::NoEvent;

  std::lock_guard guard(m_lock);
  // A sink already serving this object, interface and slot only gains the new event, so each
  // pairing is advised once.
  for (EventSink* sink : m_sinks)
    if (sink->serves(target->identity(), iid) && sink->slot() == frame.slot) {
      sink->add(id, function);
      return ConnectResult::Connected;
    }
  ComPtr<IConnectionPointContainer> container;
  ComPtr<IConnectionPoint> point;
  if (FAILED(dispatch->QueryInterface(IID_IConnectionPointContainer, container.out_void())) ||
      FAILED(container->FindConnectionPoint(iid, point.out())))
    return ConnectResult::NoInterface;
  // The new sink holds one reference. If Advise fails, Release drops it to 0 and deletes the sink.
  auto* sink = new EventSink(interpreter, frame.slot, target->identity(), iid);
  sink->add(id, function);
  if (FAILED(sink->advise(point.get()))) {
    sink->Release();
    return ConnectResult::NoInterface;
  }
  // The list takes over the sink's first reference. Because m_lock is held from the lookup until
  // here, two connects cannot both create a sink for the same pairing.
  m_sinks.push_back(sink);
  update_sink_count(interpreter);
  return ConnectResult::Connected;
}

// Membership is checked under the same lock that disconnect uses to remove sinks, so an event is
// never queued for a sink that has already been taken out.
bool EventSinks::queue(const EventSink* sink, std::shared_ptr<Pending> event) {
  Interpreter& interpreter = *event->interpreter;
  {
    // A sink that was disconnected meanwhile queues nothing: its thread
    // or its run is over, and nobody would take the event.
    std::lock_guard guard(m_lock);
    if (std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end()) return false;
    m_queue.push_back(std::move(event));
  }
  // Raised outside the lock; deliver or dropped lowers the count by one for each event.
  interpreter.add_pending_events(1);
  return true;
}

// The events have already left the queue; this only keeps the engine's count in step with it.
void EventSinks::dropped(const std::deque<std::shared_ptr<Pending>>& events) {
  for (const std::shared_ptr<Pending>& event : events) event->interpreter->add_pending_events(-1);
}

// Callers hold m_lock, so the size reported matches the list.
void EventSinks::update_sink_count(Interpreter& interpreter) {
  interpreter.set_event_sink_count(static_cast<int32_t>(m_sinks.size()));
}

// Slots outside 0 to 64 are ignored, which makes the -1 of a local EventScope do nothing.
void EventSinks::remote_step_entered(int32_t slot, int delta) {
  if (slot >= 0 && slot < k_slots) m_in_remote_step[slot].fetch_add(delta);
}

bool EventSinks::in_remote_step(int32_t slot) const {
  return slot >= 0 && slot < k_slots && m_in_remote_step[slot].load() > 0;
}

// Takes one event at a time, the oldest first for this slot. m_lock is released while the handler
// runs, so handlers may connect sinks and servers may queue more events.
void EventSinks::deliver(Interpreter& interpreter, CallFrame& frame) {
  for (;;) {
    std::shared_ptr<Pending> event;
    {
      std::lock_guard guard(m_lock);
      auto it = std::find_if(m_queue.begin(), m_queue.end(),
                             [&](const std::shared_ptr<Pending>& p) { return p->slot == frame.slot; });
      if (it == m_queue.end()) return;
      event = *it;
      // taken is set under m_lock before the event leaves the queue, so the server's thread cannot
      // stop waiting between the removal and the run.
      event->taken = true;
      m_queue.erase(it);
    }
    // Lowered as soon as the event leaves the queue, before it runs.
    interpreter.add_pending_events(-1);
    // The handler works on a copy, so the event's lock is not held while script code runs.
    std::vector<Value> parameters = event->parameters;
    interpreter.run_event_handler(frame, event->function, event->dispatch_id, parameters);
    // The results and done are published under the event's lock, which the waiting thread holds
    // while it checks them.
    std::lock_guard guard(event->lock);
    event->parameters = std::move(parameters);
    event->done = true;
    event->done_signal.notify_all();
  }
}

// stable_partition keeps the other slots' sinks and events in their existing order and moves this
// slot's entries to the end, where they are cut off.
void EventSinks::disconnect_thread(int32_t slot) {
  std::vector<EventSink*> ending;
  std::deque<std::shared_ptr<Pending>> queued;
  {
    std::lock_guard guard(m_lock);
    auto keep = std::stable_partition(m_sinks.begin(), m_sinks.end(), [&](EventSink* s) { return s->slot() != slot; });
    ending.assign(keep, m_sinks.end());
    m_sinks.erase(keep, m_sinks.end());
    // The new count is read from the interpreter of the first sink removed.
    if (!ending.empty()) update_sink_count(ending.front()->interpreter());
    auto stays = std::stable_partition(m_queue.begin(), m_queue.end(),
                                       [&](const std::shared_ptr<Pending>& p) { return p->slot != slot; });
    queued.assign(stays, m_queue.end());
    m_queue.erase(stays, m_queue.end());
  }
  // A server thread still waiting on a dropped event stops once unadvise sets its sink's flag.
  dropped(queued);
  // Unadvise outside the lock: a server may fire once more meanwhile.
  for (EventSink* sink : ending) {
    sink->unadvise();
    sink->Release();
  }
}

// Both lists are emptied under the lock, and the sinks are unadvised and released after it is
// released.
void EventSinks::disconnect_all() {
  std::vector<EventSink*> ending;
  std::deque<std::shared_ptr<Pending>> queued;
  {
    std::lock_guard guard(m_lock);
    ending.swap(m_sinks);
    if (!ending.empty()) update_sink_count(ending.front()->interpreter());
    queued.swap(m_queue);
  }
  dropped(queued);
  for (EventSink* sink : ending) {
    sink->unadvise();
    sink->Release();
  }
}

size_t EventSinks::count() const {
  std::lock_guard guard(m_lock);
  return m_sinks.size();
}

// Allocated on the first call, with initialisation that C++ makes thread-safe, and never deleted.
EventSinks& sinks() {
  static EventSinks* one = new EventSinks();  // never destroyed, as the bridge
  return *one;
}

}  // namespace vesk::com
