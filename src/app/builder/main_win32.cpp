// Vsk2Exe.exe: builds a program from a script. Started from the launcher's
// tool menu with "/O SCRIPT", by the user for the dialog, or by a build
// server with "/build", which prints to the console and exits with a status.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "app/builder/build_program.h"
#include "app/builder/builder_dialog.h"
#include "app/builder/builder_options.h"
#include "app/settings/settings_file.h"
#include "platform/platform.h"
#include "support/messages.h"
#include "support/utf.h"

namespace {

using namespace vesk;
using namespace vesk::builder;

constexpr char k_usage[] =
    "usage: Vsk2Exe.exe [SCRIPT]          the dialog: script, program file and options\n"
    "       Vsk2Exe.exe /O SCRIPT         build SCRIPT.exe beside SCRIPT with the options\n"
    "                                     last chosen in the dialog\n"
    "       Vsk2Exe.exe /build SCRIPT [/out FILE] [/flags LETTERS] [/inherit \"P;K;L;F\"]\n"
    "                                     for build servers: messages to the console,\n"
    "                                     exit status 0 built, 1 not built, 2 wrong use;\n"
    "                                     \"-o FILE\" is the same as \"/out FILE\"\n"
    "LETTERS: S hide the stop form and the bar, T keep the stop form out of the task\n"
    "bar, I never write the settings file, L write no log file, M one running copy.\n"
    "P;K;L;F: the stop form's position \"x,y\", the stop hot key \"key,modifier\",\n"
    "the log line limit and the log font \"name,size\"; an empty field keeps the default.\n"
    "The program runs its script with its whole command line as the parameters.\n";

// Writes [text] and a line end to standard output or error; a program
// started from a console without redirection writes to that console.
void write_console(DWORD which, const std::u16string& text) {
  // GetStdHandle gives no usable handle when this windowed program was started without
  // redirection. In that case the program attaches to the parent's console and opens CONOUT$.
  // ERROR_ACCESS_DENIED means a console is already attached, so the write goes on. With no console
  // at all, the text is dropped without any notice.
  HANDLE handle = GetStdHandle(which);
  if (!handle || handle == INVALID_HANDLE_VALUE) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) return;
    handle = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
  }
  std::u16string line = text + u"\r\n";
  DWORD mode = 0, written = 0;
  // Only a real console passes GetConsoleMode, and it gets UTF-16 through WriteConsoleW. A pipe or
  // file fails that test and gets UTF-8 bytes, so a build server's captured log reads as UTF-8.
  if (GetConsoleMode(handle, &mode)) {
    WriteConsoleW(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return;
  }
  std::string bytes = utf16_to_utf8(line);
  WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Used by the quick and dialog forms, which have no console; a failed build gets the exclamation
// icon.
void show(const std::u16string& text, bool failed) {
  MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()), L"Vsk2Exe",
              MB_OK | (failed ? MB_ICONEXCLAMATION : MB_ICONINFORMATION));
}

// The settings of the launcher beside this program: the dialog's last
// choices are kept there.
SettingsFile launcher_settings() {
  SettingsPlaces places = default_settings_places();
  // Only the file name changes from the default places, so the builder reads and writes the
  // launcher's own settings file.
  places.file_name = u"VESK.INI";
  return SettingsFile(places);
}

int build_and_tell(const BuildOptions& options, bool console) {
  // vesk.exe is looked up in the directory this program runs from, not in the current directory.
  BuildOutcome outcome = build_program(options, platform::program_directory() + u"\\vesk.exe");
  // Success names the built program; a failure shows the build's own message unchanged.
  std::u16string text = outcome.ok ? message(MessageId::BuilderBuilt, outcome.program) : outcome.message;
  if (console)
    write_console(outcome.ok ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE, text);
  else
    show(text, !outcome.ok);
  // Status 0 means built and 1 means not built, whether the outcome was shown on the console or in
  // a box.
  return outcome.ok ? 0 : 1;
}

int run(const BuilderCommand& command) {
  BuildOptions options = command.options;
  switch (command.form) {
    case BuilderForm::Help:
      write_console(STD_OUTPUT_HANDLE, u16(k_usage));
      return 0;
    // Wrong use writes the parser's reason and then the whole usage text to standard error, with
    // status 2.
    case BuilderForm::Wrong:
      write_console(STD_ERROR_HANDLE, u"Vsk2Exe: " + command.error);
      write_console(STD_ERROR_HANDLE, u16(k_usage));
      return 2;
    case BuilderForm::Console:
      // The console form neither reads nor saves the dialog's settings; it builds from the command
      // line alone.
      return build_and_tell(options, true);
    case BuilderForm::Quick: {
      SettingsFile settings = launcher_settings();
      // The settings are started up before the saved dialog choices are read into the options.
      settings.start_up();
      read_saved_options(settings, options);
      return build_and_tell(options, false);
    }
    case BuilderForm::Dialog: {
      SettingsFile settings = launcher_settings();
      settings.start_up();
      read_saved_options(settings, options);
      // A cancelled dialog ends with status 0 and builds nothing. The choices are saved only when
      // the dialog is accepted, and before the build, so they are kept even if the build fails.
      if (!show_builder_dialog(options)) return 0;
      save_options(settings, options);
      return build_and_tell(options, false);
    }
  }
  // Reached only when the form holds a value outside its enumerators.
  return 2;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The library search is restricted before any other call can load a library.
  platform::restrict_library_search();
  set_message_language_japanese(platform::system_language_is_japanese());
  int argc = 0;
  // argv[0] is skipped. If CommandLineToArgvW fails, the argument list stays empty and
  // parse_builder_command gets nothing.
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::u16string> args;
  for (int i = 1; argv && i < argc; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
  if (argv) LocalFree(argv);
  return run(parse_builder_command(args));
}
