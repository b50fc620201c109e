// Fuzzes the recorder: the input's lines are event records as the recorder
// library would queue them, converted at the level and with the settings
// its first byte picks, against a desktop of a few windows, then cleaned up.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/recorder/recorder.h"
#include "fake_world.h"

using namespace vesk::recorder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  RecorderSettings settings;
  settings.rec_level = data[0] & 3;
  settings.mouse_org = (data[0] & 4) != 0;
  settings.not_extra_mov_rec = (data[0] & 8) != 0;
  settings.not_class_rec = (data[0] & 16) != 0;

  testing::FakeWorld world;
  world.add(1, u"Fixture \"x\"", u"A.B.C", {100, 100, 500, 500}).caption = {100, 100, 500, 120};
  world.add(2, u"", u"#32768", {150, 150, 300, 300});
  world.add(3, u"Stop", u"TFTeisi", {1500, 0, 1700, 60}, OwnWindow::stop_form);
  testing::FakeSpot spot;
  spot.rect = {100, 200, 500, 300};
  spot.accessible = {true, u"Item\r\n\"q\"", 12, 0x30};
  spot.control.class_name = u"Button";
  spot.control.button = ButtonKind::three_state;
  spot.control.check_state = 2;
  world.add_spot(spot);
  world.m_foreground = 1;
  world.m_focus = {4, 1, 1, true};
  world.m_edit_texts[4] = u"typed";

  Recorder recorder(world);
  recorder.start(settings);
  while (!input.empty()) {
    std::size_t end = input.find('\n');
    recorder.add_record(input.substr(0, end));
    // The window moves and the text changes between events, as they do.
    world.find(1)->rect.left += 1;
    world.m_edit_texts[4] += u'x';
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  recorder.stop();
  return 0;
}
