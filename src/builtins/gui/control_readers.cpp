/*
 * Reads entries, texts, states, positions and rectangles from list boxes, combo boxes, extended
 * combos, tab controls, tree views, list views, toolbars and status bars by sending them item
 * messages. Plain list and combo entries are received into a guard-paged buffer in this process.
 * The other controls use a RemoteBlock: a record is written into it with pszText pointing at the
 * block's text area, the block's lparam is sent, and the record and text are read back. The
 * combo-ex, tab and toolbar readers return nothing when the block fails or same_bitness is false.
 * Item loops stop at k_item_limit even when a control reports more.
 */
#include "builtins/gui/control_readers.h"

#include <algorithm>
#include <cstring>

namespace vesk::gui {
namespace {

// Most characters kept from one entry. A longer entry is cut to this length.
constexpr int32_t k_entry_limit = 2048;
// Largest reported length, in characters, that entry_text will make room for. Longer entries come
// back empty.
constexpr LRESULT k_entry_ceiling = 1 << 20;
// Characters of room beyond twice the length. When a fresh length plus this margin reaches the
// capacity, the buffer is grown first.
constexpr LRESULT k_entry_margin = 4096;
constexpr int32_t k_item_limit = 100000;

// Room for texts that a control writes without being told the size of the
// room: directly behind the last character lies a page that cannot be
// written, so that a text longer than the room stops there instead of
// running over our heap. One buffer serves all the entries of a list.
class GuardedTextBuffer {
 public:
  GuardedTextBuffer() = default;
  GuardedTextBuffer(const GuardedTextBuffer&) = delete;
  GuardedTextBuffer& operator=(const GuardedTextBuffer&) = delete;
  ~GuardedTextBuffer() { release(); }

  // Room for at least [chars] characters; null when memory runs short.
  wchar_t* reserve(size_t chars) {
    // With 4096-byte pages, 100 characters need 200 bytes, which round up to 4096 bytes, a
    // capacity of 2048 characters.
    size_t bytes = round_to_pages(chars * sizeof(wchar_t));
    // The buffer only grows. A smaller request reuses the current block, which is what lets one
    // buffer serve a whole list.
    if (bytes > m_bytes) {
      release();
      // One more page than is committed is reserved. It stays PAGE_NOACCESS, so a write past the
      // capacity faults at that page.
      void* base = VirtualAlloc(nullptr, bytes + page_size(), MEM_RESERVE, PAGE_NOACCESS);
      if (!base) return nullptr;
      if (!VirtualAlloc(base, bytes, MEM_COMMIT, PAGE_READWRITE)) {
        VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
      }
      m_base = base;
      m_bytes = bytes;
    }
    return static_cast<wchar_t*>(m_base);
  }
  // The characters that fit before the guard page.
  size_t capacity() const { return m_bytes / sizeof(wchar_t); }

 private:
  static size_t page_size() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwPageSize;
  }
  static size_t round_to_pages(size_t bytes) {
    size_t page = page_size();
    return (bytes + page - 1) / page * page;
  }
  void release() {
    if (m_base) VirtualFree(m_base, 0, MEM_RELEASE);
    m_base = nullptr;
    m_bytes = 0;
  }

  void* m_base = nullptr;
  size_t m_bytes = 0;
};

// One list or combo entry. The text message takes no buffer size: the
// control writes the whole entry, however long it is by then, so the length
// asked first may be out of date when the text comes. The buffer has room
// for the entry twice over and a margin; just before the read the length is
// asked again, and when the margin would no longer hold, a larger buffer is
// taken first. An entry beyond any sane length is left unread.
std::u16string entry_text(HWND control, UINT length_message, UINT text_message, int32_t index,
                          GuardedTextBuffer& buffer) {
  LRESULT length = send_item_message(control, length_message, static_cast<WPARAM>(index), 0);
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Zero, a negative error result or a length above the ceiling gives an empty entry.
    if (length <= 0 || length > k_entry_ceiling) return {};
    // For a length of 100 this asks for 100*2+4096+1 = 4297 characters, which is 8594 bytes. With
    // 4096-byte pages that rounds up to 12288 bytes, a capacity of 6144.
    wchar_t* room = buffer.reserve(static_cast<size_t>(length) * 2 + k_entry_margin + 1);
    if (!room) return {};
    LRESULT capacity = static_cast<LRESULT>(buffer.capacity());
    LRESULT now = send_item_message(control, length_message, static_cast<WPARAM>(index), 0);
    // The entry grew while the room was taken. The loop retries with the new length, and after
    // four attempts the entry reads as empty.
    if (now > 0 && now + k_entry_margin >= capacity) {
      length = now;
      continue;
    }
    // Starts the room empty in case the control writes nothing.
    room[0] = L'\0';
    LRESULT written =
        send_item_message(control, text_message, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(room));
    // A written count at or past the capacity would reach the guard page, so it is treated as
    // failure rather than trusted.
    if (written <= 0 || written >= capacity) return {};
    size_t kept = std::min<size_t>(static_cast<size_t>(written), static_cast<size_t>(k_entry_limit));
    return std::u16string(reinterpret_cast<const char16_t*>(room), kept);
  }
  return {};
}

std::vector<std::u16string> combo_ex_entries(HWND control) {
  std::vector<std::u16string> out;
  RemoteBlock block(control);
  if (!block.ok() || !same_bitness(control)) return out;
  LRESULT count = send_item_message(control, CB_GETCOUNT, 0, 0);
  // A negative count, such as an error result, runs no iterations.
  for (int32_t i = 0; i < count && i < k_item_limit; ++i) {
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_TEXT;
    item.iItem = i;
    item.pszText = reinterpret_cast<LPWSTR>(block.address(RemoteBlock::k_text_offset));
    item.cchTextMax = RemoteBlock::k_text_limit;
    // Cleared first so that an item the control does not fill cannot show the previous item's
    // text.
    block.clear_text();
    block.write(item);
    send_item_message(control, CBEM_GETITEMW, 0, block.lparam());
    out.push_back(block.text());
  }
  return out;
}

}  // namespace

bool is_combo(const std::u16string& klass) {
  // These are substring tests on an upper-cased class name, so COMBOBOXEX also passes is_combo.
  // That is why list_entries tests is_combo_ex first.
  return klass.find(u"COMBOBOX") != std::u16string::npos || klass.find(u"COLORBOX") != std::u16string::npos;
}

bool is_combo_ex(const std::u16string& klass) { return klass.find(u"COMBOBOXEX") != std::u16string::npos; }

bool is_multi_select_list(HWND control) {
  return (GetWindowLongW(control, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

std::vector<std::u16string> list_entries(HWND control) {
  wchar_t buffer[256];
  UINT length = RealGetWindowClassW(control, buffer, 256);
  std::u16string klass(reinterpret_cast<const char16_t*>(buffer), length);
  // Upper-cases ASCII letters only, which is enough for the substring tests.
  for (char16_t& c : klass) c = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  if (is_combo_ex(klass)) return combo_ex_entries(control);
  bool combo = is_combo(klass);
  std::vector<std::u16string> out;
  GuardedTextBuffer room;
  LRESULT count = send_item_message(control, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (int32_t i = 0; i < count && i < k_item_limit; ++i)
    out.push_back(combo ? entry_text(control, CB_GETLBTEXTLEN, CB_GETLBTEXT, i, room)
                        : entry_text(control, LB_GETTEXTLEN, LB_GETTEXT, i, room));
  return out;
}

std::vector<std::u16string> tab_texts(HWND tabs) {
  std::vector<std::u16string> out;
  RemoteBlock block(tabs);
  if (!block.ok() || !same_bitness(tabs)) return out;
  LRESULT count = send_item_message(tabs, TCM_GETITEMCOUNT, 0, 0);
  for (int32_t i = 0; i < count && i < k_item_limit; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = reinterpret_cast<LPWSTR>(block.address(RemoteBlock::k_text_offset));
    item.cchTextMax = RemoteBlock::k_text_limit;
    block.clear_text();
    block.write(item);
    send_item_message(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), block.lparam());
    out.push_back(block.text());
  }
  return out;
}

// Returns the item in the given relation to [item], or null when there is none.
HTREEITEM TreeReader::next(HTREEITEM item, UINT relation) const {
  return reinterpret_cast<HTREEITEM>(
      send_item_message(m_tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

bool TreeReader::read(HTREEITEM item, TreeItem& out) {
  TVITEMW record{};
  record.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_STATE | TVIF_HANDLE;
  record.hItem = item;
  // Asks for every state bit, not only selected ones.
  record.stateMask = 0xFFFF;
  record.pszText = reinterpret_cast<LPWSTR>(m_block.address(RemoteBlock::k_text_offset));
  record.cchTextMax = RemoteBlock::k_text_limit;
  m_block.clear_text();
  if (!m_block.write(record)) return false;
  if (!send_item_message(m_tree, TVM_GETITEMW, 0, m_block.lparam())) return false;
  m_block.read(record);
  out.handle = item;
  out.text = m_block.text();
  // A nonzero cChildren, including the callback marker -1, counts as having children. So does an
  // actual first child.
  out.has_children = record.cChildren != 0 || next(item, TVGN_CHILD) != nullptr;
  out.state = record.state;
  return true;
}

std::vector<TreeItem> TreeReader::all(size_t limit) {
  std::vector<TreeItem> out;
  // An explicit stack of the next sibling to visit at each depth keeps a
  // deep tree from exhausting ours.
  std::vector<HTREEITEM> stack{root()};
  // Visits items in pre-order. Depth is the stack height minus one: top-level items get 0, and
  // their children, pushed above them, get 1.
  while (!stack.empty() && out.size() < limit) {
    HTREEITEM item = stack.back();
    if (!item) {
      stack.pop_back();
      continue;
    }
    // The slot advances to the next sibling before the read, so an unreadable item is passed over
    // instead of being read again forever.
    stack.back() = next(item, TVGN_NEXT);
    TreeItem entry;
    // When the read fails, the item's children are never pushed, so its whole subtree is skipped.
    if (!read(item, entry)) continue;
    entry.depth = static_cast<int32_t>(stack.size()) - 1;
    out.push_back(entry);
    if (HTREEITEM child = next(item, TVGN_CHILD)) stack.push_back(child);
  }
  return out;
}

bool TreeReader::text_rect(HTREEITEM item, RECT& rect) {
  // The control takes the item in the rectangle's first field.
  RECT record{};
  static_assert(sizeof(HTREEITEM) <= sizeof(RECT));
  memcpy(&record, &item, sizeof item);
  if (!m_block.write(record)) return false;
  // A wParam of TRUE asks for the rectangle of the item's text only.
  if (!send_item_message(m_tree, TVM_GETITEMRECT, TRUE, m_block.lparam())) return false;
  return m_block.read(rect);
}

int32_t ListViewReader::rows() const { return static_cast<int32_t>(send_item_message(m_view, LVM_GETITEMCOUNT, 0, 0)); }

int32_t ListViewReader::columns() const {
  HWND header = reinterpret_cast<HWND>(send_item_message(m_view, LVM_GETHEADER, 0, 0));
  LRESULT count = header ? send_item_message(header, HDM_GETITEMCOUNT, 0, 0) : 0;
  // Gives at least one column, so a view with no header, or a header reporting none, still yields
  // column 0.
  return count > 0 ? static_cast<int32_t>(count) : 1;
}

std::u16string ListViewReader::cell(int32_t row, int32_t column) {
  LVITEMW item{};
  // Column 0 gives the item's own label, and higher columns give its subitems.
  item.iSubItem = column;
  item.pszText = reinterpret_cast<LPWSTR>(m_block.address(RemoteBlock::k_text_offset));
  item.cchTextMax = RemoteBlock::k_text_limit;
  m_block.clear_text();
  if (!m_block.write(item)) return {};
  send_item_message(m_view, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), m_block.lparam());
  return m_block.text();
}

std::u16string ListViewReader::column_title(int32_t column) {
  LVCOLUMNW record{};
  record.mask = LVCF_TEXT;
  record.pszText = reinterpret_cast<LPWSTR>(m_block.address(RemoteBlock::k_text_offset));
  record.cchTextMax = RemoteBlock::k_text_limit;
  m_block.clear_text();
  if (!m_block.write(record)) return {};
  send_item_message(m_view, LVM_GETCOLUMNW, static_cast<WPARAM>(column), m_block.lparam());
  return m_block.text();
}

bool ListViewReader::set_state(int32_t row, UINT state, UINT mask) {
  LVITEMW item{};
  item.state = state;
  item.stateMask = mask;
  if (!m_block.write(item)) return false;
  // Zero from the control is reported as failure.
  return send_item_message(m_view, LVM_SETITEMSTATE, static_cast<WPARAM>(row), m_block.lparam()) != 0;
}

bool ListViewReader::row_position(int32_t row, POINT& at) {
  POINT record{};
  if (!m_block.write(record)) return false;
  if (!send_item_message(m_view, LVM_GETITEMPOSITION, static_cast<WPARAM>(row), m_block.lparam())) return false;
  return m_block.read(at);
}

bool ListViewReader::row_rect(int32_t row, RECT& rect) {
  // LVIR_BOUNDS in the left field tells the control which rectangle to return, here the whole row.
  RECT record{LVIR_BOUNDS, 0, 0, 0};
  if (!m_block.write(record)) return false;
  if (!send_item_message(m_view, LVM_GETITEMRECT, static_cast<WPARAM>(row), m_block.lparam())) return false;
  return m_block.read(rect);
}

std::vector<ToolButton> tool_buttons(HWND tool_bar) {
  std::vector<ToolButton> out;
  RemoteBlock block(tool_bar);
  if (!block.ok() || !same_bitness(tool_bar)) return out;
  LRESULT count = send_item_message(tool_bar, TB_BUTTONCOUNT, 0, 0);
  for (int32_t i = 0; i < count && i < k_item_limit; ++i) {
    TBBUTTON button{};
    block.write(button);
    // Buttons the control cannot report are skipped. Separators are skipped after the read.
    if (!send_item_message(tool_bar, TB_GETBUTTON, static_cast<WPARAM>(i), block.lparam())) continue;
    block.read(button);
    if (button.fsStyle & BTNS_SEP) continue;
    // The index is the button's position, kept for tool_button_rect. The text is asked for by
    // command id.
    ToolButton entry{button.idCommand, i, {}, (button.fsState & TBSTATE_ENABLED) != 0};
    block.clear_text();
    // With a zero lparam the message only reports the text's length.
    LRESULT length = send_item_message(tool_bar, TB_GETBUTTONTEXTW, static_cast<WPARAM>(button.idCommand), 0);
    // Text that does not fit the block leaves the entry's text empty.
    if (length > 0 && length <= RemoteBlock::k_text_limit) {
      send_item_message(tool_bar, TB_GETBUTTONTEXTW, static_cast<WPARAM>(button.idCommand),
                        block.lparam(RemoteBlock::k_text_offset));
      entry.text = block.text();
    }
    out.push_back(std::move(entry));
  }
  return out;
}

bool tool_button_rect(HWND tool_bar, int32_t index, RECT& rect) {
  RemoteBlock block(tool_bar);
  RECT record{};
  if (!block.write(record)) return false;
  if (!send_item_message(tool_bar, TB_GETITEMRECT, static_cast<WPARAM>(index), block.lparam())) return false;
  return block.read(rect);
}

std::vector<std::u16string> status_parts(HWND status_bar) {
  std::vector<std::u16string> out;
  RemoteBlock block(status_bar);
  if (!block.ok()) return out;
  LRESULT parts = send_item_message(status_bar, SB_GETPARTS, 0, 0);
  // At most 256 parts are read.
  for (int32_t i = 0; i < parts && i < 256; ++i) {
    // Only the low word holds the length. The high word carries the part's drawing type.
    LRESULT length = LOWORD(send_item_message(status_bar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(i), 0));
    if (length <= 0 || length > RemoteBlock::k_text_limit) {
      // An empty placeholder keeps each result at the index of its part.
      out.emplace_back();
      continue;
    }
    block.clear_text();
    send_item_message(status_bar, SB_GETTEXTW, static_cast<WPARAM>(i), block.lparam(RemoteBlock::k_text_offset));
    out.push_back(block.text());
  }
  return out;
}

}  // namespace vesk::gui
