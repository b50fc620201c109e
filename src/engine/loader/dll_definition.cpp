// Reading a DEF_DLL declaration into its parameters, structures, result
// and modes.
#include "engine/loader/dll_definition.h"

#include "support/messages.h"
#include "support/text.h"

namespace vesk {
namespace {

struct DllType {
  std::u16string_view name;
  int32_t code;
};

constexpr DllType k_dll_types[] = {
#define T(name, code) {name, code},
#include "engine/loader/def_dll_types.def"
#undef T
};

// Types that cannot be passed as arrays: strings, character buffers,
// characters, VOID and the OLE types.
bool array_allowed(int32_t code) {
  switch (code & ~256) {
    case k_dll_string: case k_dll_pchar: case k_dll_char: case k_dll_wchar: case k_dll_wstring:
    case k_dll_pwchar: case k_dll_void: case k_dll_variant: case k_dll_safearray:
      return false;
    default:
      return true;
  }
}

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

// The parameter list, read item by item. A fault of the structures or of a
// type's use is kept for the call and the reading goes on, so that a later
// unknown type or impossible array is still found: those the pre-pass
// refuses, and the first of them ends the reading. So does an item that
// holds ":", "=" or ".", which cannot be a type (the list was not closed).
class ListReader {
 public:
  explicit ListReader(DllDefinition& d) : m_d(d) {}

  // Answers false once the reading has ended.
  bool read(std::u16string_view item) {
    if (item == u"{") return open_structure(), true;
    if (item == u"}") return close_structure(), true;
    if (item.find_first_of(u":=.") != std::u16string_view::npos) return fault(message(MessageId::LoadDefDllWrong, item)), false;
    int32_t code = dll_type_code(item);
    if (code == 0) return reject(message(MessageId::LoadDefDllWrong, item));
    if (item.find(u"[]") != std::u16string_view::npos && !array_allowed(code))
      return reject(message(MessageId::LoadDefDllNoArray, item));
    add_parameter(item, code);
    return true;
  }

  void finish(bool closed, std::u16string_view declaration) {
    if (m_open >= 0) fault(message(MessageId::DllStructureOpen));
    if (!closed) fault(message(MessageId::LoadDefDllWrong, declaration));
  }

 private:
  void fault(std::u16string text) {
    if (m_d.error.empty()) m_d.error = std::move(text);
  }

  bool reject(std::u16string text) {
    m_d.error = std::move(text);
    m_d.rejected = true;
    return false;
  }

  void open_structure() {
    if (m_open >= 0) return fault(message(MessageId::DllStructureMisplaced));
    m_open = static_cast<int32_t>(m_d.structures.size());
    m_d.structures.push_back({m_d.parameters.size(), 0});
  }

  void close_structure() {
    if (m_open < 0 || m_d.structures.back().count == 0) return fault(message(MessageId::DllStructureMisplaced));
    m_open = -1;
  }

  void add_parameter(std::u16string_view item, int32_t code) {
    DllParameter p;
    p.code = code & ~256;
    p.by_reference = (code & 256) != 0;
    p.array = item.find(u'[') != std::u16string_view::npos;
    p.pointer_sized = names_handle(item.substr(0, item.find(u'[')));
    p.structure = m_open;
    bool by_value_only = p.code == k_dll_char || p.code == k_dll_wchar;
    if (p.code > k_dll_safearray || p.code == k_dll_void || (p.by_reference && by_value_only))
      fault(message(MessageId::LoadDefDllWrong, item));
    if (p.array && m_open >= 0) fault(message(MessageId::DllStructureMisplaced));
    if (m_open >= 0) ++m_d.structures.back().count;
    m_d.parameters.push_back(p);
  }

  DllDefinition& m_d;
  int32_t m_open = -1;  // the structure being read, or -1
};

}  // namespace

int32_t dll_type_code(std::u16string_view type) {
  std::u16string text = ascii_upper(trim_blanks(type));
  int32_t by_reference = 0;
  if (starts_with(text, u"VAR ")) {
    by_reference = 256;
    text = std::u16string(trim_blanks(std::u16string_view(text).substr(4)));
  }
  if (ends_with(text, u"[]")) text = std::u16string(trim_blanks(std::u16string_view(text).substr(0, text.size() - 2)));
  for (const DllType& t : k_dll_types) {
    if (t.name == text) return t.code + by_reference;
  }
  return 0;
}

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
    ListReader reader(d);
    std::u16string item;
    bool reading = true;
    auto take = [&]() {
      std::u16string_view t = trim_blanks(item);
      if (!t.empty() && reading) reading = reader.read(t);
      item.clear();
    };
    for (char16_t c : list) {
      if (c == u',' || c == u'{' || c == u'}') {
        take();
        if (c != u',' && reading) reading = reader.read(std::u16string(1, c));
        continue;
      }
      item += c;
    }
    take();
    if (d.rejected) return d;
    reader.finish(close != std::u16string_view::npos, declaration);
  }
  read_tail(std::u16string(rest), d);
  if (d.error.empty() && !dll_result_allowed(d.result)) d.error = message(MessageId::DllResultWrong);
  return d;
}

}  // namespace vesk
