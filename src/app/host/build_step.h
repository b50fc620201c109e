// The host's part of building a program from a script: the script and every
// file it includes become one run text, which is checked, enciphered and left
// in a folder for the executable builder to embed.
#pragma once

#include <string>
#include <string_view>

namespace vesk {
class Interpreter;
}

namespace vesk::host {

// The files the step leaves in its output folder: the enciphered run text
// on success, else one line with the message.
inline constexpr char16_t k_build_script_name[] = u"$VSK_TEMP$.VSK";
inline constexpr char16_t k_build_error_name[] = u"$VSK_TEMP$.ERR";

// Assembles [script_path] (CALL targets that need evaluating are evaluated
// by [interpreter], which also loads the run text once to check it), and
// writes the enciphered run text as k_build_script_name into
// [output_folder]. Answers the empty text on success, else the message,
// with the location of a statement that does not load.
std::u16string run_build_step(Interpreter& interpreter, std::u16string_view script_path,
                              std::u16string_view output_folder);

// Writes [message] as the one line of k_build_error_name in [output_folder].
bool write_build_error(std::u16string_view output_folder, std::u16string_view message);

}  // namespace vesk::host
