// The clipboard (see clipboard.h).
#include "builtins/gui/clipboard.h"

#include <cstring>
#include <vector>

#include "builtins/gui/gdi_handles.h"
#include "engine/runtime/waiting.h"
#include "pictures/picture_files.h"

namespace vesk::gui {
namespace {

// Attempt count for reading or writing a picture. Every retry after the first waits 3 ms and pumps
// messages, so 251 tries spend at least 750 ms in sleeps.
constexpr int k_picture_tries = 251;
constexpr int k_clipboard_text_tries = 256;
// The size of the bitmap file header, which a CF_DIB block does not carry.
constexpr size_t k_file_header_size = 14;

// A global memory block locked for reading, unlocked when the object goes.
class LockedGlobal {
 public:
  // A null handle is never locked. A failed lock also leaves m_data null, so bytes() comes back
  // empty and the destructor does not unlock.
  explicit LockedGlobal(HANDLE block) : m_block(block), m_data(block ? GlobalLock(block) : nullptr) {}
  ~LockedGlobal() {
    if (m_data) GlobalUnlock(m_block);
  }
  LockedGlobal(const LockedGlobal&) = delete;
  LockedGlobal& operator=(const LockedGlobal&) = delete;
  std::span<const uint8_t> bytes() const {
    if (!m_data) return {};
    // The span covers GlobalSize bytes, which can be more than the writer of the block asked for.
    return {static_cast<const uint8_t*>(m_data), GlobalSize(m_block)};
  }

 private:
  HANDLE m_block;
  void* m_data;
};

// Gives nothing when the format is absent, when the handle is null (the span is then empty), or
// when read_picture rejects the bytes.
std::optional<pictures::Picture> read_dib(UINT format) {
  if (!IsClipboardFormatAvailable(format)) return std::nullopt;
  LockedGlobal block(GetClipboardData(format));
  pictures::ReadResult read = pictures::read_picture(block.bytes());
  if (!read.ok) return std::nullopt;
  return std::move(read.picture);
}

// A device bitmap is asked for its pixels as a 32-bit top-down bitmap.
std::optional<pictures::Picture> read_device_bitmap() {
  if (!IsClipboardFormatAvailable(CF_BITMAP)) return std::nullopt;
  auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  BITMAP shape{};
  if (!bitmap || !GetObjectW(bitmap, sizeof shape, &shape) || shape.bmWidth <= 0 || shape.bmHeight <= 0)
    return std::nullopt;
  pictures::Picture picture = pictures::Picture::blank(shape.bmWidth, shape.bmHeight, 32);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = shape.bmWidth;
  // A negative height asks GetDIBits for top-down rows, so the first row written is the top line
  // of the bitmap.
  info.bmiHeader.biHeight = -shape.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  WindowDc screen(nullptr);
  // GetDIBits returns the number of scan lines it copied. Anything short of the full height counts
  // as failure: a 100-high bitmap must report 100.
  if (GetDIBits(screen.get(), bitmap, 0, static_cast<UINT>(shape.bmHeight), picture.pixels.data(), &info,
                DIB_RGB_COLORS) != shape.bmHeight)
    return std::nullopt;
  return picture;
}

std::optional<pictures::Picture> read_open_clipboard() {
  // CF_DIBV5 is tried before CF_DIB, and the device bitmap only when neither gives a picture.
  for (UINT format : {UINT(CF_DIBV5), UINT(CF_DIB)})
    if (std::optional<pictures::Picture> picture = read_dib(format)) return picture;
  return read_device_bitmap();
}

}  // namespace

ClipboardSession::ClipboardSession(Interpreter& interpreter, int tries) {
  // The loop stops at the first success. With zero tries the session stays closed.
  for (int attempt = 0; attempt < tries && !m_open; ++attempt) {
    if (attempt > 0) {
      Sleep(3);
      short_pump(interpreter, 3);
    }
    m_open = OpenClipboard(nullptr) != 0;
  }
}

ClipboardSession::~ClipboardSession() {
  if (m_open) CloseClipboard();
}

// The clipboard must already be open.
bool put_clipboard_data(UINT format, std::span<const uint8_t> bytes) {
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!data) return false;
  bool done = false;
  if (void* p = GlobalLock(data)) {
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(data);
    done = SetClipboardData(format, data) != nullptr;
  }
  // Once the clipboard took the block it owns it.
  if (!done) GlobalFree(data);
  return done;
}

std::optional<pictures::Picture> read_clipboard_picture(Interpreter& interpreter) {
  // Each attempt opens and closes the clipboard on its own, so another program can put its bitmap
  // there between tries. A stop request ends the loop only after the clipboard was open and held
  // no readable bitmap.
  for (int attempt = 0; attempt < k_picture_tries; ++attempt) {
    if (attempt > 0) {
      Sleep(3);
      short_pump(interpreter, 3);
    }
    // A single try, because the outer loop does the waiting.
    ClipboardSession clipboard(interpreter, 1);
    if (!clipboard.open()) continue;
    if (std::optional<pictures::Picture> picture = read_open_clipboard()) return picture;
    if (interpreter.stop_requested()) break;
  }
  return std::nullopt;
}

bool write_clipboard_picture(Interpreter& interpreter, const pictures::Picture& picture) {
  std::vector<uint8_t> file = pictures::write_bmp(picture);
  // A BMP that is no longer than its file header has no bitmap to offer.
  if (file.size() <= k_file_header_size) return false;
  ClipboardSession clipboard(interpreter, k_picture_tries);
  if (!clipboard.open()) return false;
  // Emptying the clipboard drops every earlier format before the new bitmap is set.
  EmptyClipboard();
  // The clipboard's bitmap is the file without its 14-byte file header.
  return put_clipboard_data(CF_DIB, std::span<const uint8_t>(file).subspan(k_file_header_size));
}

bool write_clipboard_text(Interpreter& interpreter, std::u16string_view text) {
  ClipboardSession clipboard(interpreter, k_clipboard_text_tries);
  if (!clipboard.open()) return false;
  EmptyClipboard();
  std::u16string terminated(text);
  const auto* bytes = reinterpret_cast<const uint8_t*>(terminated.c_str());
  // The copy supplies a terminator that is counted in the size. For example, "ab" is 3 units × 2 =
  // 6 bytes.
  return put_clipboard_data(CF_UNICODETEXT, {bytes, (terminated.size() + 1) * sizeof(char16_t)});
}

}  // namespace vesk::gui
