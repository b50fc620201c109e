// The clean-up of the low-level lines when recording stops, step by step in
// its order: each step reads the lines the one before it left.
#include <algorithm>
#include <optional>

#include "app/recorder/low_level.h"
#include "app/recorder/recorded_line.h"
#include "support/text.h"

namespace vesk::recorder {
namespace {

using Lines = std::vector<std::u16string>;

// The input-method keys, whose presses have no release of their own.
constexpr std::u16string_view k_input_method_keys[] = {u"VK_KANA", u"VK_KANJI", u"VK_NONCONVERT", u"VK_MODECHANGE"};

std::optional<RecordedLine> line_of(const std::u16string& text, std::u16string_view name) {
  if (!starts_with(text, std::u16string(name) + u"(")) return std::nullopt;
  std::optional<RecordedLine> line = parse_recorded_line(text);
  if (!line || line->args.size() < 3) return std::nullopt;
  return line;
}

// A KBD or BTN line: its key or button and whether it is a press or a
// release (an UP or a CLICK).
struct InputLine {
  RecordedLine line;
  bool is_key = false;
  bool press = false;
  const std::u16string& what() const { return line.args[0]; }
  const std::u16string& how() const { return line.args[1]; }
};

std::optional<InputLine> input_line(const std::u16string& text) {
  for (std::u16string_view name : {u"KBD", u"BTN"}) {
    if (std::optional<RecordedLine> line = line_of(text, name)) {
      InputLine input{*line, name == u"KBD", line->args[1] == u"DOWN"};
      return input;
    }
  }
  return std::nullopt;
}

bool is_btn(const std::u16string& text) { return starts_with(text, u"BTN("); }
bool is_mmv(const std::u16string& text) { return starts_with(text, u"MMV("); }
bool is_acw(const std::u16string& text) { return starts_with(text, u"ACW("); }

// 1. Presses that are never released.
void drop_unmatched_presses(Lines& lines) {
  for (std::size_t i = lines.size(); i-- > 0;) {
    std::optional<InputLine> press = input_line(lines[i]);
    if (!press || !press->press) continue;
    if (press->is_key && std::find(std::begin(k_input_method_keys), std::end(k_input_method_keys),
                                   press->what()) != std::end(k_input_method_keys))
      continue;
    bool released = false;
    for (std::size_t j = i + 1; j < lines.size() && !released; ++j) {
      std::optional<InputLine> later = input_line(lines[j]);
      released = later && later->is_key == press->is_key && !later->press && later->what() == press->what();
    }
    if (!released) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// 2. The first click gets the placement of its window before it.
void place_before_first_click(Lines& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (is_acw(lines[i])) return;
    if (!is_btn(lines[i])) continue;
    for (std::size_t j = i + 1; j < lines.size() && j <= i + 4; ++j) {
      if (is_acw(lines[j])) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), lines[j]);
        return;
      }
    }
    return;
  }
}

// 3. Without idle time and extra moves.
void drop_extra_moves(Lines& lines) {
  std::erase_if(lines, is_mmv);
  while (lines.size() > 1 && is_acw(lines.back())) lines.pop_back();
  for (std::u16string& text : lines) {
    std::int64_t cap = is_btn(text) ? 300 : starts_with(text, u"KBD(") ? 40 : is_acw(text) ? 100 : -1;
    if (cap < 0) continue;
    std::optional<RecordedLine> line = parse_recorded_line(text);
    if (!line) continue;
    std::optional<std::int64_t> time = line->time();
    if (time && *time > cap) {
      line->set_time(cap);
      text = line->text();
    }
  }
}

// 4. Moves between a press or release and the placement that follows it.
void drop_moves_before_placement(Lines& lines) {
  Lines kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (is_mmv(lines[i]) && !kept.empty() && is_btn(kept.back())) {
      std::size_t j = i;
      while (j < lines.size() && is_mmv(lines[j])) ++j;
      if (j < lines.size() && is_acw(lines[j])) {
        i = j - 1;
        continue;
      }
    }
    kept.push_back(lines[i]);
  }
  lines = std::move(kept);
}

std::optional<std::u16string_view> pause_line(std::int64_t time) {
  if (time > 400) return u"SLEEP(0.4)";
  if (time > 200) return u"SLEEP(0.2)";
  if (time > 100) return u"SLEEP(0.1)";
  if (time > 50) return u"SLEEP(0.05)";
  if (time > 20) return u"SLEEP(0.02)";
  return std::nullopt;
}

// 5. Moves without time, pauses (moves off the desktop), and quick moves
// that a move to the same place follows.
void tidy_moves(Lines& lines, const Rect& desktop) {
  std::erase_if(lines, [](const std::u16string& text) {
    std::optional<RecordedLine> line = line_of(text, u"MMV");
    return line && line->time() == 0;
  });
  Lines kept;
  for (const std::u16string& text : lines) {
    std::optional<RecordedLine> line = line_of(text, u"MMV");
    std::optional<std::int64_t> x = line ? line->number(0) : std::nullopt;
    std::optional<std::int64_t> y = line ? line->number(1) : std::nullopt;
    bool on_desktop = x && y && *x >= desktop.left && *x < desktop.right && *y >= desktop.top && *y < desktop.bottom;
    if (x && y && !on_desktop) {
      if (std::optional<std::u16string_view> pause = pause_line(line->time().value_or(0)))
        kept.emplace_back(*pause);
      continue;
    }
    kept.push_back(text);
  }
  lines.clear();
  for (std::size_t i = 0; i < kept.size(); ++i) {
    std::optional<RecordedLine> line = line_of(kept[i], u"MMV");
    if (line && line->time() < 20 && i + 1 < kept.size()) {
      std::optional<RecordedLine> next = line_of(kept[i + 1], u"MMV");
      if (next && next->args[0] == line->args[0] && next->args[1] == line->args[1]) continue;
    }
    lines.push_back(kept[i]);
  }
}

// 6. A key pressed and at once released is one click.
void join_key_clicks(Lines& lines) {
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    std::optional<InputLine> press = input_line(lines[i]);
    if (!press || !press->is_key || !press->press) continue;
    std::optional<InputLine> release = input_line(lines[i + 1]);
    if (!release || !release->is_key || release->press || release->what() != press->what()) continue;
    lines[i] = u"KBD(" + press->what() + u",CLICK," + press->line.args.back() + u")";
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i + 1));
  }
}

// 7. A press that another press follows is a click.
void press_before_press_is_click(Lines& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::optional<InputLine> press = input_line(lines[i]);
    if (!press || press->is_key || !press->press) continue;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      std::optional<InputLine> next = input_line(lines[j]);
      if (!next || next->is_key) continue;
      if (next->press) {
        RecordedLine click = press->line;
        click.args[1] = u"CLICK";
        lines[i] = click.text();
      }
      break;
    }
  }
}

// 8. A quick press and release in one place is one click.
void join_button_clicks(Lines& lines) {
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    std::optional<InputLine> press = input_line(lines[i]);
    if (!press || press->is_key || !press->press || press->line.args.size() < 5) continue;
    std::optional<InputLine> release = input_line(lines[i + 1]);
    if (!release || release->is_key || release->press || release->what() != press->what() ||
        release->line.args.size() < 5)
      continue;
    if (release->line.args[2] != press->line.args[2] || release->line.args[3] != press->line.args[3]) continue;
    if (release->line.time().value_or(500) >= 500) continue;
    RecordedLine click = press->line;
    click.args[1] = u"CLICK";
    lines[i] = click.text();
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i + 1));
  }
}

// 9. A window moved with the left button held: its placement again after
// the release, so that replay ends the drag where the window was left.
void repeat_placement_after_drag(Lines& lines) {
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!starts_with(lines[i], u"ACW(0,")) continue;
    std::optional<InputLine> release = input_line(lines[i + 1]);
    if (!release || release->is_key || release->press || release->what() != u"LEFT") continue;
    if (i + 2 < lines.size() && starts_with(lines[i + 2], u"ACW(0,")) continue;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i + 2), lines[i]);
  }
}

// 10. The input-method mode keys.
void fix_input_method_keys(Lines& lines) {
  std::erase_if(lines, [](const std::u16string& text) { return starts_with(text, u"KBD(VK_OEM_AUTO"); });
  for (std::u16string& text : lines)
    if (starts_with(text, u"KBD(VK_OEM_ENLW")) text = u"KBD(VK_KANJI,CLICK,20)";
}

}  // namespace

void clean_up_low_level(Lines& lines, const RecorderSettings& settings, const Rect& desktop) {
  drop_unmatched_presses(lines);
  place_before_first_click(lines);
  if (settings.not_extra_mov_rec) drop_extra_moves(lines);
  drop_moves_before_placement(lines);
  tidy_moves(lines, desktop);
  join_key_clicks(lines);
  press_before_press_is_click(lines);
  join_button_clicks(lines);
  repeat_placement_after_drag(lines);
  fix_input_method_keys(lines);
}

}  // namespace vesk::recorder
