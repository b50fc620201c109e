// vesk-cli: runs a script from a console, for people, schedulers and tests.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/container/script_container.h"
#include "builtins/core/dispatch.h"
#include "engine/loader/assembly.h"
#include "engine/loader/include_path.h"
#include "engine/runtime/block_checks.h"
#include "engine/runtime/engine_choice.h"
#include "engine/runtime/interpreter.h"
#include "platform/platform.h"
#include "platform/text_file.h"
#include "support/messages.h"
#include "support/text.h"
#include "support/utf.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using vesk::u16;

constexpr const char* k_usage =
    "usage: vesk-cli SCRIPT [PARAM...]     run a script\n"
    "       vesk-cli --check SCRIPT        load and check a script, run nothing\n"
    "       vesk-cli --run-text SCRIPT     print the assembled, normalised run text\n"
    "       vesk-cli --encipher SCRIPT [OUT]\n"
    "                                      write SCRIPT as an enciphered script to OUT\n"
    "                                      (default: SCRIPT itself, the plain text kept\n"
    "                                      as SCRIPT with the extension .ORG)\n"
    "       vesk-cli --help                show this text\n"
    "\n"
    "PRINT output goes to standard output, one UTF-8 line each. A script error\n"
    "writes its message and location to standard error and exits with status 1;\n"
    "EXITEXIT n exits with n; otherwise the status is 0. Status 2 means the\n"
    "command line was wrong. Messages are Japanese when LANG, LC_ALL or\n"
    "LC_MESSAGES begins with \"ja\" (on Windows: the system language).\n"
    "A recoverable failure that would ask whether to abort writes its question\n"
    "to standard error and lets the script go on. Enciphered scripts run like\n"
    "plain ones. SCRIPT may leave out its \".vsk\" extension.\n"
    "Nobody answers dialogs here: MSGBOX, INPUT and SLCTBOX write their text to\n"
    "standard error and give the default button, the default text and 0;\n"
    "POPUPMENU gives -1; balloons, STOPFORM and LOGPRINT do nothing (on Windows;\n"
    "elsewhere they are not available).\n"
    "\n"
    "For tests:\n"
    "       vesk-cli --engine=NAME ...     run with an engine configuration; the\n"
    "                                      same script prints and reports the same\n"
    "                                      under each (see docs/testing.md):\n";

// Each line becomes UTF-8 bytes with a bare LF; the caller decides whether to flush.
void write_line(FILE* stream, std::u16string_view text) {
  std::string bytes = vesk::utf16_to_utf8(text);
  bytes.push_back('\n');
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

// The usage text, with the engine configurations listed from their table.
void write_usage(FILE* stream) {
  std::fputs(k_usage, stream);
  // The engine names are padded to the widest one plus two blanks after a nine-blank indent, so
  // the descriptions line up. For example, with a widest name of 8 characters every line is
  // resized to 19, and a 4-character name gets 6 trailing blanks.
  size_t widest = 0;
  for (const vesk::EngineChoice& choice : vesk::engine_choices()) widest = std::max(widest, choice.name.size());
  for (const vesk::EngineChoice& choice : vesk::engine_choices()) {
    std::string line = "         " + std::string(choice.name);
    line.resize(9 + widest + 2, ' ');
    std::fprintf(stream, "%s%.*s\n", line.c_str(), static_cast<int>(choice.about.size()), choice.about.data());
  }
}

// Adds ".VSK" when the name as given is no file and has no extension.
std::u16string complete_script_path(std::u16string path) {
  // An existing file is kept as named even without an extension. The extension test only looks
  // after the last slash: "dir.v1\run" has its dot before the slash, so it becomes
  // "dir.v1\run.VSK". A missing "run.txt" is returned unchanged.
  if (vesk::platform::file_exists(path)) return path;
  size_t slash = path.find_last_of(u"\\/");
  size_t dot = path.find_last_of(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) path += u".VSK";
  return path;
}

// PRINT lines to standard output, the error dialog's text to standard error.
class ConsoleOutput : public vesk::RunOutput {
 public:
  // Flushing after every line keeps standard output and standard error in their true order when
  // both go to one terminal or pipe.
  void print_line(const std::u16string& text) override {
    write_line(stdout, text);
    std::fflush(stdout);
  }
  void show_error(const std::u16string& message, const std::u16string& location) override {
    write_line(stderr, message);
    write_line(stderr, location);
    std::fflush(stderr);
  }
  // Warnings take the same path as errors: message, then location, on standard error.
  void warn(const std::u16string& message, const std::u16string& location) override {
    show_error(message, location);
  }
  // Nobody can answer at a console: the question is shown and the script
  // goes on (the answer "No").
  bool ask_abort(const std::u16string& text, bool ok_only) override {
    for (const std::u16string& line : vesk::split_lines(text)) write_line(stderr, line);
    std::fflush(stderr);
    // The answer is ok_only, so an OK-only notice returns true and a yes/no question returns
    // false.
    return ok_only;
  }
};

struct Options {
  enum class Mode { Run, Check, RunText, Encipher } mode = Mode::Run;
  // The first entry of the engine table is the default until an --engine= flag replaces it.
  const vesk::EngineChoice* engine = &vesk::engine_choices().front();
  std::u16string script;
  std::vector<std::u16string> params;
};

int run(const Options& options) {
  // The path is made absolute before the current directory changes, so the script still resolves
  // afterwards.
  std::u16string script = vesk::platform::absolute_path(complete_script_path(options.script));
  if (!vesk::platform::file_exists(script)) {
    write_line(stderr, u"vesk-cli: script not found: " + script);
    // A missing script gets status 2, the same as a wrong command line, not 1.
    return 2;
  }
  if (options.mode == Options::Mode::Encipher) {
    // Without OUT the script is enciphered in place. Only the first parameter is read as OUT; any
    // further ones are ignored.
    std::u16string output = options.params.empty() ? script : vesk::platform::absolute_path(options.params[0]);
    if (vesk::write_script_container(script, output)) return 0;
    write_line(stderr, u"vesk-cli: cannot write the enciphered script " + output);
    return 1;
  }
  // CALL targets of the main file resolve against the script's folder.
  vesk::platform::set_current_directory(vesk::loader::directory_of(script));

  // The output object is declared before the interpreter that reports through it. The core
  // builtins are installed before the engine choice is applied to the interpreter.
  ConsoleOutput output;
  vesk::Interpreter interpreter(output);
  vesk::install_core_builtins(interpreter);
  vesk::apply_engine_choice(*options.engine, interpreter);
  vesk::loader::FileTimes times;
  // This lambda lets the assembler ask the interpreter how a CALL target resolves while the files
  // are being read.
  auto call_target = [&interpreter](std::u16string_view target, std::u16string& error) {
    return interpreter.call_target(target, error);
  };
  // Scripts are read through the container reader; a refused container ends
  // the load with its message.
  vesk::loader::Assembler assembler(times, call_target, vesk::decode_script_file);
  vesk::loader::AssemblyResult assembled = assembler.assemble({script, {}, std::nullopt});
  if (!assembled.ok) {
    // An assembly failure writes only the assembler's message, with status 1; nothing has been
    // loaded yet.
    write_line(stderr, assembled.error);
    return 1;
  }
  if (options.mode == Options::Mode::RunText) {
    // The run text is printed before loading, so this mode prints even a script that would fail
    // its checks.
    for (const std::u16string& line : assembled.run_text) write_line(stdout, line);
    return 0;
  }
  vesk::LoadError error;
  // The whole script is checked before its first statement runs; a load or
  // check error goes through the error channel like a run-time one.
  if (!interpreter.load(assembled.run_text, error) || !vesk::check_blocks(interpreter, error)) {
    interpreter.report_load_error(error);
    return 1;
  }
  // Check mode stops after loading and the block checks, so no statement runs and no cleanup is
  // needed.
  if (options.mode == Options::Mode::Check) return 0;
  interpreter.run_main(options.params);
  // Cleanup runs after every run, and an error shown during the run gives status 1 even if the
  // script also set an exit code.
  interpreter.cleanup();
  if (interpreter.error_shown()) return 1;
  return interpreter.exit_code();
}

int cli_main(const std::vector<std::u16string>& args) {
  // The message language is chosen before anything that can produce a message.
  vesk::set_message_language_japanese(vesk::platform::system_language_is_japanese());
  Options options;
  // Index 0 is the program name; help is recognised only as the first argument, otherwise "--help"
  // would be taken as a script name.
  size_t i = 1;
  if (i < args.size() && (args[i] == u"--help" || args[i] == u"-h" || args[i] == u"/?")) {
    write_usage(stdout);
    return 0;
  }
  // The last --engine= counts: a test's own flags come after the runner's.
  constexpr std::u16string_view engine_flag = u"--engine=";
  // Any number of --engine= flags may come first. An unknown name lists every known configuration
  // on standard error and gives status 2.
  for (; i < args.size() && vesk::starts_with(args[i], engine_flag); ++i) {
    std::string name = vesk::utf16_to_utf8(std::u16string_view(args[i]).substr(engine_flag.size()));
    options.engine = vesk::find_engine_choice(name);
    if (!options.engine) {
      std::string known;
      for (const vesk::EngineChoice& choice : vesk::engine_choices()) known += " " + std::string(choice.name);
      std::fprintf(stderr, "vesk-cli: no engine configuration \"%s\"; there are:%s\n", name.c_str(), known.c_str());
      return 2;
    }
  }
  // At most one mode flag is read, and only after the engine flags; the comma operator sets the
  // mode and moves past the flag.
  if (i < args.size() && args[i] == u"--check") options.mode = Options::Mode::Check, ++i;
  else if (i < args.size() && args[i] == u"--run-text") options.mode = Options::Mode::RunText, ++i;
  else if (i < args.size() && args[i] == u"--encipher") options.mode = Options::Mode::Encipher, ++i;
  // A command line with flags but no script writes the usage text to standard error and gives
  // status 2.
  if (i >= args.size()) {
    write_usage(stderr);
    return 2;
  }
  options.script = args[i++];
  // Everything after the script becomes a parameter, including words that begin with "--".
  options.params.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return run(options);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  vesk::platform::restrict_library_search();
  vesk::platform::tune_heap();
  // Output is UTF-8 bytes whatever the console code page.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::u16string> args;
  // argv[0] is kept because cli_main skips it itself. Each 16-bit wchar_t unit is copied as one
  // char16_t.
  for (int i = 0; i < argc; ++i) {
    std::wstring_view arg(argv[i]);
    args.emplace_back(arg.begin(), arg.end());
  }
  return cli_main(args);
}
#else
int main(int argc, char** argv) {
  vesk::platform::tune_heap();
  std::vector<std::u16string> args;
  // Each argument is converted from UTF-8; argv[0] is kept for cli_main to skip.
  for (int i = 0; i < argc; ++i) args.push_back(vesk::utf8_to_utf16(argv[i]));
  return cli_main(args);
}
#endif
