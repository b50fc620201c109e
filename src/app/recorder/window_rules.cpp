// Which windows the recorder writes lines for.
#include "app/recorder/window_rules.h"

#include "app/recorder/script_text.h"
#include "support/messages.h"
#include "support/text.h"

namespace vesk::recorder {
namespace {

// These classes are ignored only on untitled windows. They are compared after ascii_upper, so the
// lists are upper case.
constexpr std::u16string_view k_untitled_ignored[] = {u"SHELL_TRAYWND", u"SYSSHADOW", u"MS_WINNOTE"};
constexpr std::u16string_view k_classes_ignored[] = {u"THINTWINDOW", u"TOOLTIPS_CLASS32", u"TASKSWITCHERWND"};
constexpr std::u16string_view k_untitled_menus[] = {u"#32768", u"BASEBAR"};
constexpr std::u16string_view k_menu_class_parts[] = {u"POPUP", u"UI TOOL WINDOW"};
// The drop-down list of a combo box is a top-level window of its own.
constexpr std::u16string_view k_menu_classes[] = {u"DV2CONTROLHOST", u"COMBOLBOX"};

bool contains(std::u16string_view text, std::u16string_view part) {
  return text.find(part) != std::u16string_view::npos;
}

}  // namespace

bool is_valid_target(RecorderWorld& world, WindowHandle window) {
  // The cheap checks come first. A hidden or minimised window, or one of the product's own
  // windows, is never a target.
  if (window == k_no_window || !world.exists(window)) return false;
  if (!world.visible(window) || world.minimised(window)) return false;
  if (world.own_window(window) != OwnWindow::none) return false;
  std::u16string title = world.title(window);
  std::u16string upper_title = ascii_upper(title);
  std::u16string upper_class = ascii_upper(world.class_name(window));
  if (title.empty())
    for (std::u16string_view ignored : k_untitled_ignored)
      if (upper_class == ignored) return false;
  Rect rect;
  // A window whose rectangle cannot be read, or has no area (right<=left or bottom<=top), is no
  // target.
  if (!world.rectangle(window, rect) || rect.empty()) return false;
  // Any window whose title contains the stop-recording caption is excluded, whatever its class.
  if (title.find(message(MessageId::StopRecordingCaption)) != std::u16string::npos) return false;
  for (std::u16string_view ignored : k_classes_ignored)
    if (upper_class == ignored) return false;
  // Both the title and the class must match for this window to be excluded.
  if (upper_title == u"PROGRAM MANAGER" && upper_class == u"PROGMAN") return false;
  return true;
}

std::u16string target_title(RecorderWorld& world, WindowHandle window) {
  // Callers get the marker title instead of the real one, so lines for a window that is not a
  // valid target write nothing.
  if (!is_valid_target(world, window)) return std::u16string(k_no_target_title);
  return world.title(window);
}

bool is_menu(RecorderWorld& world, WindowHandle window) {
  std::u16string upper_class = ascii_upper(world.class_name(window));
  // Only untitled windows of k_untitled_menus classes count; a titled window of the same class is
  // not a menu.
  if (world.title(window).empty())
    for (std::u16string_view menu : k_untitled_menus)
      if (upper_class == menu) return true;
  return false;
}

bool is_menu_or_popup(RecorderWorld& world, WindowHandle window) {
  if (is_menu(world, window)) return true;
  std::u16string upper_class = ascii_upper(world.class_name(window));
  // These parts match anywhere in the upper-cased class name, so any class containing POPUP
  // counts. k_menu_classes must match the whole name.
  for (std::u16string_view part : k_menu_class_parts)
    if (contains(upper_class, part)) return true;
  for (std::u16string_view menu : k_menu_classes)
    if (upper_class == menu) return true;
  return false;
}

}  // namespace vesk::recorder
