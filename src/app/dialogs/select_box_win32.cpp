// The selection dialog TFSectBox (SLCTBOX): push buttons, check boxes,
// radio buttons, a drop-down list or a multi-select list, with an optional
// time-out shown by a progress bar, scrolling when it is taller than the
// screen.
#ifdef _WIN32
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "app/dialogs/dialog_rules.h"
#include "app/dialogs/dialog_windows.h"
#include "app/dialogs/script_dialog_windows.h"
#include "platform/win32/system_library.h"

namespace vesk::dialogs {
namespace {

// Window class name that register_class registers and show_select_box creates; the two uses must
// stay the same string.
constexpr wchar_t k_class[] = L"TFSectBox";
// Item i gets the control ID k_item_base + i, so WM_COMMAND turns an ID back into an index by
// subtracting 1000. The list, combo box, progress bar, label (100), IDOK and IDCANCEL all sit
// below 1000, so the `>= k_item_base` tests never take them for an item.
constexpr int k_item_base = 1000, k_list_id = 200, k_combo_id = 201, k_progress_id = 202;
// The only timer of the window; it is set only when there is a time-out, and it is killed on
// expiry and again after the modal loop.
constexpr UINT_PTR k_timer = 1;

// State shared by show_select_box and select_proc through GWLP_USERDATA. It lives on
// show_select_box's stack, so the window has to be destroyed before that function returns.
struct SelectForm {
  const gui::SelectRequest* request = nullptr;
  SelectKind kind = SelectKind::Buttons;
  // Starts as the cancel answer, which is also what comes back if nothing else sets it.
  gui::SelectResult result{false, -1, {}};
  // The flag run_modal is given; each path that decides the answer sets it.
  bool done = false;
  // Kept in item order, so boxes[i] is item i, and accept's indexes line up with request->items.
  std::vector<HWND> boxes;  // check boxes or radio buttons
  HWND list = nullptr, combo = nullptr, progress = nullptr;
  // Counts down by 200 on each timer tick; it also serves as the progress bar's position.
  int remaining_ms = 0;
  // Vertical offset in pixels. scroll_max stays 0 unless the content is taller than the screen,
  // and then scroll_to clamps every request to 0, so scrolling does nothing.
  int scroll = 0, scroll_max = 0;
};

// Converts the chosen indexes with select_answer, which is keyed by the request's type, into the
// result, and ends the loop. An empty list is passed on as it is.
void answer(SelectForm& form, const std::vector<size_t>& chosen) {
  SelectAnswer a = select_answer(form.request->type, form.request->items, chosen);
  form.result = {a.is_text, a.number, a.text};
  form.done = true;
}

// OK: what is checked or selected now.
void accept(SelectForm& form) {
  // Reads the current control states for the kinds that have an OK button.
  std::vector<size_t> chosen;
  switch (form.kind) {
    // Check boxes can give several indexes and radio buttons at most one; both are read in order.
    case SelectKind::CheckBoxes:
    case SelectKind::Radios:
      for (size_t i = 0; i < form.boxes.size(); ++i)
        if (SendMessageW(form.boxes[i], BM_GETCHECK, 0, 0) == BST_CHECKED) chosen.push_back(i);
      break;
    case SelectKind::DropDown: {
      // With no selection CB_GETCURSEL gives CB_ERR (-1), so nothing is chosen.
      LRESULT i = SendMessageW(form.combo, CB_GETCURSEL, 0, 0);
      if (i >= 0) chosen.push_back(static_cast<size_t>(i));
      break;
    }
    case SelectKind::List:
      // LB_GETSEL is positive for a selected item and negative on error, so `> 0` keeps only the
      // selected ones.
      for (size_t i = 0; i < form.request->items.size(); ++i)
        if (SendMessageW(form.list, LB_GETSEL, i, 0) > 0) chosen.push_back(i);
      break;
    // Push buttons answer in select_proc itself. Reaching here leaves the dialog open without an
    // answer.
    case SelectKind::Buttons:
      return;
  }
  // An empty selection still ends the dialog; select_answer decides what "none" means.
  answer(form, chosen);
}

void scroll_to(HWND window, SelectForm& form, int position) {
  // Example: with scroll_max 300 and scroll 280, SB_PAGEDOWN asks for 480; this clamps it to 300,
  // so delta becomes -20.
  position = std::clamp(position, 0, form.scroll_max);
  // ScrollWindowEx moves the contents down by a positive dy. Going from 200 up to 180 gives +20,
  // and the controls move 20 pixels down.
  int delta = form.scroll - position;
  if (!delta) return;
  form.scroll = position;
  // SW_SCROLLCHILDREN moves the child controls along with the pixels, so their positions stay in
  // step with form.scroll.
  ScrollWindowEx(window, 0, delta, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
  SetScrollPos(window, SB_VERT, position, TRUE);
}

// Messages that arrive before GWLP_USERDATA is set, such as those sent during CreateWindowExW,
// find a null form and go straight to DefWindowProcW.
LRESULT CALLBACK select_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* form = reinterpret_cast<SelectForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form) switch (msg) {
      case WM_COMMAND: {
        int id = LOWORD(wparam);
        // Escape or a Cancel command gives the cancel answer of -1.
        if (id == IDCANCEL) {
          form->result = {false, -1, {}};
          form->done = true;
        } else if (id == IDOK) {
          // The Buttons kind has no OK button. Enter sends IDOK, and the push button that has the
          // focus is taken. A focus on anything below ID 1000 is ignored.
          if (form->kind == SelectKind::Buttons) {
            int focused = GetDlgCtrlID(GetFocus());
            if (focused >= k_item_base) answer(*form, {static_cast<size_t>(focused - k_item_base)});
          } else {
            accept(*form);
          }
        } else if (id >= k_item_base && form->kind == SelectKind::Buttons) {
          answer(*form, {static_cast<size_t>(id - k_item_base)});
        }
        return 0;
      }
      case WM_TIMER:
        // Each 200 ms tick takes 200. The bar's range is the whole time-out, so it shrinks toward
        // 0; max keeps a negative remainder from being sent as the position.
        form->remaining_ms -= 200;
        SendMessageW(form->progress, PBM_SETPOS, static_cast<WPARAM>(std::max(form->remaining_ms, 0)), 0);
        if (form->remaining_ms <= 0) {
          KillTimer(window, k_timer);
          // A time-out answers number 0, which is distinct from the -1 of Cancel and Close.
          form->result = {false, 0, {}};
          form->done = true;
        }
        return 0;
      case WM_VSCROLL: {
        int position = form->scroll;
        switch (LOWORD(wparam)) {
          // A line is 20 pixels and a page 200. Thumb positions come from HIWORD, so they carry
          // only 16 bits.
          case SB_LINEUP: position -= 20; break;
          case SB_LINEDOWN: position += 20; break;
          case SB_PAGEUP: position -= 200; break;
          case SB_PAGEDOWN: position += 200; break;
          case SB_THUMBTRACK:
          case SB_THUMBPOSITION: position = HIWORD(wparam); break;
          default: break;
        }
        scroll_to(window, *form, position);
        return 0;
      }
      case WM_MOUSEWHEEL:
        // One wheel notch (120) scrolls 40 pixels. A positive delta, the wheel turned away from
        // the user, scrolls up.
        scroll_to(window, *form, form->scroll - GET_WHEEL_DELTA_WPARAM(wparam) / 3);
        return 0;
      // The caption's close box answers as Cancel does.
      case WM_CLOSE:
        form->result = {false, -1, {}};
        form->done = true;
        return 0;
    }
  return DefWindowProcW(window, msg, wparam, lparam);
}

// The progress class has to be loaded before a progress bar is created. show_select_box calls this
// once per process.
bool register_class() {
  platform::load_common_controls(ICC_PROGRESS_CLASS);
  WNDCLASSW wc{};
  wc.lpfnWndProc = select_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // System button-face brush, so the background matches dialog colours.
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = k_class;
  return RegisterClassW(&wc) != 0;
}

// The controls of the kind; returns the height they take from [top].
int make_items(HWND window, SelectForm& form, HFONT font, int top, int width, int font_height) {
  // Each kind lays its controls out from [top] and returns the height used. show_select_box places
  // OK and the progress bar below that height.
  const std::vector<std::u16string>& items = form.request->items;
  // With a font 13 pixels high a row is 31 pixels, and each control is 27 high, which leaves a
  // 4-pixel gap.
  const int row = 2 * font_height + 5;
  int y = top;
  switch (form.kind) {
    case SelectKind::Buttons:
      // Push buttons span the width less 10 pixels on each side.
      for (size_t i = 0; i < items.size(); ++i, y += row)
        make_control(window, L"BUTTON", items[i], WS_TABSTOP | BS_PUSHBUTTON, 10, y, width - 20, row - 4,
                     k_item_base + static_cast<int>(i), font);
      // The height used is item count times row.
      return y - top;
    case SelectKind::CheckBoxes:
    case SelectKind::Radios:
      for (size_t i = 0; i < items.size(); ++i, y += row) {
        DWORD style = form.kind == SelectKind::CheckBoxes ? BS_AUTOCHECKBOX : BS_AUTORADIOBUTTON;
        // WS_GROUP on the first box opens one group, so the auto radio buttons exclude each other
        // and the arrow keys move among them.
        if (i == 0) style |= WS_GROUP;
        form.boxes.push_back(make_control(window, L"BUTTON", items[i], WS_TABSTOP | style, 14, y, width - 24, row - 4,
                                          k_item_base + static_cast<int>(i), font));
      }
      return y - top;
    case SelectKind::DropDown:
      // For a drop-down list the height given is that of the opened list (12 font heights). The
      // closed box takes font_height + 12, which is what the function returns.
      form.combo = make_control(window, L"COMBOBOX", u"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 10, y, width - 20,
                                font_height * 12, k_combo_id, font);
      // Items are added in order, so CB_GETCURSEL indexes match request->items.
      for (const std::u16string& item : items) SendMessageW(form.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item)));
      // The first item is selected at once, so OK has a choice whenever there are items.
      SendMessageW(form.combo, CB_SETCURSEL, 0, 0);
      return font_height + 12;
    case SelectKind::List: {
      // One font height per item plus one, clamped to between 100 and half the screen height, and
      // never below 100. Example: 16-pixel font and 30 items give 496; on a 1080-pixel screen the
      // cap is 540, so 496 stays.
      int height = font_height * (static_cast<int>(items.size()) + 1);
      height = std::clamp(height, 100, std::max(100, GetSystemMetrics(SM_CYSCREEN) / 2));
      // LBS_EXTENDEDSEL lets Shift and Ctrl select several items, which accept then reads one by
      // one.
      form.list = make_control(window, L"LISTBOX", u"", WS_TABSTOP | WS_VSCROLL | LBS_EXTENDEDSEL | LBS_NOTIFY, 10, y,
                               width - 20, height, k_list_id, font, WS_EX_CLIENTEDGE);
      for (const std::u16string& item : items) SendMessageW(form.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item)));
      // wparam TRUE with index 0 selects the first item.
      if (!items.empty()) SendMessageW(form.list, LB_SETSEL, TRUE, 0);
      return height;
    }
  }
  // Reached only for a kind not handled above; it takes no height.
  return 0;
}

}  // namespace

gui::SelectResult show_select_box(const gui::DialogLook& look, const gui::SelectRequest& request) {
  // A function-local static is initialised once per process, so the class is registered on the
  // first call only. A failed registration shows up as CreateWindowExW failing below.
  static bool registered = register_class();
  (void)registered;
  SelectForm form;
  form.request = &request;
  form.kind = select_kind(request.type);
  Font font = dialog_font(look);
  // The height of "Wg" includes both ascender and descender, so it serves as the line height.
  int font_height = text_size(font.get(), u"Wg").cy;
  SIZE label = text_size(font.get(), request.message);
  int width = 160;
  // At least 160, widened to the widest item plus two "W" of padding, then 20 more for margins,
  // and at least the message width + 16. Example: widest item 200 and message 300 give max(220,
  // 316) = 316.
  for (const std::u16string& item : request.items)
    width = std::max<int>(width, text_size(font.get(), item + u"WW").cx);
  width = std::max<int>(width + 20, label.cx + 16);

  // Created at 100 x 100 at the origin; the real size and place are set once all controls are
  // known.
  HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_DLGMODALFRAME, k_class, wide(dialog_title(look)),
                                WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  // If no window is created, the cancel answer is returned.
  if (!window) return {false, -1, {}};
  // Attached before any control exists, so every later WM_COMMAND finds the form.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&form));
  int y = 8;
  // SS_NOPREFIX shows an "&" in the message as it is, instead of as an underline marker.
  make_control(window, L"STATIC", request.message, SS_NOPREFIX, 8, y, label.cx + 2, label.cy, 100, font.get());
  y += label.cy + 8;
  // The kinds' controls plus a 6-pixel gap.
  y += make_items(window, form, font.get(), y, width, font_height) + 6;
  if (form.kind != SelectKind::Buttons) {
    // A centred 75-pixel default button, so Enter means OK.
    make_control(window, L"BUTTON", u"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, (width - 75) / 2, y, 75, 25, IDOK, font.get());
    y += 25 + 8;
  }
  if (request.timeout_seconds > 0) {
    // Capped at 2,000,000 seconds, so that in milliseconds (2,000,000,000) it still fits in an
    // int.
    form.remaining_ms = static_cast<int>(std::min(request.timeout_seconds, 2000000.0) * 1000);
    // A 6-pixel bar across the whole width at the bottom; it needs no font.
    form.progress = make_control(window, PROGRESS_CLASSW, u"", 0, 0, y, width, 6, k_progress_id, nullptr);
    SendMessageW(form.progress, PBM_SETRANGE32, 0, form.remaining_ms);
    SendMessageW(form.progress, PBM_SETPOS, static_cast<WPARAM>(form.remaining_ms), 0);
    y += 6;
    // The 200 ms interval matches the 200 that WM_TIMER subtracts.
    SetTimer(window, k_timer, 200, nullptr);
  }
  int content = y, visible = content;
  // The usable height is the maximised window height less a caption and a 16-pixel margin.
  int screen = GetSystemMetrics(SM_CYMAXIMIZED) - GetSystemMetrics(SM_CYCAPTION) - 16;
  // Scrolling is used only when the content does not fit and the usable height is over 100.
  if (content > screen && screen > 100) {
    visible = screen;
    // 20 extra pixels make room for the vertical scroll bar.
    width += 20;
    SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | WS_VSCROLL);
    // Example: 1200 pixels of content in 900 visible give scroll_max 300, which is the range
    // scroll_to clamps to.
    form.scroll_max = content - visible;
    SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE, 0, content, static_cast<UINT>(visible), 0, 0};
    SetScrollInfo(window, SB_VERT, &info, TRUE);
  }
  // Sized only now that width includes any scroll-bar room.
  set_client_size(window, width, visible);
  place_dialog(window, request.positioned, request.x, request.y);
  // The loop ends when form.done is set; focus starts on the first tab-stop control.
  run_modal(window, form.done, GetNextDlgTabItem(window, nullptr, FALSE));
  // Needed when the dialog ended before the time-out, and harmless when no timer was set.
  KillTimer(window, k_timer);
  // Destroyed before `form` goes out of scope, since select_proc still holds its address.
  DestroyWindow(window);
  return form.result;
}

}  // namespace vesk::dialogs
#endif
