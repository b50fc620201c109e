/*
 * These are the text rules for starting programs and reading their output, with no system call.
 * EXEC's command line is cut into program path, folder, name and extension to choose the kind of
 * window to wait for. DOSCMD's lines are joined and wrapped for the command interpreter, and its
 * UTF-16 output is decoded. POWERSHELL's quotes are escaped and its output reading is chosen.
 * KINDOFOS maps a system version to one code. Each function is pure and depends only on its
 * arguments.
 */
#include "builtins/core/shell_rules.h"

#include <optional>

#include "support/text.h"
#include "support/utf.h"

namespace vesk::shell {
namespace {

// What trimming removes from a command line: blanks and control characters.
std::u16string_view trim_controls(std::u16string_view text) {
  while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
  return text;
}

// The last element of [path]: after its last backslash or slash.
std::u16string_view last_element(std::u16string_view path) {
  // Both separators count, so "C:\a/b.exe" gives "b.exe".
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// The matches are replaced left to right without overlap: "aaa" with "aa" to "b" gives "ba".
std::u16string replace_text(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
  std::u16string out;
  size_t at = 0;
  for (size_t hit; (hit = text.find(from, at)) != std::u16string_view::npos; at = hit + from.size()) {
    out.append(text.substr(at, hit - at));
    out.append(to);
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace

// A quote that never closes gives the rest of the line, because find returns npos and substr then
// takes everything.
std::u16string program_path(std::u16string_view command) {
  command = trim_controls(command);
  if (!command.empty() && command.front() == u'"') {
    command.remove_prefix(1);
    return std::u16string(command.substr(0, command.find(u'"')));
  }
  return std::u16string(command.substr(0, command.find(u' ')));
}

std::u16string program_folder(std::u16string_view command) {
  std::u16string path = program_path(command);
  // "C:\Tools\x.exe" gives "C:\Tools", and a bare "x.exe" gives "".
  size_t slash = path.find_last_of(u"\\/");
  if (slash == std::u16string::npos) return {};
  // "C:\tool.exe" keeps the root's backslash: "C:" alone is the drive's
  // current folder, not its root.
  if (slash == 2 && path[1] == u':') return path.substr(0, 3);
  return path.substr(0, slash);
}

std::u16string program_name(std::u16string_view command) {
  std::u16string name = ascii_upper(last_element(program_path(command)));
  // The upper-casing comes first, so "explorer.exe" also loses its ".EXE".
  if (ends_with(name, u".EXE")) name.resize(name.size() - 4);
  return name;
}

std::u16string command_extension(std::u16string_view command) {
  // The whole trimmed line is searched, not just the program path, so an argument's extension
  // counts.
  std::u16string_view element = last_element(trim_controls(command));
  size_t dot = element.rfind(u'.');
  if (dot == std::u16string_view::npos) return {};
  // The four units include the dot, so "desk.cpl,,1" gives ".CPL".
  return ascii_upper(element.substr(dot, 4));
}

ExecKind exec_kind(std::u16string_view command) {
  // Explorer is tested before the extension, so it wins whatever the line ends with.
  if (program_name(command) == u"EXPLORER") return ExecKind::Explorer;
  std::u16string extension = command_extension(command);
  if (extension == u".CPL") return ExecKind::ControlPanel;
  if (extension == u".HLP") return ExecKind::Help;
  return ExecKind::Program;
}

bool is_kind_window(ExecKind kind, std::u16string_view klass) {
  switch (kind) {
    case ExecKind::Explorer:
      // Wine's explorer names its folder window "ExplorerWClass".
      return klass == u"EXPLOREWCLASS" || klass == u"CABINETWCLASS" || klass == u"IEFRAME" ||
             klass == u"EXPLORERWCLASS";
    case ExecKind::ControlPanel:
      return klass == u"RUNDLL" || klass == u"#32770";
    case ExecKind::Help:
      return klass == u"MS_WINDOC";
    case ExecKind::Program:
      break;
  }
  return false;
}

std::u16string join_command_lines(std::u16string_view text) {
  std::u16string joined;
  while (!text.empty()) {
    // Either "\r" or "\n" ends a line. The empty line between the two units of "\r\n" is trimmed
    // away and dropped, so "a\r\nb" gives "a & b".
    size_t end = text.find_first_of(u"\r\n");
    std::u16string_view line = trim_controls(text.substr(0, end));
    if (!line.empty()) {
      if (!joined.empty()) joined += u" & ";
      joined += line;
    }
    if (end == std::u16string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return joined;
}

std::u16string doscmd_command_line(std::u16string_view text, bool unicode) {
  std::u16string joined = join_command_lines(text);
  // "dir /b" becomes "CMD /C \"dir /b\"", while text that begins with two quotes is left as
  // written.
  if (!starts_with(joined, u"\"\"") && joined.find(u' ') != std::u16string::npos) joined = u"\"" + joined + u"\"";
  return (unicode ? u"CMD /U/C " : u"CMD /C ") + joined;
}

std::u16string utf16_output(std::string_view bytes) {
  // The size is halved by integer division, so an odd last byte is left out, and each unit is read
  // low byte first.
  std::u16string text(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return text;
}

std::u16string without_nuls(std::u16string text) { return replace_all(text, u'\0', u' '); }

std::u16string escape_quotes(std::u16string_view command) {
  // The marker holds no double quote and no text a command would hold.
  static constexpr std::u16string_view k_marker = u"＿＜＃￥ＤＢＬ￥＃＞＿";
  // Each existing backslash-quote is hidden behind the marker first, so that the next step cannot
  // escape it again. For example, a"b\"c becomes a\"b\"c.
  std::u16string kept = replace_text(command, u"\\\"", k_marker);
  kept = replace_text(kept, u"\"", u"\\\"");
  return replace_text(kept, k_marker, u"\\\"");
}

std::u16string powershell_command_line(std::u16string_view command, bool utf8_setting) {
  std::u16string line = u"powershell ";
  if (utf8_setting) line += k_utf8_output_setting;
  return line += command;
}

std::u16string powershell_output(std::string_view bytes, const std::u16string& ansi_reading) {
  std::optional<std::u16string> utf8 = utf8_to_utf16_strict(bytes);
  // The UTF-8 reading is taken only when it decodes strictly and differs from the ANSI reading.
  std::u16string text = utf8 && *utf8 != ansi_reading ? std::move(*utf8) : ansi_reading;
  // The echo of the output setting is removed wherever it appears.
  return replace_text(without_nuls(std::move(text)), k_utf8_output_setting, u"");
}

int32_t version_code(int32_t major, int32_t minor, bool server) {
  // Major 4 gives 11, and its minor is ignored; 5.1 gives 12 + 1 = 13.
  if (major <= 5) {
    int32_t code = major + 7;
    return code >= 12 ? code + minor : code;
  }
  // 6.1 gives code 21, which is 22 for a workstation and 21 for a server. 10.0 gives 60, which
  // returns 62.
  switch (int32_t code = major * 10 - 40 + minor) {
    case 20: return server ? 21 : 20;
    case 21: return server ? 21 : 22;
    case 22: return server ? 24 : 23;
    case 23: return 25;
    default: return code + 2;
  }
}

}  // namespace vesk::shell
