// The click-kind decision table and the CLKITEM lines it gives.
#include "app/recorder/click_kinds.h"

#include "app/recorder/script_text.h"
#include "support/messages.h"
#include "support/text.h"

namespace vesk::recorder {
namespace {

enum class Family { nothing, button, list_view, list, tree, tab, toolbar, menu, accessible };

struct ClickRule {
  std::u16string_view class_part;  // in the control's class, upper case; empty: any class
  std::int32_t role;               // the accessible role; 0: any role
  Family family;
  std::u16string_view kind;
  // The role the accessible object needs for its name to name the item
  // when the control tells none (0: any): a list control's own accessible
  // object names the control, not its entry.
  std::int32_t item_role = 0;
};

// Read from the top; the first row whose class part and role both match
// decides. Classes come first: under Wine the accessible roles of common
// controls are not told, so the class is what is known for sure.
constexpr ClickRule k_rules[] = {
    {u"HIDEMARU", 0, Family::accessible, u"CLK_ACC or CLK_BACK or CLK_MUSMOVE"},
    {u"EDIT", 0, Family::nothing, u""},  // the typing is a SENDSTR line
    {u"COMBOBOX", 0, Family::nothing, u""},  // its list's entry is the line
    {u"WINDOWSFORMS", 0, Family::accessible, u"CLK_ACC or CLK_LEFTCLK"},
    {u"BUTTON", 0, Family::button, u"CLK_BTN"},
    {u"SYSLISTVIEW32", 0, Family::list_view, u"CLK_LSTVEW", k_role_list_item},
    {u"LISTBOX", 0, Family::list, u"CLK_LIST", k_role_list_item},
    {u"COMBOLBOX", 0, Family::list, u"CLK_LIST", k_role_list_item},
    {u"SYSTREEVIEW32", 0, Family::tree, u"CLK_TREEVEW", k_role_outline_item},
    {u"SYSTABCONTROL32", 0, Family::tab, u"CLK_TAB", k_role_page_tab},
    {u"TOOLBARWINDOW32", 0, Family::toolbar, u"CLK_TOOLBAR", k_role_push_button},
    {u"", k_role_push_button, Family::button, u"CLK_BTN"},
    {u"", k_role_check_button, Family::button, u"CLK_BTN"},
    {u"", k_role_radio_button, Family::button, u"CLK_BTN"},
    {u"", k_role_list_item, Family::list, u"CLK_LIST"},
    {u"", k_role_outline_item, Family::tree, u"CLK_TREEVEW"},
    {u"", k_role_page_tab, Family::tab, u"CLK_TAB"},
    {u"", k_role_menu_item, Family::menu, u"CLK_MENU"},
    {u"", 0, Family::accessible, u"CLK_ACC"},
};

const ClickRule& rule_for(const ClickTarget& target) {
  std::u16string upper_class = ascii_upper(target.control.class_name);
  for (const ClickRule& rule : k_rules) {
    if (!rule.class_part.empty() && upper_class.find(rule.class_part) == std::u16string::npos) continue;
    if (rule.role != 0 && (!target.accessible.found || target.accessible.role != rule.role)) continue;
    return rule;
  }
  return k_rules[std::size(k_rules) - 1];
}

// The check argument a button's click leaves: the state after the click.
std::u16string button_state(const ClickTarget& target) {
  ButtonKind kind = target.control.button;
  std::int32_t state = target.control.check_state;
  if (kind == ButtonKind::none || kind == ButtonKind::push) {
    if (target.accessible.role == k_role_radio_button) return u", True";
    if (target.accessible.role != k_role_check_button) return u"";
    kind = ButtonKind::check;
    state = (target.accessible.state & k_state_checked) ? 1 : 0;
  }
  if (kind == ButtonKind::radio) return u", True";
  if (target.control.click_taken) return state == 0 ? u", False" : state == 1 ? u", True" : u", 2";
  if (kind == ButtonKind::three_state) return state == 0 ? u", True" : state == 1 ? u", 2" : u", False";
  return state == 0 ? u", True" : u", False";
}

std::u16string click_modifiers(ClickButton button) {
  switch (button) {
    case ClickButton::right: return u" or CLK_RIGHTCLK";
    case ClickButton::double_left: return u" or CLK_DBLCLK";
    case ClickButton::left: return u"";
  }
  return u"";
}

std::u16string item_name(const ClickTarget& target, const ClickRule& rule) {
  if (!target.control.item_name.empty()) return target.control.item_name;
  if (!target.accessible.found || (rule.item_role != 0 && target.accessible.role != rule.item_role)) return {};
  return target.accessible.name;
}

}  // namespace

std::optional<ClickLine> click_line(const ClickTarget& target) {
  const ClickRule& rule = rule_for(target);
  std::u16string name = item_name(target, rule);
  std::u16string kind(rule.kind);
  std::u16string suffix;
  switch (rule.family) {
    case Family::nothing: return std::nullopt;
    case Family::button: suffix = button_state(target); break;
    case Family::toolbar:
      // The notification area's icons answer the right button.
      if (ascii_upper(target.top_level_class) == u"SHELL_TRAYWND") kind = u"CLK_ACC or CLK_RIGHTCLK";
      break;
    case Family::list:
      if (name.empty())
        return ClickLine{u"CLKITEM(id, ItemName, CLK_LIST" + click_modifiers(target.button) + u")" +
                             message(MessageId::RecorderMendItemName),
                         false};
      break;
    case Family::menu:
      if (name.empty())
        return ClickLine{u"ClkItem(id, MenuName, CLK_ACC or CLK_BACK)" + message(MessageId::RecorderMendMenuName),
                         true};
      suffix = (target.accessible.state & k_state_checked) ? u", False" : u", True";
      break;
    case Family::accessible:
      if (target.accessible.state & k_state_mixed)
        suffix = u", 2";
      else if (target.accessible.state & k_state_checked)
        suffix = u", True";
      break;
    default: break;
  }
  if (name.empty()) return std::nullopt;
  std::u16string line =
      u"CLKITEM(id, " + text_literal(name) + u", " + kind + click_modifiers(target.button) + suffix + u")";
  return ClickLine{line, rule.family == Family::menu};
}

}  // namespace vesk::recorder
