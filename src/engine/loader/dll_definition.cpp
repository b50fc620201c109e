// Reading a DEF_DLL declaration into its parameters, structures, result
// and modes.
#include "engine/loader/dll_definition.h"

#include "engine/loader/prepass.h"
#include "support/messages.h"
#include "support/text.h"

namespace vesk {
namespace {

// HWND and HMENU share the code of DWORD, but a handle is as wide as a
// pointer: in a 64-bit program a structure gives it 8 bytes.
bool names_handle(std::u16string_view type) {
  std::u16string upper = ascii_upper(trim_blanks(type));
  return upper == u"HWND" || upper == u"HMENU" || upper == u"VAR HWND" || upper == u"VAR HMENU";
}

// Takes a trailing PACK or CDECL word off [tail] (behind a blank or a ":",
// with the ":" before it); answers which word it took, or empty.
std::u16string_view take_mode_word(std::u16string& tail) {
  for (std::u16string_view word : {std::u16string_view(u"PACK"), std::u16string_view(u"CDECL")}) {
    std::u16string upper = ascii_upper(tail);
    if (!ends_with(upper, word) || upper.size() == word.size()) continue;
    char16_t before = upper[upper.size() - word.size() - 1];
    if (before != u':' && !is_blank(before)) continue;
    tail = std::u16string(trim_blanks(std::u16string_view(tail).substr(0, tail.size() - word.size())));
    if (!tail.empty() && tail.back() == u':') tail = std::u16string(trim_blanks(std::u16string_view(tail).substr(0, tail.size() - 1)));
    return word;
  }
  return {};
}

// The part behind the parameter list: ": result type: library [modes]".
void read_tail(std::u16string tail, DllDefinition& d) {
  for (std::u16string_view word = take_mode_word(tail); !word.empty(); word = take_mode_word(tail)) {
    if (word == u"PACK") d.packed = true;
    else d.caller_cleans = true;
  }
  std::u16string_view rest = trim_blanks(tail);
  if (!rest.empty() && rest[0] == u':') rest = trim_blanks(rest.substr(1));
  size_t colon = rest.find(u':');
  std::u16string_view result = trim_blanks(rest.substr(0, colon));
  if (colon != std::u16string_view::npos) d.library = std::u16string(trim_blanks(rest.substr(colon + 1)));
  d.result = result.find(u'[') == std::u16string_view::npos ? dll_type_code(result) : 0;
  d.result_pointer_sized = names_handle(result);
}

// One parameter item: a type, "{" or "}". Answers the error text, if any.
std::u16string read_item(std::u16string_view item, DllDefinition& d, int32_t& open_structure) {
  if (item == u"{") {
    if (open_structure >= 0) return message(MessageId::DllStructureMisplaced);
    open_structure = static_cast<int32_t>(d.structures.size());
    d.structures.push_back({d.parameters.size(), 0});
    return {};
  }
  if (item == u"}") {
    if (open_structure < 0 || d.structures.back().count == 0) return message(MessageId::DllStructureMisplaced);
    open_structure = -1;
    return {};
  }
  int32_t code = dll_type_code(item);
  DllParameter p;
  p.code = code & ~256;
  p.by_reference = (code & 256) != 0;
  p.array = item.find(u'[') != std::u16string_view::npos;
  p.pointer_sized = names_handle(item.substr(0, item.find(u'[')));
  p.structure = open_structure;
  bool by_value_only = p.code == k_dll_char || p.code == k_dll_wchar;
  if (p.code == 0 || p.code > k_dll_safearray || p.code == k_dll_void || (p.by_reference && by_value_only))
    return message(MessageId::LoadDefDllWrong, item);
  if (p.array && open_structure >= 0) return message(MessageId::DllStructureMisplaced);
  if (open_structure >= 0) ++d.structures.back().count;
  d.parameters.push_back(p);
  return {};
}

}  // namespace

bool dll_result_allowed(int32_t code) {
  switch (code) {
    case k_dll_int: case k_dll_float: case k_dll_double: case k_dll_string: case k_dll_pchar:
    case k_dll_word: case k_dll_dword: case k_dll_byte: case k_dll_longlong: case k_dll_extended:
    case k_dll_wstring: case k_dll_pwchar: case k_dll_void: case k_dll_variant: case k_dll_safearray:
      return true;
    default:
      return false;
  }
}

// declaration -> name [ "(" item { ("," | "{" | "}") item } ")" ] tail
DllDefinition parse_dll_definition(std::u16string_view declaration) {
  DllDefinition d;
  declaration = trim_blanks(declaration);
  size_t name_end = declaration.find_first_of(u"( :;");
  d.function = std::u16string(declaration.substr(0, name_end));
  if (name_end == std::u16string_view::npos) return d.error = message(MessageId::DllResultWrong), d;
  std::u16string_view rest = declaration.substr(name_end);
  if (trim_blanks(rest).starts_with(u'(')) {
    rest = trim_blanks(rest).substr(1);
    size_t close = rest.find(u')');
    std::u16string_view list = rest.substr(0, close);
    rest = close == std::u16string_view::npos ? std::u16string_view() : rest.substr(close + 1);
    int32_t open_structure = -1;
    std::u16string item;
    auto take = [&]() {
      std::u16string_view t = trim_blanks(item);
      if (!t.empty() && d.error.empty()) d.error = read_item(t, d, open_structure);
      item.clear();
    };
    for (char16_t c : list) {
      if (c == u',' || c == u'{' || c == u'}') {
        take();
        if (c != u',' && d.error.empty()) d.error = read_item(std::u16string(1, c), d, open_structure);
        continue;
      }
      item += c;
    }
    take();
    if (d.error.empty() && open_structure >= 0) d.error = message(MessageId::DllStructureOpen);
    if (close == std::u16string_view::npos && d.error.empty()) d.error = message(MessageId::LoadDefDllWrong, declaration);
  }
  read_tail(std::u16string(rest), d);
  if (d.error.empty() && !dll_result_allowed(d.result)) d.error = message(MessageId::DllResultWrong);
  return d;
}

}  // namespace vesk
