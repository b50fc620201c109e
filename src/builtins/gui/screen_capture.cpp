// Screen and window captures (see screen_capture.h).
#include "builtins/gui/screen_capture.h"

#include <cstring>

namespace vesk::gui {
namespace {

// PrintWindow's flag for the client area only.
constexpr UINT k_print_client_only = 1;

using PrintWindowFunction = BOOL(WINAPI*)(HWND, HDC, UINT);

// PrintWindow is looked up when first wanted: a system without it copies
// the screen instead.
PrintWindowFunction print_window_function() {
  static const PrintWindowFunction function = [] {
    HMODULE user = GetModuleHandleW(L"user32.dll");
    return user ? reinterpret_cast<PrintWindowFunction>(
                      reinterpret_cast<void*>(GetProcAddress(user, "PrintWindow")))
                : nullptr;
  }();
  return function;
}

bool is_ignored_cover(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return _wcsicmp(name, L"SYSSHADOW") == 0 || _wcsicmp(name, L"TOOLTIPS_CLASS32") == 0;
}

bool inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The window prints itself whole into a bitmap of its own size; the area
// is cut from it (parts outside the window stay black).
bool print_into(Capture& target, const CaptureSource& source, PrintWindowFunction print) {
  RECT base = window_base(source.window, source.client);
  std::unique_ptr<Capture> whole = Capture::make(base.right - base.left, base.bottom - base.top, target.bits());
  if (!whole) return false;
  if (!print(source.window, whole->dc(), source.client ? k_print_client_only : 0)) return false;
  return BitBlt(target.dc(), 0, 0, target.width(), target.height(), whole->dc(), source.area.left - base.left,
                source.area.top - base.top, SRCCOPY) != 0;
}

bool copy_screen_into(Capture& target, const RECT& area) {
  WindowDc screen(nullptr);
  if (!screen.get()) return false;
  return BitBlt(target.dc(), 0, 0, target.width(), target.height(), screen.get(), area.left, area.top,
                SRCCOPY | CAPTUREBLT) != 0;
}

}  // namespace

RECT window_base(HWND window, bool client) {
  RECT base{};
  if (!client) {
    GetWindowRect(window, &base);
    return base;
  }
  GetClientRect(window, &base);
  POINT corner{0, 0};
  ClientToScreen(window, &corner);
  OffsetRect(&base, corner.x, corner.y);
  return base;
}

CaptureKind capture_kind(int64_t number) {
  if (number == 1) return CaptureKind::Screen;
  if (number == 2) return CaptureKind::Print;
  return CaptureKind::Automatic;
}

Capture::Capture(int32_t width, int32_t height, int bits)
    : m_width(width), m_height(height), m_bits(bits), m_stride(pictures::stride_for(width, bits)) {}

std::unique_ptr<Capture> Capture::make(int32_t width, int32_t height, int bits) {
  if (width <= 0 || height <= 0) return nullptr;
  std::unique_ptr<Capture> capture(new Capture(width, height, bits));
  if (!capture->m_dc.get()) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down: row 0 is the top row
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(bits);
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  capture->m_bitmap = UniqueBitmap(CreateDIBSection(capture->m_dc.get(), &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
  if (!capture->m_bitmap.get() || !pixels) return nullptr;
  capture->m_pixels = static_cast<uint8_t*>(pixels);
  capture->m_previous = SelectObject(capture->m_dc.get(), capture->m_bitmap.get());
  return capture;
}

Capture::~Capture() {
  // The bitmap leaves the context before either is deleted.
  if (m_previous && m_previous != HGDI_ERROR) SelectObject(m_dc.get(), m_previous);
}

pictures::PixelRows Capture::rows() const {
  pictures::PixelRows rows;
  rows.width = m_width;
  rows.height = m_height;
  rows.bytes_per_pixel = m_bits / 8;
  rows.rows.reserve(static_cast<size_t>(m_height));
  for (int32_t y = 0; y < m_height; ++y) rows.rows.push_back(row(y));
  return rows;
}

pictures::Picture Capture::picture() const {
  pictures::Picture picture;
  picture.width = m_width;
  picture.height = m_height;
  picture.bits = m_bits;
  picture.stride = m_stride;
  picture.pixels.assign(m_pixels, m_pixels + m_stride * static_cast<size_t>(m_height));
  return picture;
}

bool capture_into(Capture& target, const CaptureSource& source) {
  CaptureKind kind = source.window ? source.kind : CaptureKind::Screen;
  if (kind == CaptureKind::Automatic)
    kind = area_covered(source.window, source.area) ? CaptureKind::Print : CaptureKind::Screen;
  PrintWindowFunction print = print_window_function();
  bool done = kind == CaptureKind::Print && print ? print_into(target, source, print)
                                                   : copy_screen_into(target, source.area);
  // The pixels are read straight from the bitmap: what GDI still holds
  // back must be in it first.
  GdiFlush();
  return done;
}

std::unique_ptr<Capture> capture_area(const CaptureSource& source, int bits) {
  std::unique_ptr<Capture> capture =
      Capture::make(source.area.right - source.area.left, source.area.bottom - source.area.top, bits);
  if (!capture || !capture_into(*capture, source)) return nullptr;
  return capture;
}

int display_bits() {
  WindowDc screen(nullptr);
  int bits = screen.get() ? GetDeviceCaps(screen.get(), BITSPIXEL) : 32;
  if (bits == 16 || bits == 15) return 16;
  return bits == 32 ? 32 : 24;
}

// A window counts as covering when it is above [window]'s top-level window
// in the Z order, visible, not minimised, not a drop shadow or a tool tip
// (which come and go with the mouse), and its rectangle meets the area. A
// window that is itself hidden, and an area beyond the desktop, count as
// covered too: the screen does not show them.
bool area_covered(HWND window, const RECT& area) {
  RECT desktop = virtual_desktop();
  if (!inside(area, desktop)) return true;
  HWND root = GetAncestor(window, GA_ROOT);
  if (!root) root = window;
  if (!IsWindowVisible(root) || IsIconic(root)) return true;
  for (HWND above = GetWindow(root, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
    if (!IsWindowVisible(above) || IsIconic(above) || is_ignored_cover(above)) continue;
    RECT rect{}, common{};
    if (GetWindowRect(above, &rect) && IntersectRect(&common, &rect, &area)) return true;
  }
  return false;
}

}  // namespace vesk::gui
