// What the launcher's editing dialogs share: a window of its own class
// whose messages reach the dialog object, its controls in the dialog font,
// and the modal loop that ends with OK or Cancel. Windows only.
#pragma once

#include <windows.h>

#include <string>

#include "app/dialogs/dialog_windows.h"

namespace vesk::host {

inline constexpr int k_id_ok = IDOK;
inline constexpr int k_id_cancel = IDCANCEL;

class EditingDialog {
 public:
  virtual ~EditingDialog();

 protected:
  // Creates the window of class [klass] with [title] and a client area of
  // [width] x [height], owned by [owner].
  void create(HWND owner, const wchar_t* klass, const std::u16string& title, int width, int height);
  // Shows the window modal until end() and answers whether OK ended it.
  bool run(HWND focus);
  void end(bool ok) {
    m_ok = ok;
    m_done = true;
  }
  HWND control(const wchar_t* klass, const std::u16string& text, DWORD style, int x, int y, int w, int h, int id);
  HWND button(const std::u16string& text, int x, int y, int w, int h, int id) {
    return control(L"BUTTON", text, WS_TABSTOP | BS_PUSHBUTTON, x, y, w, h, id);
  }
  HWND check_box(const std::u16string& text, int x, int y, int w, int id) {
    return control(L"BUTTON", text, WS_TABSTOP | BS_AUTOCHECKBOX, x, y, w, 22, id);
  }
  HWND edit(int x, int y, int w, int id) {
    return control(L"EDIT", u"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, x, y, w, 22, id);
  }
  HWND label(const std::u16string& text, int x, int y, int w) { return control(L"STATIC", text, 0, x, y, w, 20, -1); }
  // The open dialog for a script; its spec (a count above 1 added as " -R"
  // and the count) goes into [edit]. False when cancelled.
  bool choose_script(HWND edit);
  // OK and Cancel at the bottom right of a client area [width] x [height].
  void ok_cancel(int width, int height);

  // A command of a control; OK and Cancel end the dialog unless handled.
  virtual void command(int id, int code, HWND from) = 0;
  virtual LRESULT notify(const NMHDR&) { return 0; }

  HWND m_window = nullptr;
  dialogs::Font m_font;

 private:
  static LRESULT CALLBACK window_proc(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);
  HWND m_owner = nullptr;
  bool m_done = false;
  bool m_ok = false;
};

std::u16string control_text(HWND control);
bool checked(HWND box);
void set_checked(HWND box, bool on);

}  // namespace vesk::host
