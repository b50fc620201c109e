// What lies under a point inside a control, as the control itself tells
// it: the entry of a list, the item of a tab, tree or list view, the
// button of a tool bar, and a button's kind, caption and check mark. The
// recorder names a clicked item with it where the accessible object has
// no name (Wine's accessibility shows no list or tree items at all).
#ifdef _WIN32
#include "app/host/recorder_world_win32.h"

#include <commctrl.h>

#include "builtins/gui/control_readers.h"
#include "builtins/gui/remote_memory.h"

namespace vesk::host {
namespace {

using recorder::ButtonKind;

bool holds(const std::u16string& text, std::u16string_view part) { return text.find(part) != std::u16string::npos; }

std::u16string upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return text;
}

// A caption without its access-key marks: "&&" stays one "&".
std::u16string without_access_marks(const std::u16string& caption) {
  std::u16string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

ButtonKind button_kind(HWND button) {
  switch (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON: return ButtonKind::push;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX: return ButtonKind::check;
    case BS_3STATE:
    case BS_AUTO3STATE: return ButtonKind::three_state;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return ButtonKind::radio;
    default: return ButtonKind::none;
  }
}

std::u16string entry(const std::vector<std::u16string>& entries, LRESULT index) {
  return index >= 0 && static_cast<size_t>(index) < entries.size() ? entries[static_cast<size_t>(index)] : u"";
}

// The list entry at [local]; a point below the last entry names none.
std::u16string list_entry_at(HWND list, POINT local) {
  LRESULT hit = gui::send_item_message(list, LB_ITEMFROMPOINT, 0, MAKELPARAM(local.x, local.y));
  if (HIWORD(hit) != 0) return {};
  return entry(gui::list_entries(list), LOWORD(hit));
}

// Asks a common control [control] which item lies at [local] through a
// hit-test record [T] written into its process; -1 when none.
template <typename T>
LRESULT remote_hit_test(HWND control, UINT message, POINT local, T record, WPARAM wparam = 0) {
  gui::RemoteBlock block(control);
  if (!block.ok() || !gui::same_bitness(control)) return -1;
  record.pt = local;
  if (!block.write(record)) return -1;
  return gui::send_item_message(control, message, wparam, block.lparam());
}

std::u16string tab_at(HWND tabs, POINT local) {
  return entry(gui::tab_texts(tabs), remote_hit_test(tabs, TCM_HITTEST, local, TCHITTESTINFO{}));
}

std::u16string list_view_item_at(HWND view, POINT local) {
  LRESULT row = remote_hit_test(view, LVM_HITTEST, local, LVHITTESTINFO{});
  if (row < 0) return {};
  gui::ListViewReader reader(view);
  return reader.ok() ? reader.cell(static_cast<int32_t>(row), 0) : u"";
}

std::u16string tree_item_at(HWND tree, POINT local) {
  LRESULT item = remote_hit_test(tree, TVM_HITTEST, local, TVHITTESTINFO{});
  if (item <= 0) return {};
  gui::TreeReader reader(tree);
  gui::TreeItem read;
  if (!reader.ok() || !reader.read(reinterpret_cast<HTREEITEM>(item), read)) return {};
  return read.text;
}

std::u16string tool_button_at(HWND tool_bar, POINT local) {
  gui::RemoteBlock block(tool_bar);
  if (!block.ok() || !gui::same_bitness(tool_bar) || !block.write(local)) return {};
  LRESULT index = gui::send_item_message(tool_bar, TB_HITTEST, 0, block.lparam());
  std::vector<gui::ToolButton> buttons = gui::tool_buttons(tool_bar);
  if (index < 0 || static_cast<size_t>(index) >= buttons.size()) return {};
  return buttons[static_cast<size_t>(index)].text;
}

// Whether [control] has the keyboard focus of its thread.
bool has_focus(HWND control) {
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  return GetGUIThreadInfo(GetWindowThreadProcessId(control, nullptr), &thread) && thread.hwndFocus == control;
}

}  // namespace

// Fills [out]'s item name, button kind and check state for the control
// [control] and the screen point [at].
void describe_item(HWND control, POINT at, recorder::ControlInfo& out) {
  std::u16string klass = upper(out.class_name);
  POINT local = at;
  ScreenToClient(control, &local);
  if (holds(klass, u"BUTTON")) {
    out.button = button_kind(control);
    wchar_t caption[256] = {};
    GetWindowTextW(control, caption, 256);
    out.item_name = without_access_marks(reinterpret_cast<const char16_t*>(caption));
    if (out.button != ButtonKind::none && out.button != ButtonKind::push) {
      // One reading of the check state and the pressed look: a button that
      // no longer looks pressed but has the focus has taken the click, and
      // shows the state the click left.
      auto state = static_cast<int32_t>(gui::send_item_message(control, BM_GETSTATE, 0, 0));
      out.check_state = state & (BST_CHECKED | BST_INDETERMINATE);
      out.click_taken = !(state & BST_PUSHED) && has_focus(control);
    }
  } else if (holds(klass, u"LISTBOX") || klass == u"COMBOLBOX") {
    out.item_name = list_entry_at(control, local);
  } else if (holds(klass, u"TABCONTROL")) {
    out.item_name = tab_at(control, local);
  } else if (holds(klass, u"LISTVIEW")) {
    out.item_name = list_view_item_at(control, local);
  } else if (holds(klass, u"TREEVIEW")) {
    out.item_name = tree_item_at(control, local);
  } else if (holds(klass, u"TOOLBARWINDOW")) {
    out.item_name = tool_button_at(control, local);
  }
}

}  // namespace vesk::host
#endif
