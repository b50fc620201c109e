// Dialog templates built in memory, for dialogs whose layout is code rather
// than a resource script: a header, then one item after another.
#pragma once
#ifdef _WIN32
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace vesk::dialogs {

// The predefined control classes of a dialog item.
enum class ItemClass : WORD { Button = 0x0080, Edit = 0x0081, Static = 0x0082 };

class DialogTemplate {
 public:
  // The header: [style] of the dialog, its place and size in dialog units,
  // [title], and the font "MS Shell Dlg" at 8 points (DS_SETFONT is added).
  // [items] is the number of items that will follow.
  DialogTemplate(DWORD style, short x, short y, short w, short h, WORD items, const std::u16string& title) {
    DLGTEMPLATE dialog{style | DS_SETFONT, 0, items, x, y, w, h};
    append(&dialog, sizeof dialog);
    m_words.push_back(0);  // no menu
    m_words.push_back(0);  // the default class
    text(title);
    m_words.push_back(8);
    text(u"MS Shell Dlg");
  }

  // One control; WS_CHILD and WS_VISIBLE are added to [style].
  void item(DWORD style, short x, short y, short w, short h, WORD id, ItemClass klass, const std::u16string& title) {
    if (m_words.size() % 2) m_words.push_back(0);  // items start on a DWORD
    DLGITEMTEMPLATE item{style | WS_CHILD | WS_VISIBLE, 0, x, y, w, h, id};
    append(&item, sizeof item);
    m_words.push_back(0xFFFF);
    m_words.push_back(static_cast<WORD>(klass));
    text(title);
    m_words.push_back(0);  // no creation data
  }

  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_words.data()); }

 private:
  // Copied by size: GCC 12 at -O3 warns wrongly about a vector insert of a
  // structure's words.
  void append(const void* data, size_t bytes) {
    size_t at = m_words.size();
    m_words.resize(at + bytes / sizeof(WORD));
    std::memcpy(m_words.data() + at, data, bytes / sizeof(WORD) * sizeof(WORD));
  }
  void text(const std::u16string& value) {
    for (char16_t c : value) m_words.push_back(c);
    m_words.push_back(0);
  }

  std::vector<WORD> m_words;
};

}  // namespace vesk::dialogs
#endif
