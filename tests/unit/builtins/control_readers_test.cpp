// Reading list and combo entries: long entries of real controls, and an
// entry that grows between the question for its length and the read.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builtins/gui/control_readers.h"

namespace vesk::test {
namespace {

std::u16string wide_to_u16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// A text of [length] characters that says where it is cut: each character
// is a digit of its own position.
std::wstring numbered(size_t length) {
  std::wstring text(length, L'0');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<wchar_t>(L'0' + i % 10);
  return text;
}

// A list that answers the list box's questions, and whose entries grow by
// 100 characters each time their length is asked: the text that comes is
// always longer than the length just given.
std::vector<std::wstring> g_growing;
std::vector<std::wstring> g_given;

LRESULT CALLBACK growing_list_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  size_t index = static_cast<size_t>(w);
  switch (message) {
    case LB_GETCOUNT: return static_cast<LRESULT>(g_growing.size());
    case LB_GETTEXTLEN: {
      if (index >= g_growing.size()) return LB_ERR;
      LRESULT length = static_cast<LRESULT>(g_growing[index].size());
      g_growing[index] += std::wstring(100, L'+');
      return length;
    }
    case LB_GETTEXT: {
      if (index >= g_growing.size()) return LB_ERR;
      const std::wstring& text = g_growing[index];
      std::copy(text.begin(), text.end(), reinterpret_cast<wchar_t*>(l));
      reinterpret_cast<wchar_t*>(l)[text.size()] = L'\0';
      g_given[index] = text;
      return static_cast<LRESULT>(text.size());
    }
    default: return DefWindowProcW(window, message, w, l);
  }
}

class ListReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VeskListReadTest";
    RegisterClassW(&wc);
    wc.lpfnWndProc = growing_list_proc;
    wc.lpszClassName = L"VeskGrowingList";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, L"VeskListReadTest", L"list read test", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300,
                             nullptr, nullptr, wc.hInstance, nullptr);
  }
  void TearDown() override { DestroyWindow(window); }

  HWND child(const wchar_t* klass, DWORD style) {
    return CreateWindowExW(0, klass, L"", WS_CHILD | WS_VISIBLE | style, 10, 10, 200, 150, window, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
  }

  // Entries of every length around the limit of 2048 characters, and far
  // beyond it.
  const std::vector<size_t> lengths{1, 255, 256, 257, 2047, 2048, 2049, 5000, 70000};
  // What reading an entry of [length] characters gives: at most 2048.
  std::u16string expected(size_t length) const { return wide_to_u16(numbered(std::min<size_t>(length, 2048))); }

  HWND window = nullptr;
};

TEST_F(ListReadTest, LongListBoxAndComboBoxEntriesAreReadUpToTheLimit) {
  HWND list = child(L"LISTBOX", WS_VSCROLL);
  HWND combo = child(L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL);
  for (size_t length : lengths) {
    std::wstring text = numbered(length);
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  for (HWND control : {list, combo}) {
    std::vector<std::u16string> entries = gui::list_entries(control);
    ASSERT_EQ(entries.size(), lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) EXPECT_EQ(entries[i], expected(lengths[i])) << "entry " << i;
  }
}

TEST_F(ListReadTest, AnEntryThatGrowsBeforeItIsReadComesWholeAndNothingElseIsWritten) {
  g_growing = {L"short", numbered(1000), numbered(3000)};
  g_given.assign(g_growing.size(), std::wstring());
  HWND list = child(L"VeskGrowingList", 0);
  std::vector<std::u16string> entries = gui::list_entries(list);
  ASSERT_EQ(entries.size(), 3u);
  for (size_t i = 0; i < entries.size(); ++i) {
    ASSERT_FALSE(g_given[i].empty()) << "entry " << i << " was never asked for";
    EXPECT_EQ(entries[i], wide_to_u16(g_given[i].substr(0, 2048))) << "entry " << i;
  }
}

}  // namespace
}  // namespace vesk::test
#endif
