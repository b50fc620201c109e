// The schedule dialog (a row per slot: command, timer rule, process flag;
// the options WakeUp and Sound) and the timer-setting dialog that composes
// a slot's rule.
#ifdef _WIN32
#include "app/host/schedule_dialogs_win32.h"

#include <algorithm>
#include <vector>

#include "app/host/editing_dialog_win32.h"
#include "app/host/schedule_timers_win32.h"
#include "app/schedule/schedule_checks.h"
#include "app/schedule/schedule_table.h"
#include "support/messages.h"
#include "support/text.h"

namespace vesk::host {
namespace {

using dialogs::wide;
using schedule::Period;
using schedule::RuleKind;
using schedule::ScheduleRule;

std::u16string number_text(int n, size_t width = 0) {
  std::string digits = std::to_string(n);
  while (digits.size() < width) digits.insert(digits.begin(), '0');
  return std::u16string(digits.begin(), digits.end());
}

void show_refusal(HWND owner, MessageId id) {
  MessageBeep(MB_ICONEXCLAMATION);
  MessageBoxW(owner, wide(message(id)), L"VESK", MB_OK | MB_ICONEXCLAMATION);
}

void add_items(HWND combo, const std::vector<std::u16string>& items) {
  for (const std::u16string& item : items) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item)));
}

// --- the timer-setting dialog ---

enum TimerControl : int {
  k_kind_none = 400, k_kind_start_up, k_kind_interval, k_kind_time, k_kind_formula, k_kind_one_shot, k_kind_window,
  k_interval, k_time, k_period, k_period_day, k_formula, k_one_shot, k_window_title, k_window_class
};
constexpr MessageId k_kind_labels[] = {MessageId::TimerKindNone,    MessageId::TimerKindStartUp,
                                       MessageId::TimerKindInterval, MessageId::TimerKindTime,
                                       MessageId::TimerKindFormula,  MessageId::TimerKindOneShot,
                                       MessageId::TimerKindWindow};

class TimerDialog final : public EditingDialog {
 public:
  explicit TimerDialog(const std::u16string& rule) : m_rule(schedule::parse_rule(rule)) {}
  std::optional<std::u16string> show(HWND owner);

 private:
  void command(int id, int code, HWND from) override;
  void build(HWND owner);
  void fill();
  void fill_period_days();
  int kind() const;
  std::u16string composed() const;

  ScheduleRule m_rule;
  bool m_japanese = dialogs::environment().japanese;
  std::u16string m_result;
  HWND m_kinds[7] = {};
  HWND m_interval = nullptr, m_time = nullptr, m_period = nullptr, m_period_day = nullptr, m_formula = nullptr;
  HWND m_one_shot = nullptr, m_window_title = nullptr, m_window_class = nullptr;
};

void TimerDialog::build(HWND owner) {
  constexpr int width = 480, height = 290;
  create(owner, L"TFTimerSet", message(MessageId::TimerDialogTitle), width, height);
  for (int i = 0; i < 7; ++i)
    m_kinds[i] = control(L"BUTTON", message(k_kind_labels[i]), WS_TABSTOP | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0),
                         10, 10 + 30 * i, 195, 22, k_kind_none + i);
  m_interval = control(L"COMBOBOX", u"", WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST, 210, 69, 120, 300,
                       k_interval);
  add_items(m_interval, schedule::interval_labels(m_japanese));
  m_time = edit(210, 99, 60, k_time);
  m_period = control(L"COMBOBOX", u"", WS_TABSTOP | CBS_DROPDOWNLIST, 275, 99, 90, 200, k_period);
  add_items(m_period, m_japanese ? std::vector<std::u16string>{u"毎日", u"毎週", u"毎月"}
                                 : std::vector<std::u16string>{u"Day", u"Week", u"Month"});
  m_period_day = control(L"COMBOBOX", u"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 370, 99, 100, 300, k_period_day);
  m_formula = edit(210, 129, 260, k_formula);
  m_one_shot = edit(210, 159, 150, k_one_shot);
  label(message(MessageId::TimerDialogTitlePart), 210, 192, 125);
  m_window_title = edit(210, 212, 125, k_window_title);
  label(message(MessageId::TimerDialogClass), 345, 192, 125);
  m_window_class = edit(345, 212, 125, k_window_class);
  ok_cancel(width, height);
  fill();
}

void TimerDialog::fill_period_days() {
  LRESULT period = SendMessageW(m_period, CB_GETCURSEL, 0, 0);
  SendMessageW(m_period_day, CB_RESETCONTENT, 0, 0);
  if (period == 1) {
    add_items(m_period_day, m_japanese ? std::vector<std::u16string>{u"日", u"月", u"火", u"水", u"木", u"金", u"土"}
                                       : std::vector<std::u16string>{u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri",
                                                                     u"Sat"});
  } else if (period == 2) {
    for (int day = 1; day <= 31; ++day) add_items(m_period_day, {number_text(day)});
  }
  SendMessageW(m_period_day, CB_SETCURSEL, 0, 0);
  EnableWindow(m_period_day, period > 0);
}

// The controls show [m_rule]; the one-shot time starts an hour ahead.
void TimerDialog::fill() {
  const ScheduleRule& r = m_rule;
  int kind = -1;
  switch (r.kind) {
    case RuleKind::None: kind = r.text.empty() ? -1 : 0; break;
    case RuleKind::StartUp: kind = 1; break;
    case RuleKind::IntervalMinutes:
    case RuleKind::IntervalHours: kind = 2; break;
    case RuleKind::Time: kind = 3; break;
    case RuleKind::Formula: kind = 4; break;
    case RuleKind::OneShot: kind = 5; break;
    case RuleKind::Window: kind = 6; break;
    default: break;
  }
  if (kind >= 0) set_checked(m_kinds[kind], true);
  std::vector<std::u16string> labels = schedule::interval_labels(m_japanese);
  std::u16string interval = kind == 2 ? schedule::compose_rule(r, m_japanese) : labels.front();
  auto found = std::find(labels.begin(), labels.end(), interval);
  SendMessageW(m_interval, CB_SETCURSEL, found == labels.end() ? 0 : found - labels.begin(), 0);
  schedule::ClockTime ahead = schedule::add_minutes(local_clock_time(), 60);
  schedule::ClockTime at = kind == 3 ? r.at : ahead;
  SetWindowTextW(m_time, wide(number_text(at.hour, 2) + u":" + number_text(at.minute, 2)));
  at = kind == 5 ? r.at : ahead;
  SendMessageW(m_period, CB_SETCURSEL, kind == 3 ? static_cast<int>(r.period) : 0, 0);
  fill_period_days();
  if (kind == 3 && r.period == Period::Weekly) SendMessageW(m_period_day, CB_SETCURSEL, r.at.weekday, 0);
  if (kind == 3 && r.period == Period::Monthly) SendMessageW(m_period_day, CB_SETCURSEL, r.at.day - 1, 0);
  if (kind == 4) SetWindowTextW(m_formula, wide(r.text));
  SetWindowTextW(m_one_shot, wide(number_text(at.year, 4) + number_text(at.month, 2) + number_text(at.day, 2) + u" " +
                                  number_text(at.hour, 2) + u":" + number_text(at.minute, 2)));
  if (kind == 6) {
    SetWindowTextW(m_window_title, wide(r.title));
    SetWindowTextW(m_window_class, wide(r.window_class));
  }
}

int TimerDialog::kind() const {
  for (int i = 0; i < 7; ++i)
    if (checked(m_kinds[i])) return i;
  return -1;
}

// The rule of the chosen kind; empty for none (and when nothing is chosen).
std::u16string TimerDialog::composed() const {
  auto combo_text = [](HWND combo) {
    LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (at < 0) return std::u16string();
    wchar_t text[64] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    return std::u16string(reinterpret_cast<const char16_t*>(text));
  };
  switch (kind()) {
    case 1: {
      ScheduleRule start_up;
      start_up.kind = RuleKind::StartUp;
      return schedule::compose_rule(start_up, m_japanese);
    }
    case 2: return combo_text(m_interval);
    case 3: {
      std::u16string text = std::u16string(trim_blanks(control_text(m_time))) + u" " + combo_text(m_period);
      if (IsWindowEnabled(m_period_day)) text += u" " + combo_text(m_period_day);
      return text;
    }
    case 4: return std::u16string(trim_blanks(control_text(m_formula)));
    case 5: return std::u16string(trim_blanks(control_text(m_one_shot))) + (m_japanese ? u":一回" : u":ONESHOT");
    case 6: return u"win:" + control_text(m_window_title) + u":" + control_text(m_window_class);
    default: return u"";
  }
}

void TimerDialog::command(int id, int code, HWND) {
  if (id == k_period && code == CBN_SELCHANGE) return fill_period_days();
  if (id == k_id_cancel) return end(false);
  if (id != k_id_ok) return;
  // "None" is a choice that is always right; no choice at all is not.
  std::u16string rule = composed();
  if (kind() != 0) {
    if (std::optional<MessageId> refusal = schedule::check_timer_setting(rule, local_clock_time()))
      return show_refusal(m_window, *refusal);
  }
  m_result = rule;
  end(true);
}

std::optional<std::u16string> TimerDialog::show(HWND owner) {
  build(owner);
  if (!run(m_kinds[0])) return std::nullopt;
  return m_result;
}

// --- the schedule dialog ---

enum ScheduleControl : int { k_slots = 500, k_command, k_browse, k_rule, k_separate, k_wake_up, k_sound };

struct SlotEdit {
  std::u16string command, rule;
  bool separate = false;
  friend bool operator==(const SlotEdit&, const SlotEdit&) = default;
};

class ScheduleDialog final : public EditingDialog {
 public:
  explicit ScheduleDialog(SettingsFile& settings) : m_settings(settings) {}
  bool show(HWND owner);

 private:
  void command(int id, int code, HWND from) override;
  void build(HWND owner);
  std::u16string row_text(size_t n) const;
  void refresh_row(size_t n);
  void show_slot();
  void edited();
  bool check();
  bool save();
  SlotEdit* chosen();

  SettingsFile& m_settings;
  std::vector<SlotEdit> m_slots, m_loaded;
  bool m_wake_up = false, m_sound = false;
  bool m_filling = false;
  HWND m_list = nullptr, m_command = nullptr, m_rule = nullptr, m_separate = nullptr;
  HWND m_wake_box = nullptr, m_sound_box = nullptr;
};

std::u16string ScheduleDialog::row_text(size_t n) const {
  const SlotEdit& slot = m_slots[n];
  std::u16string rule = slot.rule.empty() ? message(MessageId::ScheduleRuleNone) : slot.rule;
  return number_text(static_cast<int>(n + 1)) + u"\t" + slot.command + u"\t" + rule + u"\t" +
         (slot.separate ? u"P" : u"");
}

void ScheduleDialog::build(HWND owner) {
  schedule::ScheduleTable table = schedule::load_schedule_table(m_settings);
  for (const schedule::ScheduleSlot& slot : table.slots)
    m_slots.push_back({slot.command, slot.rule.text, slot.separate_process});
  m_loaded = m_slots;
  m_wake_up = table.wake_up;
  m_sound = table.sound;

  constexpr int width = 640, height = 500;
  create(owner, L"TFScheduleSet", message(MessageId::ScheduleDialogTitle), width, height);
  label(message(MessageId::ScheduleDialogSlot), 10, 8, 40);
  label(message(MessageId::ScheduleDialogCommand), 52, 8, 300);
  label(message(MessageId::ScheduleDialogRule), 362, 8, 200);
  label(u"P", 592, 8, 30);
  m_list = control(L"LISTBOX", u"",
                   WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT, 10, 28,
                   620, 300, k_slots);
  // The columns start under their headings. A list box counts tab stops
  // in quarters of its font's average letter width, which it measures over
  // the alphabet.
  SIZE letters = dialogs::text_size(m_font.get(), u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int base = std::max<int>(1, (letters.cx / 26 + 1) / 2);
  int stops[] = {42 * 4 / base, 352 * 4 / base, 582 * 4 / base};
  SendMessageW(m_list, LB_SETTABSTOPS, 3, reinterpret_cast<LPARAM>(stops));
  for (size_t n = 0; n < m_slots.size(); ++n)
    SendMessageW(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(row_text(n))));
  SendMessageW(m_list, LB_SETCURSEL, 0, 0);
  label(message(MessageId::ScheduleDialogCommand), 10, 336, 300);
  m_command = edit(10, 356, 460, k_command);
  button(message(MessageId::LaunchDialogBrowse), 475, 354, 80, 26, k_browse);
  m_rule = button(u"", 10, 386, 380, 26, k_rule);
  m_separate = check_box(message(MessageId::LaunchDialogSeparate), 400, 388, 230, k_separate);
  m_wake_box = check_box(message(MessageId::ScheduleWakeUp), 10, 424, 400, k_wake_up);
  m_sound_box = check_box(message(MessageId::ScheduleSound), 10, 448, 400, k_sound);
  set_checked(m_wake_box, m_wake_up);
  set_checked(m_sound_box, m_sound);
  ok_cancel(width, height);
  show_slot();
}

SlotEdit* ScheduleDialog::chosen() {
  LRESULT at = SendMessageW(m_list, LB_GETCURSEL, 0, 0);
  return at >= 0 && static_cast<size_t>(at) < m_slots.size() ? &m_slots[static_cast<size_t>(at)] : nullptr;
}

void ScheduleDialog::refresh_row(size_t n) {
  m_filling = true;
  SendMessageW(m_list, LB_DELETESTRING, n, 0);
  SendMessageW(m_list, LB_INSERTSTRING, n, reinterpret_cast<LPARAM>(wide(row_text(n))));
  SendMessageW(m_list, LB_SETCURSEL, n, 0);
  m_filling = false;
}

void ScheduleDialog::show_slot() {
  SlotEdit* slot = chosen();
  m_filling = true;
  SetWindowTextW(m_command, slot ? wide(slot->command) : L"");
  std::u16string rule = slot && !slot->rule.empty() ? slot->rule : message(MessageId::ScheduleRuleNone);
  SetWindowTextW(m_rule, wide(rule));
  set_checked(m_separate, slot && slot->separate);
  m_filling = false;
}

void ScheduleDialog::edited() {
  SlotEdit* slot = chosen();
  if (m_filling || !slot) return;
  slot->command = std::u16string(trim_blanks(control_text(m_command)));
  slot->separate = checked(m_separate);
  refresh_row(static_cast<size_t>(slot - m_slots.data()));
}

// A rule needs a command; the first slot without one is shown.
bool ScheduleDialog::check() {
  for (size_t n = 0; n < m_slots.size(); ++n) {
    if (std::optional<MessageId> refusal = schedule::check_slot_setting(m_slots[n].command, m_slots[n].rule)) {
      SendMessageW(m_list, LB_SETCURSEL, n, 0);
      show_slot();
      show_refusal(m_window, *refusal);
      return false;
    }
  }
  return true;
}

// Only what changed is written: each write saves the whole file.
bool ScheduleDialog::save() {
  bool all = true;
  for (size_t n = 0; n < m_slots.size(); ++n) {
    if (m_slots[n] == m_loaded[n]) continue;
    std::u16string number = number_text(static_cast<int>(n + 1));
    all = m_settings.write(u"SCHEDULE", u"S" + number, m_slots[n].command) && all;
    all = m_settings.write(u"SCHEDULE", u"M" + number, schedule::rule_to_file(m_slots[n].rule)) && all;
    all = m_settings.write(u"SCHEDULE", u"P" + number, m_slots[n].separate ? u"1" : u"0") && all;
  }
  if (checked(m_wake_box) != m_wake_up)
    all = m_settings.write(u"SCHEDULE", u"WakeUp", checked(m_wake_box) ? u"1" : u"0") && all;
  if (checked(m_sound_box) != m_sound)
    all = m_settings.write(u"SCHEDULE", u"Sound", checked(m_sound_box) ? u"1" : u"0") && all;
  return all;
}

void ScheduleDialog::command(int id, int code, HWND) {
  switch (id) {
    case k_slots:
      if (code == LBN_SELCHANGE && !m_filling) show_slot();
      return;
    case k_command:
      if (code == EN_KILLFOCUS) edited();
      return;
    case k_separate: edited(); return;
    case k_browse:
      if (choose_script(m_command)) edited();
      return;
    case k_rule:
      if (SlotEdit* slot = chosen()) {
        edited();
        slot = chosen();
        if (std::optional<std::u16string> rule = show_timer_dialog(m_window, slot->rule)) {
          slot->rule = *rule;
          refresh_row(static_cast<size_t>(slot - m_slots.data()));
          show_slot();
        }
      }
      return;
    case k_id_ok:
      edited();
      if (check()) end(true);
      return;
    case k_id_cancel: end(false); return;
    default: return;
  }
}

bool ScheduleDialog::show(HWND owner) {
  build(owner);
  return run(m_list) && save();
}

}  // namespace

bool show_schedule_dialog(HWND owner, SettingsFile& settings) {
  ScheduleDialog dialog(settings);
  return dialog.show(owner);
}

std::optional<std::u16string> show_timer_dialog(HWND owner, const std::u16string& rule) {
  TimerDialog dialog(rule);
  return dialog.show(owner);
}

}  // namespace vesk::host
#endif
