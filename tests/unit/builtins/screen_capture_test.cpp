// Captures of windows of this process: the copy of the screen shows what
// lies on top, the window printing itself shows the window even when
// another one covers it, and the automatic choice picks the print then.
// (Wine prints only windows of the calling process, so these windows are
// the test's own.)
#ifdef _WIN32
#include "builtins/gui/screen_capture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vesk::gui {
namespace {

constexpr COLORREF k_red = RGB(255, 0, 0);
constexpr COLORREF k_blue = RGB(0, 0, 255);

void fill_client(HWND window, HDC dc) {
  RECT client{};
  GetClientRect(window, &client);
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(window, GWLP_USERDATA)));
  FillRect(dc, &client, brush);
  DeleteObject(brush);
}

// The window paints on WM_PAINT and, for a print, on WM_PRINTCLIENT.
LRESULT CALLBACK solid_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint{};
    fill_client(window, BeginPaint(window, &paint));
    EndPaint(window, &paint);
    return 0;
  }
  if (message == WM_PRINTCLIENT) {
    fill_client(window, reinterpret_cast<HDC>(wparam));
    return 0;
  }
  if (message == WM_ERASEBKGND) return 1;
  return DefWindowProcW(window, message, wparam, lparam);
}

// A top-most window whose client area is one colour; destroyed with the object.
class SolidWindow {
 public:
  SolidWindow(COLORREF colour, int x, int y) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = solid_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VeskCaptureTest";
    RegisterClassW(&window_class);
    m_window = CreateWindowExW(WS_EX_TOPMOST, L"VeskCaptureTest", L"capture test", WS_POPUP | WS_BORDER, x, y, 200,
                               150, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(m_window, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
    ShowWindow(m_window, SW_SHOWNOACTIVATE);
    UpdateWindow(m_window);
  }
  ~SolidWindow() { DestroyWindow(m_window); }
  HWND get() const { return m_window; }

 private:
  HWND m_window = nullptr;
};

void pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

COLORREF centre_colour(const Capture& capture) {
  const uint8_t* p = capture.row(capture.height() / 2) + (capture.width() / 2) * (capture.bits() / 8);
  return RGB(p[2], p[1], p[0]);
}

// Captures [source] until its centre shows [colour] (the display shows a
// new window a little later), at most five seconds; the last colour seen.
COLORREF wait_for_colour(const CaptureSource& source, COLORREF colour) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  COLORREF seen = CLR_INVALID;
  while (std::chrono::steady_clock::now() < end) {
    pump();
    std::unique_ptr<Capture> capture = capture_area(source, 32);
    if (capture && (seen = centre_colour(*capture)) == colour) break;
    Sleep(20);
  }
  return seen;
}

TEST(ScreenCapture, PrintShowsACoveredWindowAndTheAutomaticKindChoosesIt) {
  SolidWindow below(k_red, 200, 200);
  CaptureSource source{window_base(below.get(), true), below.get(), true, CaptureKind::Screen};
  InflateRect(&source.area, -20, -20);
  ASSERT_EQ(wait_for_colour(source, k_red), k_red);
  EXPECT_FALSE(area_covered(below.get(), source.area));

  SolidWindow above(k_blue, 150, 150);
  EXPECT_EQ(wait_for_colour(source, k_blue), k_blue);
  EXPECT_TRUE(area_covered(below.get(), source.area));
  source.kind = CaptureKind::Print;
  EXPECT_EQ(wait_for_colour(source, k_red), k_red);
  source.kind = CaptureKind::Automatic;
  EXPECT_EQ(wait_for_colour(source, k_red), k_red);

  // An area of the window that the other one leaves free is not covered.
  RECT free = window_base(below.get(), false);
  free.top = free.bottom - 10;
  free.left = free.right - 10;
  EXPECT_FALSE(area_covered(below.get(), free));
}

TEST(ScreenCapture, FormatsOfTheBitmap) {
  SolidWindow window(k_red, 200, 200);
  CaptureSource source{window_base(window.get(), true), window.get(), true, CaptureKind::Print};
  ASSERT_EQ(wait_for_colour(source, k_red), k_red);
  std::unique_ptr<Capture> narrow = capture_area(source, 16);
  ASSERT_TRUE(narrow);
  const uint8_t* p = narrow->row(5) + 5 * 2;
  EXPECT_EQ(p[0] | p[1] << 8, 0x7C00);  // 5-5-5 red
  std::unique_ptr<Capture> wide = capture_area(source, 24);
  ASSERT_TRUE(wide);
  pictures::PixelRows rows = wide->rows();
  EXPECT_EQ(rows.bytes_per_pixel, 3);
  EXPECT_EQ(rows.rows[1], wide->row(1));
  EXPECT_EQ(wide->picture().colour_at(0, 0), 0x0000FFu);
  EXPECT_FALSE(Capture::make(0, 5, 32));
}

}  // namespace
}  // namespace vesk::gui
#endif
