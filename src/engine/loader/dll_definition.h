// A DEF_DLL declaration read once into what a call needs: the function and
// library names, each parameter's type, the structures the parameters form,
// the result type and the call's modes. The pre-pass reads every
// declaration when it registers it; calls use the result.
//
// The declaration reads
//   NAME(type, VAR type, type[], {type, type}, ...): result type: library [PACK] [CDECL]
// where the trailing words PACK and CDECL (in either order, each behind a
// blank or a ":") ask for packed structures and for a function that leaves
// its arguments on the stack for the caller to remove (the C convention,
// as msvcrt's functions do); without CDECL the function removes them itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The type codes that def_dll_types.def gives the type names; a leading
// "VAR " adds 256 to a name's code, which a parameter keeps apart.
enum DllTypeCode : int32_t {
  k_dll_int = 1,
  k_dll_float = 2,
  k_dll_double = 3,
  k_dll_string = 4,
  k_dll_pchar = 5,
  k_dll_word = 6,
  k_dll_dword = 7,
  k_dll_byte = 8,
  k_dll_char = 9,
  k_dll_wchar = 10,
  k_dll_longlong = 11,
  k_dll_extended = 12,
  k_dll_wstring = 13,
  k_dll_pwchar = 14,
  k_dll_void = 16,
  k_dll_variant = 17,
  k_dll_safearray = 18,
  k_dll_structure_open = 20,   // "{"
  k_dll_structure_close = 21,  // "}"
};

struct DllParameter {
  int32_t code = 0;            // a DllTypeCode
  bool by_reference = false;   // VAR
  bool array = false;          // type[]: the argument names a script array
  bool pointer_sized = false;  // HWND, HMENU: as wide as a pointer
  int32_t structure = -1;      // the structure it is a field of, or -1
};

// Parameters [first] .. [first + count) are the fields of one structure,
// passed as one block by pointer.
struct DllStructure {
  size_t first = 0;
  size_t count = 0;
};

struct DllDefinition {
  std::u16string function;      // as written: the library's export name
  std::u16string library;       // the DLL file as written
  std::vector<DllParameter> parameters;
  std::vector<DllStructure> structures;
  int32_t result = 0;           // the result's type code (0 unknown)
  bool result_pointer_sized = false;
  bool packed = false;
  bool caller_cleans = false;   // CDECL
  // When not empty, the fault of the declaration. With [rejected] the
  // pre-pass refuses the declaration with it (an unknown parameter type, or
  // an array of a type that cannot be one); any other fault is reported by
  // every call of the definition.
  std::u16string error;
  bool rejected = false;
};

// Reads [declaration] (the text after DEF_DLL). Never fails: a fault is
// kept in the result's [error].
DllDefinition parse_dll_definition(std::u16string_view declaration);

// The code of a DEF_DLL type name (any case): 0 for an unknown name, 256
// added for a leading "VAR "; a trailing "[]" (an array) is not part of
// the code.
int32_t dll_type_code(std::u16string_view type);

// Whether [code] may be a function's result type.
bool dll_result_allowed(int32_t code);

}  // namespace vesk
