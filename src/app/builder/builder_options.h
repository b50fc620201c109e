// The executable builder's choices: which script, where the program goes,
// and what the program carries beside its script (the option letters and
// the inherited settings), with the command line that picks them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {
class SettingsFile;
}

namespace vesk::builder {

// The option letters a built program understands, in the order the
// dialog shows them: hide the stop form and bar, keep the stop form out of
// the task bar, never write the settings file, write no log file, allow one
// running copy.
inline constexpr char16_t k_flag_letters[] = u"STILM";

// The inherited settings in the order the program reads them: the stop
// form's position, the stop hot key, the log line limit and the log font.
// An empty field leaves the program's own default.
using InheritedSettings = std::array<std::u16string, 4>;

struct BuildOptions {
  std::u16string script;  // the script, as given
  std::u16string output;  // the program file; empty: beside the script
  std::u16string flags;   // letters of k_flag_letters
  InheritedSettings inherited;
};

enum class BuilderForm {
  Dialog,   // no "/O": the options dialog, the script (if any) filled in
  Quick,    // "/O SCRIPT": the saved options, no dialog
  Console,  // "/build SCRIPT ...": messages to the console, an exit status
  Help,
  Wrong,    // a command line that cannot be used; the error says why
};

struct BuilderCommand {
  BuilderForm form = BuilderForm::Dialog;
  BuildOptions options;
  std::u16string error;
};

// Reads the builder's arguments (without the program's own name):
//   (none) | SCRIPT            the dialog
//   /O SCRIPT                  build with the saved options
//   /build SCRIPT [/out FILE] [/flags LETTERS] [/inherit "P;K;L;F"]
//                              ("-o FILE" is the same as "/out FILE")
//   --help | -h | /?
// Switches are compared without regard to case.
BuilderCommand parse_builder_command(const std::vector<std::u16string>& args);

// The program file beside [script]: its name with ".exe" for the extension.
std::u16string program_path_for(std::u16string_view script);

// The known letters of [text], upper-cased, each once, in k_flag_letters
// order.
std::u16string flag_letters(std::u16string_view text);

// The inherited settings as the program stores them ("P;K;L;F"), and back.
// A field may not hold ";": the text is cut at each one.
std::u16string inherited_text(const InheritedSettings& inherited);
InheritedSettings parse_inherited(std::u16string_view text);

// The options the builder saved last (section VSK2EXE of the settings), and
// saving them.
void read_saved_options(SettingsFile& settings, BuildOptions& options);
void save_options(SettingsFile& settings, const BuildOptions& options);

}  // namespace vesk::builder
