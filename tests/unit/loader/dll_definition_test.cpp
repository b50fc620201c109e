// Reading DEF_DLL declarations: names, parameter kinds, structures, the
// result type, the trailing modes and the faults each call reports.
#include "engine/loader/dll_definition.h"

#include <gtest/gtest.h>

#include "support/messages.h"
#include "support/utf.h"

namespace vesk {
namespace {

TEST(DllDefinition, ReadsNamesTypesAndResult) {
  // HWND is read as the dword code flagged pointer sized, and WSTRING matches in any case. UINT is
  // not pointer sized, and neither mode is set when no trailing word is given.
  DllDefinition d = parse_dll_definition(u"MessageBoxW(HWND, WSTRING, wstring, UINT): INT: user32.dll");
  EXPECT_EQ(d.error, u"");
  EXPECT_EQ(d.function, u"MessageBoxW");
  EXPECT_EQ(d.library, u"user32.dll");
  ASSERT_EQ(d.parameters.size(), 4u);
  EXPECT_EQ(d.parameters[0].code, k_dll_dword);
  EXPECT_TRUE(d.parameters[0].pointer_sized);
  EXPECT_EQ(d.parameters[1].code, k_dll_wstring);
  EXPECT_EQ(d.parameters[2].code, k_dll_wstring);
  EXPECT_FALSE(d.parameters[3].pointer_sized);
  EXPECT_EQ(d.result, k_dll_int);
  EXPECT_FALSE(d.packed);
  EXPECT_FALSE(d.caller_cleans);
}

TEST(DllDefinition, VarArraysAndStructures) {
  // The braces make structure 0 from two parameters, so four items give five parameters. BYTE and
  // WORD, at 2 and 3, carry index 0, while the others carry -1.
  DllDefinition d = parse_dll_definition(u"F(VAR INT, DOUBLE[], {BYTE, WORD}, LONG): VOID: a.dll");
  ASSERT_EQ(d.error, u"");
  ASSERT_EQ(d.parameters.size(), 5u);
  EXPECT_TRUE(d.parameters[0].by_reference);
  EXPECT_TRUE(d.parameters[1].array);
  EXPECT_EQ(d.parameters[2].structure, 0);
  EXPECT_EQ(d.parameters[3].structure, 0);
  EXPECT_EQ(d.parameters[4].structure, -1);
  ASSERT_EQ(d.structures.size(), 1u);
  EXPECT_EQ(d.structures[0].first, 2u);
  EXPECT_EQ(d.structures[0].count, 2u);
  EXPECT_EQ(d.result, k_dll_void);
}

TEST(DllDefinition, TrailingModesInEitherOrderAndLibraryPaths) {
  DllDefinition a = parse_dll_definition(u"strlen(STRING): INT: msvcrt.dll CDECL");
  EXPECT_TRUE(a.caller_cleans);
  EXPECT_EQ(a.library, u"msvcrt.dll");
  // The library keeps its spaces and its drive colon, and both ":PACK" after the path and a
  // lowercase "cdecl" are read as modes.
  DllDefinition b = parse_dll_definition(u"F({BYTE, INT}): INT: C:\\My Files\\x.dll:PACK cdecl");
  EXPECT_TRUE(b.packed);
  EXPECT_TRUE(b.caller_cleans);
  EXPECT_EQ(b.library, u"C:\\My Files\\x.dll");
  // A library whose name ends in the word is no mode.
  DllDefinition c = parse_dll_definition(u"F(): INT: xpack");
  EXPECT_FALSE(c.packed);
  EXPECT_EQ(c.library, u"xpack");
  // A library given without an extension is kept as written, and empty brackets give no
  // parameters.
  DllDefinition e = parse_dll_definition(u"GetTickCount(): DWORD: kernel32");
  EXPECT_EQ(e.error, u"");
  EXPECT_TRUE(e.parameters.empty());
}

TEST(DllDefinition, FaultsAreKeptForTheCall) {
  set_message_language_japanese(false);
  // These faults are kept in error with rejected left false, so the declaration loads and a call
  // reports them. A result may not be CHAR, NUMBER or an array.
  EXPECT_EQ(parse_dll_definition(u"F(INT): CHAR: a.dll").error, u"Definition of the return value of DLL is wrong");
  EXPECT_EQ(parse_dll_definition(u"F(INT): NUMBER: a.dll").error, u"Definition of the return value of DLL is wrong");
  EXPECT_EQ(parse_dll_definition(u"F(INT): INT[]: a.dll").error, u"Definition of the return value of DLL is wrong");
  // An unclosed brace gives SyntaxError-60. Nested braces, a stray closing brace, an empty
  // structure and an array member all give SyntaxError-61.
  EXPECT_EQ(parse_dll_definition(u"F({INT, INT): INT: a.dll").error, u"SyntaxError-60");
  EXPECT_EQ(parse_dll_definition(u"F({INT, {INT}}): INT: a.dll").error, u"SyntaxError-61");
  EXPECT_EQ(parse_dll_definition(u"F(INT}): INT: a.dll").error, u"SyntaxError-61");
  EXPECT_EQ(parse_dll_definition(u"F({}): INT: a.dll").error, u"SyntaxError-61");
  EXPECT_EQ(parse_dll_definition(u"F({INT[]}): INT: a.dll").error, u"SyntaxError-61");
  EXPECT_EQ(parse_dll_definition(u"F(VAR CHAR): INT: a.dll").error, u"DEF_DLL:SyntaxError:VAR CHAR");
  EXPECT_EQ(parse_dll_definition(u"F(VOID): INT: a.dll").error, u"DEF_DLL:SyntaxError:VOID");
  EXPECT_FALSE(parse_dll_definition(u"F({INT, {INT}}): INT: a.dll").rejected);
  EXPECT_FALSE(parse_dll_definition(u"F(VAR CHAR): INT: a.dll").rejected);
}

// Unknown parameter types and arrays of types that cannot be arrays are
// refused by the pre-pass: the first of them, even behind a fault that
// only a call reports. An item holding ":", "=" or "." ends the reading.
TEST(DllDefinition, RefusedDeclarations) {
  set_message_language_japanese(false);
  struct Case {
    std::u16string_view declaration;
    bool rejected;
    std::u16string_view error;
  };
  const Case cases[] = {
      {u"F({INT, {INT}}, FOO, BAR): INT: a.dll", true, u"DEF_DLL:SyntaxError:FOO"},
      {u"F(VAR INT[], WSTRING[], FOO): INT: a.dll", true, u"WSTRING[] cannot specify the array"},
      {u"F(INT[3]): INT: a.dll", true, u"DEF_DLL:SyntaxError:INT[3]"},
      {u"F(INT, FOO", true, u"DEF_DLL:SyntaxError:FOO"},
      {u"F(INT, A.B, FOO): INT: a.dll", false, u"DEF_DLL:SyntaxError:A.B"},
      {u"F(INT: INT: a.dll", false, u"DEF_DLL:SyntaxError:INT: INT: a.dll"},
  };
  for (const Case& c : cases) {
    DllDefinition d = parse_dll_definition(c.declaration);
    EXPECT_EQ(d.rejected, c.rejected) << utf16_to_utf8(c.declaration);
    EXPECT_EQ(d.error, c.error) << utf16_to_utf8(c.declaration);
  }
}

}  // namespace
}  // namespace vesk
