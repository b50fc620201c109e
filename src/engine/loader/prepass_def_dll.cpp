// DEF_DLL declarations in the pre-pass: the declared name is recorded with
// its declaration text and the declaration as read, and a declaration
// whose parameter types cannot be passed is refused.
#include "engine/loader/dll_definition.h"
#include "engine/loader/prepass.h"
#include "engine/loader/prepass_state.h"
#include "support/messages.h"
#include "support/text.h"

namespace vesk {
namespace {

// "[ ]" (blanks between the brackets) is written "[]".
std::u16string tidy_brackets(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] != u'[') continue;
    size_t j = i + 1;
    while (j < text.size() && is_blank(text[j])) ++j;
    if (j < text.size() && text[j] == u']') i = j - 1;
  }
  return out;
}

}  // namespace

namespace prepass {

std::u16string PrePass::register_def_dll(std::u16string_view rest) {
  std::u16string declaration = tidy_brackets(trim_blanks(rest));
  std::u16string name(trim_blanks(std::u16string_view(declaration).substr(0, declaration.find_first_of(u"( :;"))));
  if (name.empty()) return message(MessageId::LoadDefDllWrong, declaration);
  // Every declaration is read, a repeated one too, so that its faults are
  // found; the first of a name is the one that calls use.
  DllDefinition definition = parse_dll_definition(declaration);
  std::u16string error = definition.rejected ? definition.error : std::u16string();
  // Calls are upper case after assembly; the declaration keeps the
  // function's exact name for the library lookup.
  std::u16string key = ascii_upper(name);
  if (m_program.dll_names.find(key) < 0) {
    m_program.dll_names.add(key);
    m_program.dll_declarations.push_back(declaration);
    m_program.dll_definitions.push_back(std::move(definition));
    m_store.dll_names().add(key);
  }
  return error;
}

}  // namespace prepass
}  // namespace vesk
