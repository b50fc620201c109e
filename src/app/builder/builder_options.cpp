// The executable builder's command line and option texts.
#include "app/builder/builder_options.h"

#include "app/settings/settings_file.h"
#include "support/text.h"

namespace vesk::builder {
namespace {

// Both read_saved_options and save_options use this one section, so the Flags and Inherit keys
// round-trip.
constexpr char16_t k_section[] = u"VSK2EXE";

bool is_switch(std::u16string_view arg, std::u16string_view name) { return ascii_iequals(arg, name); }

// "/build SCRIPT [/out FILE] [/flags LETTERS] [/inherit TEXT]".
void parse_console(const std::vector<std::u16string>& args, BuilderCommand& command) {
  // Index 0 is the "/build" switch itself. A switch given as the last argument has no value and
  // falls through to the error, as does a second bare argument. A repeated switch replaces the
  // earlier value.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::u16string& arg = args[i];
    bool has_value = i + 1 < args.size();
    if ((is_switch(arg, u"/out") || arg == u"-o") && has_value) {
      command.options.output = args[++i];
    } else if (is_switch(arg, u"/flags") && has_value) {
      command.options.flags = flag_letters(args[++i]);
    } else if (is_switch(arg, u"/inherit") && has_value) {
      command.options.inherited = parse_inherited(args[++i]);
    } else if (command.options.script.empty() && !starts_with(arg, u"/")) {
      command.options.script = arg;
    } else {
      // Parsing stops at the first bad argument, and the rest are ignored.
      command.form = BuilderForm::Wrong;
      command.error = u"unknown or incomplete argument: " + arg;
      return;
    }
  }
  // This also catches "/build /out x.exe", which names no script.
  if (command.options.script.empty()) {
    command.form = BuilderForm::Wrong;
    command.error = u"no script was given";
  }
}

}  // namespace

// No arguments give the dialog with no script. "/O" alone gives Quick with an empty script. Any
// other first argument is taken as the script, even one starting with "/", and any later arguments
// are ignored.
BuilderCommand parse_builder_command(const std::vector<std::u16string>& args) {
  BuilderCommand command;
  if (args.empty()) return command;
  const std::u16string& head = args[0];
  if (head == u"--help" || head == u"-h" || head == u"/?") {
    command.form = BuilderForm::Help;
  } else if (is_switch(head, u"/build")) {
    command.form = BuilderForm::Console;
    parse_console(args, command);
  } else if (is_switch(head, u"/O")) {
    command.form = BuilderForm::Quick;
    if (args.size() > 1) command.options.script = args[1];
  } else {
    command.options.script = head;
  }
  return command;
}

// Only a dot after the last separator counts. "C:\d.v\name" gives "C:\d.v\name.exe", and "a.b.vsk"
// gives "a.b.exe".
std::u16string program_path_for(std::u16string_view script) {
  size_t name = script.find_last_of(u"\\/");
  name = name == std::u16string_view::npos ? 0 : name + 1;
  size_t dot = script.rfind(u'.');
  if (dot == std::u16string_view::npos || dot < name) dot = script.size();
  return std::u16string(script.substr(0, dot)) + u".exe";
}

// Unknown characters are ignored. "mls x" is upper-cased to "MLS X" and yields "SLM", in STILM
// order.
std::u16string flag_letters(std::u16string_view text) {
  std::u16string upper = ascii_upper(text);
  std::u16string letters;
  for (char16_t letter : std::u16string_view(k_flag_letters))
    if (upper.find(letter) != std::u16string::npos) letters += letter;
  return letters;
}

std::u16string inherited_text(const InheritedSettings& inherited) {
  std::u16string text;
  for (size_t i = 0; i < inherited.size(); ++i) {
    if (i > 0) text += u';';
    text += inherited[i];
  }
  return text;
}

// When there is no ';', end is npos and substr clamps to the rest of the text. Empty text leaves
// all four fields empty. "P;K" fills two fields. After the fourth field, anything from its next
// ';' on is dropped.
InheritedSettings parse_inherited(std::u16string_view text) {
  InheritedSettings inherited;
  size_t field = 0, start = 0;
  while (field < inherited.size()) {
    size_t end = text.find(u';', start);
    inherited[field++] = std::u16string(trim_blanks(text.substr(start, end - start)));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  return inherited;
}

void read_saved_options(SettingsFile& settings, BuildOptions& options) {
  options.flags = flag_letters(settings.read(k_section, u"Flags"));
  options.inherited = parse_inherited(settings.read(k_section, u"Inherit"));
}

void save_options(SettingsFile& settings, const BuildOptions& options) {
  settings.write(k_section, u"Flags", options.flags);
  settings.write(k_section, u"Inherit", inherited_text(options.inherited));
}

}  // namespace vesk::builder
