// The browser window's own methods: MOVETO, MOVEBY, RESIZETO, RESIZEBY and
// QUIT called on a browser object (or on a page's window, which leads to
// its browser) move, size or close the browser's frame window through its
// Left, Top, Width and Height properties and its Quit method, as a page
// itself may not.
#include <exdisp.h>
#include <servprov.h>
#include <shlguid.h>

#include "builtins/com/com_bridge.h"
#include "builtins/com/com_calls.h"
#include "builtins/com/com_object.h"
#include "builtins/com/variant_conversion.h"
#include "engine/values/conversion.h"
#include "support/unicode_case.h"

namespace vesk::com {
namespace {

enum class WindowMethod { None, MoveTo, MoveBy, ResizeTo, ResizeBy, Quit };

WindowMethod window_method(std::u16string_view member) {
  std::u16string upper = unicode_upper(member);
  if (upper == u"MOVETO") return WindowMethod::MoveTo;
  if (upper == u"MOVEBY") return WindowMethod::MoveBy;
  if (upper == u"RESIZETO") return WindowMethod::ResizeTo;
  if (upper == u"RESIZEBY") return WindowMethod::ResizeBy;
  if (upper == u"QUIT") return WindowMethod::Quit;
  return WindowMethod::None;
}

// The browser that [dispatch] is or belongs to.
ComPtr<IWebBrowser2> browser_of(IDispatch* dispatch) {
  ComPtr<IWebBrowser2> browser;
  if (SUCCEEDED(dispatch->QueryInterface(IID_IWebBrowser2, browser.out_void()))) return browser;
  ComPtr<IServiceProvider> services;
  if (SUCCEEDED(dispatch->QueryInterface(IID_IServiceProvider, services.out_void())))
    services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, browser.out_void());
  return browser;
}

long number_at(std::span<MemberArgument> arguments, size_t k) {
  if (k >= arguments.size()) return 0;
  Converted<double> d = to_double(arguments[k].value);
  return d.ok() ? static_cast<long>(*d) : 0;
}

CallResult shift(IDispatch* browser, std::u16string_view property, long to, bool relative) {
  CallResult r;
  if (relative) {
    Variant now;
    r = get_property(browser, property, now.get());
    if (!r.ok()) return r;
    if (FAILED(r.hr = VariantChangeType(&now.get(), &now.get(), 0, VT_I4))) {
      r.error = failure_text(r.hr, nullptr);
      return r;
    }
    to += now.get().lVal;
  }
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = to;
  return put_property(browser, property, v);
}

}  // namespace

bool browser_window_method(const Value& object, std::u16string_view member, std::span<MemberArgument> arguments,
                           MemberOutcome& outcome) {
  WindowMethod method = window_method(member);
  if (method == WindowMethod::None) return false;
  auto* target = dynamic_cast<DispatchObject*>(object.as_object());
  HRESULT hr;
  ComPtr<IDispatch> dispatch = target ? target->for_this_thread(hr) : ComPtr<IDispatch>();
  ComPtr<IWebBrowser2> browser = dispatch ? browser_of(dispatch.get()) : ComPtr<IWebBrowser2>();
  if (!browser) return false;
  IDispatch* window = browser.get();
  bool by = method == WindowMethod::MoveBy || method == WindowMethod::ResizeBy;
  bool move = method == WindowMethod::MoveTo || method == WindowMethod::MoveBy;
  CallResult r;
  if (method == WindowMethod::Quit) {
    r.hr = browser->Quit();
    if (FAILED(r.hr)) r.error = failure_text(r.hr, nullptr);
  } else {
    r = shift(window, move ? u"Left" : u"Width", number_at(arguments, 0), by);
    if (r.ok()) r = shift(window, move ? u"Top" : u"Height", number_at(arguments, 1), by);
  }
  outcome = MemberOutcome{};
  if (!r.ok()) {
    outcome.ok = false;
    outcome.error = std::move(r.error);
    outcome.code = static_cast<int32_t>(r.hr);
    outcome.value = Value::i4(k_err_value);
  }
  return true;
}

bool protected_mode_failure(std::u16string_view member, long hr) {
  std::u16string upper = unicode_upper(member);
  if (upper != u"NAVIGATE" && upper != u"NAVIGATE2") return false;
  // The browser of another integrity level drops the object it handed out:
  // the next call finds its server gone.
  return hr == RPC_E_DISCONNECTED || hr == RPC_E_SERVER_DIED || hr == RPC_E_SERVER_DIED_DNE ||
         hr == HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
}

}  // namespace vesk::com
