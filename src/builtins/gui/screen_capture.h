// Capturing an area of the screen or of a window into a device-independent
// bitmap whose rows the template search reads in place. Three kinds: a copy
// of what the screen shows, the window printing itself (which works while
// other windows cover it), or the automatic choice between the two.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "builtins/gui/gdi_handles.h"
#include "builtins/gui/virtual_desktop.h"
#include "pictures/picture.h"
#include "pictures/scan.h"

namespace vesk::gui {

enum class CaptureKind : int32_t { Automatic = 0, Screen = 1, Print = 2 };

// The capture kind a script number stands for; unknown numbers are
// automatic.
CaptureKind capture_kind(int64_t number);

// A bitmap of 32, 24 or 16 (5-5-5) bits per pixel in a DIB section,
// top-down, selected into its own memory device context.
class Capture {
 public:
  // Nothing when the system cannot give a bitmap of that size.
  static std::unique_ptr<Capture> make(int32_t width, int32_t height, int bits);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }
  int bits() const { return m_bits; }
  HDC dc() const { return m_dc.get(); }
  const uint8_t* row(int32_t y) const { return m_pixels + static_cast<size_t>(y) * m_stride; }
  // The rows as the search takes them, pointing into the bitmap.
  pictures::PixelRows rows() const;
  // A copy of the pixels as a picture.
  pictures::Picture picture() const;

 private:
  Capture(int32_t width, int32_t height, int bits);

  int32_t m_width, m_height;
  int m_bits;
  size_t m_stride;
  MemoryDc m_dc;
  UniqueBitmap m_bitmap;
  HGDIOBJ m_previous = nullptr;
  uint8_t* m_pixels = nullptr;
};

// What to capture: [area] in screen coordinates. [window], when given, is
// the window that prints itself for the print kind (its client area with
// [client]); without a window the screen is always copied.
struct CaptureSource {
  RECT area{};
  HWND window = nullptr;
  bool client = false;
  CaptureKind kind = CaptureKind::Automatic;
};

// Draws [source] into [target], whose size is the area's. False when
// nothing could be drawn.
bool capture_into(Capture& target, const CaptureSource& source);
// A new capture of [source] in [bits] per pixel (32, 24 or 16).
std::unique_ptr<Capture> capture_area(const CaptureSource& source, int bits);

// The rectangle, in screen coordinates, of [window] ([client] false) or of
// its client area.
RECT window_base(HWND window, bool client);

// The format that follows the display: 16 bits for 2 bytes per pixel, 32
// for 4, else 24.
int display_bits();
// True when another window lies over [area] (screen coordinates) of
// [window], so that a copy of the screen would not show the window there;
// also when the area reaches beyond the desktop.
bool area_covered(HWND window, const RECT& area);

}  // namespace vesk::gui
