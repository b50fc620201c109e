// Building a program: the host's build step in a folder of its own, then a
// copy of the host with the resources written into it.
#ifdef _WIN32
#include "app/builder/build_program.h"

#include <windows.h>

#include <cstdio>
#include <optional>
#include <string_view>

#include "app/host/build_step.h"
#include "engine/loader/include_path.h"
#include "platform/platform.h"
#include "platform/text_file.h"
#include "support/messages.h"
#include "support/text.h"
#include "support/utf.h"

namespace vesk::builder {
namespace {

const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// How long the host may take to assemble a script before the build gives up.
constexpr DWORD k_step_time_out_ms = 5 * 60 * 1000;

struct UniqueHandle {
  HANDLE handle = nullptr;
  ~UniqueHandle() {
    if (handle) CloseHandle(handle);
  }
};

// A new folder under the user's temporary folder, removed with what the
// build step left in it.
class StepFolder {
 public:
  StepFolder() {
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    std::u16string root = reinterpret_cast<const char16_t*>(base);
    for (unsigned attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
      char name[64];
      std::snprintf(name, sizeof name, "vsk2exe-%lu-%lu-%u", GetCurrentProcessId(), GetTickCount(), attempt);
      std::u16string path = root + u16(name);
      if (CreateDirectoryW(wide(path), nullptr)) m_path = path;
    }
  }
  ~StepFolder() {
    if (m_path.empty()) return;
    platform::delete_file(file(host::k_build_script_name));
    platform::delete_file(file(host::k_build_error_name));
    RemoveDirectoryW(wide(m_path));
  }
  StepFolder(const StepFolder&) = delete;
  StepFolder& operator=(const StepFolder&) = delete;

  const std::u16string& path() const { return m_path; }
  std::u16string file(std::u16string_view name) const { return m_path + u"\\" + std::u16string(name); }

 private:
  std::u16string m_path;
};

// Runs "host /_exe_bild SCRIPT FOLDER" in the script's folder and waits
// for it; the message when it could not run or did not end.
std::u16string run_host_step(const std::u16string& host, const std::u16string& script, const StepFolder& folder) {
  std::u16string command = u"\"" + host + u"\" /_exe_bild \"" + script + u"\" \"" + folder.path() + u"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::u16string directory = loader::directory_of(script);
  if (!CreateProcessW(wide(host), const_cast<wchar_t*>(wide(command)), nullptr, nullptr, FALSE, 0, nullptr,
                      wide(directory), &startup, &process))
    return message(MessageId::HostExeNotFound) + host;
  UniqueHandle thread{process.hThread}, child{process.hProcess};
  if (WaitForSingleObject(child.handle, k_step_time_out_ms) != WAIT_OBJECT_0) {
    TerminateProcess(child.handle, 1);
    WaitForSingleObject(child.handle, 5000);
    return message(MessageId::BuilderStepFailed, u"time-out");
  }
  return {};
}

// The enciphered script the step left, or the message why there is none.
std::optional<std::string> step_result(const StepFolder& folder, std::u16string& failure) {
  if (std::optional<TextFileLines> error = load_text_file(folder.file(host::k_build_error_name))) {
    failure = error->lines.empty() ? message(MessageId::BuilderStepFailed, u"") : error->lines[0];
    return std::nullopt;
  }
  std::optional<std::string> script = platform::read_file_bytes(folder.file(host::k_build_script_name));
  if (!script || script->empty()) failure = message(MessageId::BuilderStepFailed, host::k_build_script_name);
  return script;
}

struct Resource {
  const wchar_t* name;
  std::string bytes;
};

// Writes [resources] of type "TEXT" into the program [path]; an empty one
// is left out (the program reads a missing one as empty).
bool write_resources(const std::u16string& path, const std::vector<Resource>& resources) {
  HANDLE update = BeginUpdateResourceW(wide(path), FALSE);
  if (!update) return false;
  bool ok = true;
  for (const Resource& r : resources) {
    if (r.bytes.empty()) continue;
    ok = ok && UpdateResourceW(update, L"TEXT", r.name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                               const_cast<char*>(r.bytes.data()), static_cast<DWORD>(r.bytes.size()));
  }
  return EndUpdateResourceW(update, !ok) && ok;
}

// The host copied under a temporary name beside [program], given the
// resources, then moved over [program].
bool write_program(const std::u16string& host, const std::u16string& program, const std::vector<Resource>& resources) {
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%lu.part", GetCurrentProcessId());
  std::u16string part = program + u16(suffix);
  bool ok = CopyFileW(wide(host), wide(part), FALSE) && write_resources(part, resources) &&
            MoveFileExW(wide(part), wide(program), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileW(wide(part));
  return ok;
}

}  // namespace

BuildOutcome build_program(const BuildOptions& options, const std::u16string& host) {
  BuildOutcome outcome;
  if (options.script.empty()) {
    outcome.message = message(MessageId::BuilderNoScript);
    return outcome;
  }
  std::u16string script = platform::absolute_path(options.script);
  outcome.program = platform::absolute_path(options.output.empty() ? program_path_for(script) : options.output);
  if (!platform::file_exists(script)) {
    outcome.message = message(MessageId::HostFileNotFound) + script;
    return outcome;
  }
  if (!platform::file_exists(host)) {
    outcome.message = message(MessageId::HostExeNotFound) + host;
    return outcome;
  }
  StepFolder folder;
  if (folder.path().empty()) {
    outcome.message = message(MessageId::BuildCannotWrite, u"%TEMP%");
    return outcome;
  }
  outcome.message = run_host_step(host, script, folder);
  if (!outcome.message.empty()) return outcome;
  std::optional<std::string> enciphered = step_result(folder, outcome.message);
  if (!enciphered) return outcome;
  std::vector<Resource> resources = {
      {L"ADDSCRIPT", *enciphered},
      {L"ADDFLG", utf16_to_utf8(flag_letters(options.flags))},
      {L"ADDINHER", trim_blanks(inherited_text(options.inherited)) == u";;;"
                        ? std::string()
                        : encode_text_bytes(inherited_text(options.inherited), TextEncoding::Utf16Le)},
  };
  if (!write_program(host, outcome.program, resources)) {
    outcome.message = message(MessageId::BuilderCannotWrite, outcome.program);
    return outcome;
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace vesk::builder
#endif
