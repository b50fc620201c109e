// The launch-menu editing dialog: the entries and their sub-menu items in
// one list, the chosen row's title, command and process flag beside it,
// the menu's place and its hot key below.
#ifdef _WIN32
#include <algorithm>

#include "app/host/editing_dialog_win32.h"
#include "app/host/hot_keys.h"
#include "app/host/launch_menu.h"
#include "app/host/schedule_dialogs_win32.h"
#include "support/messages.h"
#include "support/text.h"

namespace vesk::host {
namespace {

// Control identifiers run consecutively from 300 in this order, and command() switches on them, so
// a new control needs its own name in this list.
enum LaunchControl : int {
  k_rows = 300, k_title, k_command, k_browse, k_separate, k_add, k_add_item, k_delete, k_up, k_down, k_position,
  k_key, k_modifier
};

// Widens the decimal text character by character; this works because std::to_string produces only
// ASCII digits and a sign.
std::u16string number_text(int n) {
  std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// One row of the list: an entry, or an item of its sub-menu.
struct Row {
  // entry indexes m_entries; item is -1 for the entry's own row and otherwise the index into that
  // entry's items.
  size_t entry = 0;
  int item = -1;
};

// Edits a copy of the menu held in m_entries; nothing reaches the settings file until save() runs.
class LaunchMenuDialog final : public EditingDialog {
 public:
  explicit LaunchMenuDialog(SettingsFile& settings) : m_settings(settings), m_entries(load_launch_menu(settings)) {}
  bool show(HWND owner);

 private:
  void command(int id, int code, HWND from) override;
  void build(HWND owner);
  void fill_rows(int select);
  void show_row();
  LaunchEntry* chosen_entry();
  LaunchEntry* chosen();
  void edited();
  void add(bool item);
  void remove();
  void move(int by);
  bool save();

  SettingsFile& m_settings;
  std::vector<LaunchEntry> m_entries;
  // m_rows runs parallel to the list box: list line i shows m_rows[i], so a list selection index
  // is also an index into this vector.
  std::vector<Row> m_rows;
  // True while the list or the fields are being loaded; edited() then returns at once, so values
  // placed into the fields are not written back into an entry.
  bool m_filling = false;
  HWND m_list = nullptr, m_title = nullptr, m_command = nullptr, m_separate = nullptr, m_position = nullptr;
  HWND m_key = nullptr, m_modifier = nullptr;
};

void LaunchMenuDialog::build(HWND owner) {
  constexpr int width = 560, height = 390;
  create(owner, L"TFLunchSet", message(MessageId::LaunchDialogTitle), width, height);
  label(message(MessageId::LaunchDialogEntries), 10, 8, 250);
  m_list = control(L"LISTBOX", u"", WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 10, 28,
                   255, 280, k_rows);
  button(message(MessageId::LaunchDialogAdd), 10, 314, 70, 26, k_add);
  button(message(MessageId::LaunchDialogAddItem), 84, 314, 120, 26, k_add_item);
  button(message(MessageId::LaunchDialogDelete), 208, 314, 57, 26, k_delete);
  label(message(MessageId::LaunchDialogTitleLabel), 280, 8, 270);
  m_title = edit(280, 28, 270, k_title);
  label(message(MessageId::LaunchDialogCommandLabel), 280, 58, 270);
  m_command = edit(280, 78, 190, k_command);
  button(message(MessageId::LaunchDialogBrowse), 475, 76, 75, 26, k_browse);
  m_separate = check_box(message(MessageId::LaunchDialogSeparate), 280, 108, 270, k_separate);
  button(message(MessageId::LaunchDialogUp), 280, 140, 80, 26, k_up);
  button(message(MessageId::LaunchDialogDown), 365, 140, 80, 26, k_down);
  label(message(MessageId::LaunchDialogPosition), 280, 186, 270);
  m_position = edit(280, 206, 100, k_position);
  // The Position field shows the setting's raw text, and save() writes it back as typed; it is not
  // parsed here.
  SetWindowTextW(m_position, dialogs::wide(m_settings.read(k_launch_section, u"Position")));
  label(message(MessageId::LaunchDialogHotKey), 280, 240, 270);
  m_key = control(L"COMBOBOX", u"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 280, 260, 120, 300, k_key);
  m_modifier = control(L"COMBOBOX", u"", WS_TABSTOP | CBS_DROPDOWNLIST, 405, 260, 145, 200, k_modifier);
  // The lists of the options dialog, in the order of the key and modifier tables.
  for (int32_t i = 0; i < k_hot_key_count; ++i)
    SendMessageW(m_key, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(dialogs::wide(std::u16string(hot_key_label(i)))));
  for (int32_t i = 0; i < k_hot_key_modifier_count; ++i)
    SendMessageW(m_modifier, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(dialogs::wide(std::u16string(hot_key_modifier_label(i)))));
  // An empty or "-1" part takes the default CTRL+W.
  std::u16string hot = m_settings.read(u"SET", u"LunchMenuHotKey");
  // The setting reads "key,modifier", each part the index of a label in the lists just filled.
  size_t comma = hot.find(u',');
  // Accepts one to three decimal digits that give a number below count, and returns fallback
  // otherwise; for example, "7" with count 55 gives 7, while "60", "1234", "-1" and "x" all give
  // fallback.
  auto index = [](std::u16string_view part, int fallback, int count) {
    part = trim_blanks(part);
    int n = 0;
    if (part.empty() || part.size() > 3) return fallback;
    for (char16_t c : part) {
      if (c < u'0' || c > u'9') return fallback;
      n = n * 10 + (c - u'0');
    }
    return n < count ? n : fallback;
  };
  // Without a comma, substr(0, npos) takes the whole text as the key, and the modifier falls back
  // to 0.
  SendMessageW(m_key, CB_SETCURSEL, index(std::u16string_view(hot).substr(0, comma), 14, 55), 0);
  SendMessageW(m_modifier, CB_SETCURSEL,
               index(comma == std::u16string::npos ? u"" : std::u16string_view(hot).substr(comma + 1), 0, 6), 0);
  ok_cancel(width, height);
  fill_rows(0);
}

// Rebuilds the list and m_rows from m_entries: each entry, then its items indented, each numbered
// from 1 within its own level.
void LaunchMenuDialog::fill_rows(int select) {
  m_filling = true;
  SendMessageW(m_list, LB_RESETCONTENT, 0, 0);
  m_rows.clear();
  for (size_t n = 0; n < m_entries.size(); ++n) {
    m_rows.push_back({n, -1});
    std::u16string text = number_text(static_cast<int>(n + 1)) + u". " + m_entries[n].title;
    SendMessageW(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(dialogs::wide(text)));
    for (size_t m = 0; m < m_entries[n].items.size(); ++m) {
      m_rows.push_back({n, static_cast<int>(m)});
      text = u"      " + number_text(static_cast<int>(m + 1)) + u". " + m_entries[n].items[m].title;
      SendMessageW(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(dialogs::wide(text)));
    }
  }
  // The wanted row is clamped into range, so 7 with five rows selects row 4; on an empty list
  // nothing is selected and show_row clears the fields.
  if (!m_rows.empty()) SendMessageW(m_list, LB_SETCURSEL, std::clamp<int>(select, 0, int(m_rows.size()) - 1), 0);
  m_filling = false;
  show_row();
}

// For an item row this returns the parent entry, for an entry row the entry itself, and nullptr
// when nothing is selected.
LaunchEntry* LaunchMenuDialog::chosen_entry() {
  LRESULT at = SendMessageW(m_list, LB_GETCURSEL, 0, 0);
  if (at < 0 || static_cast<size_t>(at) >= m_rows.size()) return nullptr;
  return &m_entries[m_rows[static_cast<size_t>(at)].entry];
}

// Returns the entry or item the selected row shows; the pointer stays valid only until m_entries
// or that entry's items vector changes.
LaunchEntry* LaunchMenuDialog::chosen() {
  LRESULT at = SendMessageW(m_list, LB_GETCURSEL, 0, 0);
  if (at < 0 || static_cast<size_t>(at) >= m_rows.size()) return nullptr;
  const Row& row = m_rows[static_cast<size_t>(at)];
  LaunchEntry& entry = m_entries[row.entry];
  return row.item < 0 ? &entry : &entry.items[static_cast<size_t>(row.item)];
}

void LaunchMenuDialog::show_row() {
  m_filling = true;
  LaunchEntry* row = chosen();
  LaunchEntry* entry = chosen_entry();
  SetWindowTextW(m_title, row ? dialogs::wide(row->title) : L"");
  SetWindowTextW(m_command, row ? dialogs::wide(row->command) : L"");
  // The check box always shows the top-level entry's flag, even when one of its items is chosen.
  set_checked(m_separate, entry && entry->separate_process);
  // Items take their parent's flag; a sub-menu's own command stays empty.
  EnableWindow(m_separate, row == entry && entry);
  // The command field is disabled for an entry that already has items, so it cannot gain a command
  // while it holds a sub-menu.
  EnableWindow(m_command, row && !(row == entry && !entry->items.empty()));
  EnableWindow(m_title, row != nullptr);
  m_filling = false;
}

// Copies the fields into the chosen row, then rebuilds the list so the caption shows the new
// title, with the same row selected again.
void LaunchMenuDialog::edited() {
  LaunchEntry* row = chosen();
  if (m_filling || !row) return;
  row->title = control_text(m_title);
  row->command = control_text(m_command);
  // Only a top-level row stores the process flag; an item row leaves it unchanged.
  if (LaunchEntry* entry = chosen_entry(); entry == row) entry->separate_process = checked(m_separate);
  LRESULT at = SendMessageW(m_list, LB_GETCURSEL, 0, 0);
  fill_rows(static_cast<int>(at));
}

void LaunchMenuDialog::add(bool item) {
  LaunchEntry* entry = chosen_entry();
  if (!item) {
    // At most k_launch_entries entries, the count the settings section numbers.
    if (m_entries.size() >= static_cast<size_t>(k_launch_entries)) {
      MessageBeep(MB_OK);
      return;
    }
    m_entries.push_back({});
    // Before the rebuild, m_rows.size() is the index the new entry gets as the last row (it has no
    // items), so that row is selected.
    fill_rows(static_cast<int>(m_rows.size()));
    SetFocus(m_title);
    return;
  }
  // Only an entry without a command holds a sub-menu.
  if (!entry || !entry->command.empty() || entry->items.size() >= static_cast<size_t>(k_launch_entries)) {
    MessageBeep(MB_OK);
    return;
  }
  // A new item starts with its parent's process flag.
  entry->items.push_back({u"", u"", entry->separate_process, {}});
  size_t at = 0;
  // Finds the parent's row, which its items follow: with the parent at row 2 and two items after
  // the push, row 2 + 2 = 4 is the new item.
  for (; at < m_rows.size(); ++at)
    if (&m_entries[m_rows[at].entry] == entry) break;
  fill_rows(static_cast<int>(at + entry->items.size()));
  SetFocus(m_title);
}

void LaunchMenuDialog::remove() {
  LRESULT at = SendMessageW(m_list, LB_GETCURSEL, 0, 0);
  if (at < 0 || static_cast<size_t>(at) >= m_rows.size()) return;
  Row row = m_rows[static_cast<size_t>(at)];
  // Removing an entry also removes all its items; the same list position is selected afterwards,
  // clamped when it was the last row.
  if (row.item < 0)
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(row.entry));
  else
    m_entries[row.entry].items.erase(m_entries[row.entry].items.begin() + row.item);
  fill_rows(static_cast<int>(at));
}

void LaunchMenuDialog::move(int by) {
  LRESULT at = SendMessageW(m_list, LB_GETCURSEL, 0, 0);
  if (at < 0 || static_cast<size_t>(at) >= m_rows.size()) return;
  Row row = m_rows[static_cast<size_t>(at)];
  // An entry moves among the entries together with its items; an item moves only within its own
  // sub-menu.
  std::vector<LaunchEntry>& list = row.item < 0 ? m_entries : m_entries[row.entry].items;
  size_t from = row.item < 0 ? row.entry : static_cast<size_t>(row.item);
  if ((by < 0 && from == 0) || (by > 0 && from + 1 >= list.size())) {
    MessageBeep(MB_OK);
    return;
  }
  size_t to = by < 0 ? from - 1 : from + 1;
  std::swap(list[from], list[to]);
  fill_rows(static_cast<int>(at));
  // The moved row is chosen again where it went.
  for (size_t r = 0; r < m_rows.size(); ++r) {
    // An entry's new place is entry index to; an item's is item index to under the same parent.
    bool same = row.item < 0 ? (m_rows[r].entry == to && m_rows[r].item < 0)
                             : (m_rows[r].entry == row.entry && m_rows[r].item == static_cast<int>(to));
    if (same) SendMessageW(m_list, LB_SETCURSEL, r, 0);
  }
  show_row();
}

bool LaunchMenuDialog::save() {
  // Each later write comes before "&& all" so it still runs after an earlier failure; the result
  // is true only when every write succeeded.
  bool all = save_launch_menu(m_settings, m_entries);
  all = m_settings.write(k_launch_section, u"Position", control_text(m_position)) && all;
  LRESULT key = SendMessageW(m_key, CB_GETCURSEL, 0, 0), modifier = SendMessageW(m_modifier, CB_GETCURSEL, 0, 0);
  // The hot key is written only when both lists have a selection, as the two indexes joined by a
  // comma.
  if (key >= 0 && modifier >= 0)
    all = m_settings.write(u"SET", u"LunchMenuHotKey",
                           number_text(static_cast<int>(key)) + u"," + number_text(static_cast<int>(modifier))) &&
          all;
  return all;
}

void LaunchMenuDialog::command(int id, int code, HWND) {
  switch (id) {
    case k_rows:
      if (code == LBN_SELCHANGE) show_row();
      return;
    case k_title:
    case k_command:
      // Text edits are stored when the field loses focus, not on each keystroke.
      if (code == EN_KILLFOCUS) edited();
      return;
    case k_separate: edited(); return;
    case k_browse:
      if (choose_script(m_command)) edited();
      return;
    // Adding, moving and OK store the fields first, so text typed into a field that still has
    // focus is kept before the rows are rebuilt or the dialog ends.
    case k_add: edited(); add(false); return;
    case k_add_item: edited(); add(true); return;
    case k_delete: remove(); return;
    case k_up: edited(); move(-1); return;
    case k_down: edited(); move(1); return;
    case k_id_ok:
      edited();
      end(true);
      return;
    case k_id_cancel: end(false); return;
    default: return;
  }
}

bool LaunchMenuDialog::show(HWND owner) {
  build(owner);
  // save() runs only when run() returns true; otherwise the settings are left untouched.
  return run(m_list) && save();
}

}  // namespace

// True only when run() returned true and every settings write succeeded.
bool show_launch_menu_dialog(HWND owner, SettingsFile& settings) {
  LaunchMenuDialog dialog(settings);
  return dialog.show(owner);
}

}  // namespace vesk::host
#endif
