// The clipboard for the built-ins: opening it while another program holds
// it, and the bitmaps that CHKIMG, SAVEIMG and PEEKCOLOR read and write.
#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <string_view>

#include "builtins/core/builtin_context.h"
#include "pictures/picture.h"

namespace vesk::gui {

// The clipboard held open, closed when the object goes. Opening is tried
// [tries] times, 3 ms apart, keeping messages flowing between tries.
class ClipboardSession {
 public:
  ClipboardSession(Interpreter& interpreter, int tries);
  ~ClipboardSession();
  ClipboardSession(const ClipboardSession&) = delete;
  ClipboardSession& operator=(const ClipboardSession&) = delete;
  bool open() const { return m_open; }

 private:
  bool m_open = false;
};

// Puts [bytes] on the open clipboard as [format]. False when it could not.
bool put_clipboard_data(UINT format, std::span<const uint8_t> bytes);

// Replaces the clipboard's contents with [text]; tried as the text
// functions try (256 times, 3 ms apart). False when it could not.
bool write_clipboard_text(Interpreter& interpreter, std::u16string_view text);

// The bitmap on the clipboard (a device-independent bitmap of any form, or
// a device bitmap); tried 251 times, 3 ms apart, while the clipboard is
// held by another program or holds no bitmap yet.
std::optional<pictures::Picture> read_clipboard_picture(Interpreter& interpreter);
// Puts [picture] on the clipboard as a device-independent bitmap.
bool write_clipboard_picture(Interpreter& interpreter, const pictures::Picture& picture);

}  // namespace vesk::gui
