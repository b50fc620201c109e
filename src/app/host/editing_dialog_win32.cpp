// The launcher's editing dialogs' window, controls and modal loop.
#ifdef _WIN32
#include "app/host/editing_dialog_win32.h"

#include "app/host/file_dialogs.h"
#include "support/messages.h"
#include "support/utf.h"

namespace vesk::host {

// run clears m_owner once it has re-enabled the owner, so the owner is re-enabled here only if the
// dialog was created but run never finished.
EditingDialog::~EditingDialog() {
  if (m_window) DestroyWindow(m_window);
  if (m_owner) EnableWindow(m_owner, TRUE);
}

// Shared set-up for each editing dialog: register the class, create the owned window, and size and
// place it.
void EditingDialog::create(HWND owner, const wchar_t* klass, const std::u16string& title, int width, int height) {
  dialogs::register_window_class(klass, window_proc);
  m_font = dialogs::dialog_font({});
  m_window = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, klass, dialogs::wide(title),
                             WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 100, 100, owner, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  // Links the window to this object; messages sent during CreateWindowExW, before this line, go to
  // DefWindowProcW.
  SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  dialogs::set_client_size(m_window, width, height);
  dialogs::place_dialog(m_window, false, 0, 0);
  // Stored last; run disables it, which makes the dialog modal to its owner.
  m_owner = owner;
}

bool EditingDialog::run(HWND focus) {
  // Only this dialog takes input while the loop runs.
  if (m_owner) EnableWindow(m_owner, FALSE);
  // Ends when end() sets m_done, from OK, Cancel or the close box.
  dialogs::run_modal(m_window, m_done, focus);
  if (m_owner) {
    EnableWindow(m_owner, TRUE);
    m_owner = nullptr;
  }
  // Hidden, not destroyed, so the derived dialog can still read its controls after run; the
  // destructor destroys the window.
  ShowWindow(m_window, SW_HIDE);
  return m_ok;
}

HWND EditingDialog::control(const wchar_t* klass, const std::u16string& text, DWORD style, int x, int y, int w, int h,
                            int id) {
  return dialogs::make_control(m_window, klass, text, style, x, y, w, h, id, m_font.get());
}

bool EditingDialog::choose_script(HWND edit) {
  std::optional<OpenChoice> choice = open_script_dialog(m_window);
  if (!choice) return false;
  std::u16string spec = choice->spec;
  // Example: a count of 3 gives "path -R3". A count of 1 adds nothing.
  if (choice->count > 1) spec += u" -R" + u16(std::to_string(choice->count));
  SetWindowTextW(edit, dialogs::wide(spec));
  return true;
}

void EditingDialog::ok_cancel(int width, int height) {
  // OK is 190 pixels from the right edge and Cancel 95, both 36 above the bottom and 85 wide. OK
  // is the default button, so Enter presses it.
  control(L"BUTTON", message(MessageId::ButtonOk), WS_TABSTOP | BS_DEFPUSHBUTTON, width - 190, height - 36, 85, 26,
          k_id_ok);
  button(message(MessageId::ButtonCancel), width - 95, height - 36, 85, 26, k_id_cancel);
}

LRESULT CALLBACK EditingDialog::window_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<EditingDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages before the object is attached get default handling.
  if (!self) return DefWindowProcW(window, msg, wparam, lparam);
  switch (msg) {
    case WM_COMMAND:
      // The derived class gets the control ID, the notification code and the sending control.
      self->command(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      return 0;
    case WM_NOTIFY:
      return self->notify(*reinterpret_cast<NMHDR*>(lparam));
    // The close box ends the dialog as Cancel.
    case WM_CLOSE:
      self->end(false);
      return 0;
    default:
      return DefWindowProcW(window, msg, wparam, lparam);
  }
}

std::u16string control_text(HWND control) { return dialogs::window_text(control); }
bool checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void set_checked(HWND box, bool on) { SendMessageW(box, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

}  // namespace vesk::host
#endif
