// The host's part of building a program: assemble, check, encipher.
#include "app/host/build_step.h"

#include "app/container/script_container.h"
#include "engine/loader/assembly.h"
#include "engine/loader/include_path.h"
#include "engine/runtime/block_checks.h"
#include "engine/runtime/interpreter.h"
#include "platform/platform.h"
#include "platform/text_file.h"
#include "support/messages.h"
#include "support/text.h"

namespace vesk::host {
namespace {

std::u16string in_folder(std::u16string_view folder, std::u16string_view name) {
  std::u16string path(folder);
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
  return path + std::u16string(name);
}

// The run text of [script_path] with its included files, or the message.
std::u16string assemble(Interpreter& interpreter, const std::u16string& script_path, loader::Lines& run_text) {
  // The main file's CALLs resolve against the current folder.
  platform::set_current_directory(loader::directory_of(script_path));
  loader::FileTimes times;
  auto call_target = [&interpreter](std::u16string_view target, std::u16string& error) {
    return interpreter.call_target(target, error);
  };
  loader::Assembler assembler(times, call_target, decode_script_file);
  loader::AssemblyResult assembled = assembler.assemble({script_path, {}, std::nullopt});
  if (!assembled.ok) return assembled.error.empty() ? message(MessageId::HostFileNotFound) + script_path
                                                    : assembled.error;
  run_text = std::move(assembled.run_text);
  return {};
}

// A program must not be built from a script that would not start: the run
// text is loaded and checked as a run would.
std::u16string check_loads(Interpreter& interpreter, const loader::Lines& run_text) {
  LoadError error;
  if (interpreter.load(run_text, error) && check_blocks(interpreter, error)) return {};
  std::u16string text(trim_blanks(error.message));
  std::u16string location = location_text(interpreter.program(), error.statement);
  return location.empty() ? text : text + u"  " + location;
}

}  // namespace

std::u16string run_build_step(Interpreter& interpreter, std::u16string_view script_path,
                              std::u16string_view output_folder) {
  std::u16string path = platform::absolute_path(script_path);
  platform::delete_file(in_folder(output_folder, k_build_script_name));
  platform::delete_file(in_folder(output_folder, k_build_error_name));
  if (!platform::file_exists(path)) return message(MessageId::HostFileNotFound) + path;
  loader::Lines run_text;
  std::u16string failure = assemble(interpreter, path, run_text);
  if (failure.empty()) failure = check_loads(interpreter, run_text);
  if (failure.empty() && !write_container_lines(run_text, in_folder(output_folder, k_build_script_name)))
    failure = message(MessageId::BuildCannotWrite, in_folder(output_folder, k_build_script_name));
  return failure;
}

bool write_build_error(std::u16string_view output_folder, std::u16string_view message) {
  std::u16string line(message);
  for (char16_t& c : line)
    if (c == u'\r' || c == u'\n') c = u' ';
  return save_text_file(in_folder(output_folder, k_build_error_name), line + u"\r\n", TextEncoding::Utf16Le);
}

}  // namespace vesk::host
