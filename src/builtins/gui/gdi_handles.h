// Owners of the GDI objects that a capture uses: a window's or the screen's
// device context, a memory device context, a bitmap and an object selected
// into a context. Each gives its object back when it goes, so that no path
// through a capture (an early return, a failed call) leaks one.
#pragma once

#include <windows.h>

#include <utility>

namespace vesk::gui {

// GetDC / ReleaseDC: [window] null is the whole screen.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : m_window(window), m_dc(GetDC(window)) {}
  ~WindowDc() {
    if (m_dc) ReleaseDC(m_window, m_dc);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return m_dc; }

 private:
  HWND m_window;
  HDC m_dc;
};

// CreateCompatibleDC / DeleteDC.
class MemoryDc {
 public:
  explicit MemoryDc(HDC like = nullptr) : m_dc(CreateCompatibleDC(like)) {}
  ~MemoryDc() {
    if (m_dc) DeleteDC(m_dc);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC get() const { return m_dc; }

 private:
  HDC m_dc;
};

// A bitmap (or any GDI object) deleted with DeleteObject.
class UniqueBitmap {
 public:
  UniqueBitmap() = default;
  explicit UniqueBitmap(HBITMAP bitmap) : m_bitmap(bitmap) {}
  ~UniqueBitmap() { reset(); }
  UniqueBitmap(UniqueBitmap&& other) noexcept : m_bitmap(std::exchange(other.m_bitmap, nullptr)) {}
  UniqueBitmap& operator=(UniqueBitmap&& other) noexcept {
    if (this != &other) {
      reset();
      m_bitmap = std::exchange(other.m_bitmap, nullptr);
    }
    return *this;
  }
  HBITMAP get() const { return m_bitmap; }
  void reset() {
    if (m_bitmap) DeleteObject(m_bitmap);
    m_bitmap = nullptr;
  }

 private:
  HBITMAP m_bitmap = nullptr;
};

// SelectObject, and the previous object selected back at the end.
class Selection {
 public:
  Selection(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(SelectObject(dc, object)) {}
  ~Selection() {
    if (m_previous && m_previous != HGDI_ERROR) SelectObject(m_dc, m_previous);
  }
  Selection(const Selection&) = delete;
  Selection& operator=(const Selection&) = delete;
  bool ok() const { return m_previous && m_previous != HGDI_ERROR; }

 private:
  HDC m_dc;
  HGDIOBJ m_previous;
};

}  // namespace vesk::gui
