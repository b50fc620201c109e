// The options dialog TFSetset.
#ifdef _WIN32
#include <windows.h>

#include "app/dialogs/dialog_windows.h"
#include "app/host/options_dialog.h"
#include "support/messages.h"

namespace vesk::host {
namespace {

using dialogs::make_control;

constexpr wchar_t k_class[] = L"TFSetset";
constexpr int k_width = 380;

// State shared between show_options_dialog and options_proc through GWLP_USERDATA. Setting done
// ends run_modal's loop, and accepted alone tells OK from Cancel or close. The form lives on
// show_options_dialog's stack, so the window is destroyed before it goes out of scope.
struct OptionsForm {
  HWND window = nullptr;
  bool done = false, accepted = false;
  const std::function<void(HWND)>* open_schedules = nullptr;
  LauncherOptions chosen;
};

bool checked(HWND window, int id) { return SendDlgItemMessageW(window, id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void set_check(HWND window, int id, bool on) {
  SendDlgItemMessageW(window, id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Gives -1 (CB_ERR) when a list has no selection, and read_form treats that as "keep the old
// value".
int selection(HWND window, int id) {
  return static_cast<int>(SendDlgItemMessageW(window, id, CB_GETCURSEL, 0, 0));
}

void update_enabling(HWND window) {
  // The mouse options follow the radio buttons: they are enabled exactly while low level is
  // checked.
  bool on = mouse_options_enabled(checked(window, k_options_high_level));
  EnableWindow(GetDlgItem(window, k_options_no_extra_moves), on);
  EnableWindow(GetDlgItem(window, k_options_relative_mouse), on);
}

LauncherOptions read_form(HWND window, const LauncherOptions& before) {
  // Starts from the earlier options so that a hot-key list with no selection keeps its previous
  // key or modifier.
  LauncherOptions options = before;
  options.high_level_recording = checked(window, k_options_high_level);
  options.no_extra_moves = checked(window, k_options_no_extra_moves);
  options.relative_mouse = checked(window, k_options_relative_mouse);
  options.copy_to_clipboard = checked(window, k_options_copy_to_clipboard);
  for (int i = 0; i < static_cast<int>(options.hot_keys.size()); ++i) {
    int key = selection(window, k_options_first_key + i), modifier = selection(window, k_options_first_modifier + i);
    if (key >= 0) options.hot_keys[i].key = key;
    if (modifier >= 0) options.hot_keys[i].modifier = modifier;
  }
  return options;
}

LRESULT CALLBACK options_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  // Until SetWindowLongPtrW stores the form, this is null (for example during CreateWindowExW),
  // and every message goes to DefWindowProcW.
  auto* form = reinterpret_cast<OptionsForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form) switch (msg) {
      case WM_COMMAND:
        switch (LOWORD(wparam)) {
          case k_options_low_level:
          case k_options_high_level: update_enabling(window); break;
          // The dialog is passed as the owner, so whatever the action opens sits above it.
          case k_options_schedules: (*form->open_schedules)(window); break;
          case IDOK:
            form->chosen = read_form(window, form->chosen);
            form->accepted = form->done = true;
            break;
          case IDCANCEL: form->done = true; break;
          default: break;
        }
        return 0;
      case DM_GETDEFID:
        // Names OK as the default button, so the dialog handling in run_modal presses it when
        // Enter is hit.
        return MAKELRESULT(IDOK, DC_HASDEFID);
      case WM_CLOSE:
        // Close counts as cancel. Returning 0 keeps DefWindowProcW from destroying the window,
        // which leaves show_options_dialog's DestroyWindow as the only place it is destroyed.
        form->done = true;
        return 0;
    }
  return DefWindowProcW(window, msg, wparam, lparam);
}

// A drop-down list of [count] labels with [selected] chosen.
void make_list(HWND window, int x, int y, int w, int id, HFONT font, int32_t count,
               std::u16string_view (*label)(int32_t), int32_t selected) {
  // The height 300 is how far the list drops down, not the closed control's height.
  HWND list = make_control(window, L"COMBOBOX", u"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, x, y, w, 300, id, font);
  for (int32_t i = 0; i < count; ++i)
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::u16string(label(i)).c_str()));
  // A value outside the list leaves nothing selected, and read_form then keeps the stored value.
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// The recording group: the method and its three options.
int make_recording_group(HWND window, HFONT font, const LauncherOptions& options, int y) {
  make_control(window, L"BUTTON", message(MessageId::OptionsRecording), BS_GROUPBOX, 10, y, k_width - 20, 118, 0, font);
  // WS_GROUP here opens the radio group; the high-level button has no WS_GROUP, so the two are
  // grouped together.
  make_control(window, L"BUTTON", message(MessageId::OptionsLowLevel), WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 24,
               y + 20, 160, 20, k_options_low_level, font);
  make_control(window, L"BUTTON", message(MessageId::OptionsHighLevel), BS_AUTORADIOBUTTON, 190, y + 20, 170, 20,
               k_options_high_level, font);
  set_check(window, options.high_level_recording ? k_options_high_level : k_options_low_level, true);
  const MessageId captions[3] = {MessageId::OptionsNoExtraMoves, MessageId::OptionsRelativeMouse,
                                 MessageId::OptionsCopyToClipboard};
  const bool values[3] = {options.no_extra_moves, options.relative_mouse, options.copy_to_clipboard};
  for (int i = 0; i < 3; ++i) {
    // Each check box has WS_GROUP, which ends the radio group. The ids 203 to 205 follow the order
    // of captions and values.
    make_control(window, L"BUTTON", message(captions[i]), WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 24, y + 46 + i * 22,
                 k_width - 48, 20, k_options_no_extra_moves + i, font);
    set_check(window, k_options_no_extra_moves + i, values[i]);
  }
  // The box is 118 tall; the extra 8 is the gap before the next group.
  return y + 126;
}

// The hot-key group: a key list and a modifier list for each hot key.
int make_hot_key_group(HWND window, HFONT font, const LauncherOptions& options, int y) {
  make_control(window, L"BUTTON", message(MessageId::OptionsHotKeys), BS_GROUPBOX, 10, y, k_width - 20, 134, 0, font);
  const MessageId labels[4] = {MessageId::OptionsPlay, MessageId::OptionsStop, MessageId::OptionsRecord,
                               MessageId::OptionsTray};
  for (int i = 0; i < 4; ++i) {
    // There are four rows 27 apart, starting 22 below the box's top: the last one sits at y + 103,
    // inside the 134-high box.
    int row = y + 22 + i * 27;
    make_control(window, L"STATIC", message(labels[i]), SS_NOPREFIX, 24, row + 3, 80, 20, 0, font);
    make_list(window, 110, row, 110, k_options_first_key + i, font, k_hot_key_count, hot_key_label,
              options.hot_keys[i].key);
    make_list(window, 230, row, 126, k_options_first_modifier + i, font, k_hot_key_modifier_count,
              hot_key_modifier_label, options.hot_keys[i].modifier);
  }
  return y + 142;
}

}  // namespace

std::optional<LauncherOptions> show_options_dialog(HWND owner, const LauncherOptions& current,
                                                   const std::function<void(HWND)>& open_schedules) {
  // The class is registered on the first call only, since a function-local static is initialised
  // once.
  static const bool registered = dialogs::register_window_class(k_class, options_proc);
  (void)registered;
  OptionsForm form;
  form.open_schedules = &open_schedules;
  form.chosen = current;
  dialogs::Font font = dialogs::dialog_font({});
  // The window is made at 100 by 100 and resized once every control is placed. With groups
  // starting at 8, 134 and 276, the buttons land at 340, giving a 380 by 375 client area.
  HWND window = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, k_class,
                                dialogs::wide(message(MessageId::OptionsTitle)), WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
                                0, 100, 100, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return std::nullopt;
  form.window = window;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&form));
  int y = make_recording_group(window, font.get(), current, 8);
  y = make_hot_key_group(window, font.get(), current, y);
  make_control(window, L"BUTTON", message(MessageId::OptionsScheduler), BS_GROUPBOX, 10, y, k_width - 20, 54, 0,
               font.get());
  make_control(window, L"BUTTON", message(MessageId::OptionsSchedules), WS_TABSTOP | WS_GROUP, 24, y + 20, 240, 24,
               k_options_schedules, font.get());
  y += 64;
  // For a width of 380, OK sits at x = 198 and Cancel at x = 290, each 80 wide, with a 12-pixel
  // gap between them.
  HWND ok = make_control(window, L"BUTTON", u"OK", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, k_width - 2 * 86 - 10, y,
                         80, 25, IDOK, font.get());
  make_control(window, L"BUTTON", message(MessageId::OptionsCancel), WS_TABSTOP, k_width - 86 - 4, y, 80, 25, IDCANCEL,
               font.get());
  // The enabling is applied once here, after the controls exist, so it matches the stored method
  // before any click.
  update_enabling(window);
  dialogs::set_client_size(window, k_width, y + 35);
  dialogs::place_dialog(window, false, 0, 0);
  dialogs::run_modal(window, form.done, ok);
  DestroyWindow(window);
  if (!form.accepted) return std::nullopt;
  return form.chosen;
}

}  // namespace vesk::host
#endif
