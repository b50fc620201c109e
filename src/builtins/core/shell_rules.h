// The rules of the program and shell built-ins that need no system: how
// EXEC reads its command line, how DOSCMD and POWERSHELL build theirs and
// turn the captured bytes into text, and KINDOFOS's version code. The
// Windows side (builtins/gui/shell_functions.cpp) applies them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::shell {

// --- EXEC ---

// The program part of [command]: the text between the quotes when it
// begins with one, else the text up to the first blank.
std::u16string program_path(std::u16string_view command);
// The folder of the program path, "" when the path names none.
std::u16string program_folder(std::u16string_view command);
// The program's file name upper-cased, without a final ".EXE": "EXPLORER"
// for "explorer", "explorer.exe /e" and "C:\WINDOWS\EXPLORER.EXE".
std::u16string program_name(std::u16string_view command);
// The extension of [command]'s last path element, from its last dot, at
// most four characters, upper-cased: ".CPL" for "desk.cpl,,1"; "" when the
// element has no dot.
std::u16string command_extension(std::u16string_view command);

// What EXEC looks for after the start: a window of the new process, or the
// foreground window of the class that the program's kind opens.
enum class ExecKind { Program, Explorer, ControlPanel, Help };
ExecKind exec_kind(std::u16string_view command);
// Whether the foreground window's class (upper-cased) is the window that
// [kind] opens.
bool is_kind_window(ExecKind kind, std::u16string_view klass);

// --- DOSCMD ---

// The lines of [text] trimmed, the empty ones dropped, joined with " & ".
std::u16string join_command_lines(std::u16string_view text);
// The command interpreter's command line for [text]: the joined lines,
// wrapped in double quotes when they hold a blank and do not begin with two
// double quotes, behind "CMD /U/C " ([unicode]) or "CMD /C ".
std::u16string doscmd_command_line(std::u16string_view text, bool unicode);
// The captured bytes of the Unicode mode as text: UTF-16 little-endian, an
// odd last byte dropped.
std::u16string utf16_output(std::string_view bytes);
// [text] with every NUL character replaced by a blank.
std::u16string without_nuls(std::u16string text);

// --- POWERSHELL ---

// The output setting placed before a captured command; the program echoes
// it back, and the echo is removed from the text.
inline constexpr std::u16string_view k_utf8_output_setting = u"[Console]::OutputEncoding=[Text.Encoding]::UTF8;";
// [command] with every double quote escaped by a backslash, but a quote
// already written as backslash-quote kept as it is.
std::u16string escape_quotes(std::u16string_view command);
// The command line: "powershell " and the command, with the output setting
// before it when [utf8_setting].
std::u16string powershell_command_line(std::u16string_view command, bool utf8_setting);
// The captured bytes as text: their UTF-8 reading when it is valid (so it
// encodes back to the same bytes) and differs from [ansi_reading], their
// ANSI reading otherwise; NULs become blanks and the echoed output setting
// is removed.
std::u16string powershell_output(std::string_view bytes, const std::u16string& ansi_reading);

// --- KINDOFOS ---

// The version code of a system: 11 for major 4, 12 to 14 for 5.0 to 5.2,
// then 20 (Vista) and 21 (2008), 22 (7) and 21 (2008 R2), 23 (8) and 24
// (2012), 25 (8.1), and for later versions major × 10 − 38 + minor.
int32_t version_code(int32_t major, int32_t minor, bool server);

}  // namespace vesk::shell
