// DEF_DLL arguments as a stack image of this program's width, structure
// layouts of both widths, write-back and results by type.
#include "builtins/core/dll_image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/messages.h"

namespace vesk {
namespace {

// Each argument slot is one pointer wide: 4 bytes in a 32-bit build and 8 in a 64-bit build.
constexpr size_t k_slot = sizeof(void*);

// Copies sizeof(T) bytes from the start of the given slot. memcpy avoids the alignment and
// aliasing trouble of casting the byte pointer.
template <typename T>
T slot_as(std::span<const std::byte> image, size_t slot) {
  T v{};
  std::memcpy(&v, image.data() + slot * k_slot, sizeof v);
  return v;
}

TEST(DllImage, ScalarsTextsAndVarGoInSlots) {
  // Five parameters take five slots. The texts go in as pointers to narrow and wide copies, and
  // VAR INT goes in as a pointer to the integer.
  DllDefinition d = parse_dll_definition(u"F(INT, STRING, WSTRING, VAR INT, PCHAR): INT: a.dll");
  DllCallImage image(nullptr);
  std::vector<Value> args{Value::i4(-7), Value::string(u"abc"), Value::string(u"wide"), Value::i4(41), Value::i4(0)};
  ASSERT_EQ(image.build(d, args), u"");
  std::span<const std::byte> bytes = image.bytes();
  ASSERT_EQ(bytes.size(), 5 * k_slot);
  EXPECT_EQ(slot_as<int32_t>(bytes, 0), -7);
  EXPECT_STREQ(slot_as<const char*>(bytes, 1), "abc");
  EXPECT_EQ(std::u16string(slot_as<const char16_t*>(bytes, 2)), u"wide");
  EXPECT_EQ(slot_as<void*>(bytes, 4), nullptr) << "a number 0 for a text pointer is a null pointer";
  // The function changes the VAR argument; the new value comes back.
  *slot_as<int32_t*>(bytes, 3) += 1;
  // Only the VAR argument comes back, under its index 3, with 41 + 1 = 42.
  std::vector<DllCallOutcome::WriteBack> back = image.write_back();
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].argument, 3u);
  EXPECT_EQ(back[0].value.as_i4(), 42);
}

TEST(DllImage, WideSlotsAndMissingArgumentsAreZero) {
  DllDefinition d = parse_dll_definition(u"F(DOUBLE, LONGLONG, FLOAT, INT): INT: a.dll");
  DllCallImage image(nullptr);
  // Only two values are given for four parameters, so the FLOAT and INT slots stay zero. The text
  // "9000000000" converts to LONGLONG.
  std::vector<Value> args{Value::r8(2.5), Value::string(u"9000000000")};
  ASSERT_EQ(image.build(d, args), u"");
  std::span<const std::byte> bytes = image.bytes();
  // DOUBLE and LONGLONG take two 4-byte slots in a 32-bit build and one 8-byte slot in a 64-bit
  // build. That gives 6 * 4 = 24 bytes or 4 * 8 = 32 bytes.
  size_t doubles = k_slot == 4 ? 2 : 1;
  EXPECT_EQ(slot_as<double>(bytes, 0), 2.5);
  EXPECT_EQ(slot_as<int64_t>(bytes, doubles), 9000000000);
  EXPECT_EQ(slot_as<float>(bytes, 2 * doubles), 0.0f);
  EXPECT_EQ(bytes.size(), k_slot == 4 ? 24u : 32u);
}

TEST(DllImage, ValuesThatDoNotFitAreRefused) {
  // English messages are chosen so that the expected texts match.
  set_message_language_japanese(false);
  auto refuse = [](std::u16string_view declaration, Value v) {
    DllCallImage image(nullptr);
    std::vector<Value> args{v};
    return image.build(parse_dll_definition(declaration), args);
  };
  EXPECT_EQ(refuse(u"F(INT): INT: a", Value::string(u"abc")), u"DLL:Does not fit the type of the argument");
  // 256 is past BYTE's top value of 255, -40000 is below WORD's range, and a scalar is refused
  // where an array is declared.
  EXPECT_EQ(refuse(u"F(BYTE): INT: a", Value::i4(256)), u"DLL:Does not fit the type of the argument");
  EXPECT_EQ(refuse(u"F(WORD): INT: a", Value::i4(-40000)), u"DLL:Does not fit the type of the argument");
  EXPECT_EQ(refuse(u"F(INT[]): INT: a", Value::i4(3)), u"DLL:Does not fit the type of the argument");
  EXPECT_EQ(refuse(u"F(VARIANT): INT: a", Value::i4(3)), u"DLL:Does not fit the type of the argument")
      << "without OLE a VARIANT cannot be made";
  // An empty result means the value was accepted: both 4294967295.0 and -1 fit DWORD.
  EXPECT_EQ(refuse(u"F(DWORD): INT: a", Value::r8(4294967295.0)), u"");
  EXPECT_EQ(refuse(u"F(DWORD): INT: a", Value::i4(-1)), u"");
}

TEST(DllImage, ImageHoldsAt2048Bytes) {
  set_message_language_japanese(false);
  std::u16string declaration = u"F(";
  // 300 DOUBLEs take 2400 bytes at either width, which is over 2048. No argument values are given,
  // so the declaration alone sets the size.
  for (int i = 0; i < 300; ++i) declaration += i ? u", DOUBLE" : u"DOUBLE";
  declaration += u"): INT: a";
  DllCallImage image(nullptr);
  EXPECT_EQ(image.build(parse_dll_definition(declaration), {}), u"DLL:The arguments exceed 2048 bytes");
}

TEST(DllImage, ArraysGoByPointerAndComeBackWhole) {
  DllDefinition d = parse_dll_definition(u"F(DOUBLE[], INT): VOID: a");
  DllCallImage image(nullptr);
  // Slot 0 points at contiguous doubles, so the integer 3 arrives as 3.0. The whole array comes
  // back with the changed first element.
  std::vector<Value> args{Value::array_of({Value::r8(1.5), Value::i4(3)}), Value::i4(2)};
  ASSERT_EQ(image.build(d, args), u"");
  double* elements = slot_as<double*>(image.bytes(), 0);
  EXPECT_EQ(elements[1], 3.0);
  elements[0] = 9;
  std::vector<DllCallOutcome::WriteBack> back = image.write_back();
  ASSERT_EQ(back.size(), 1u);
  ASSERT_TRUE(back[0].value.is_array());
  EXPECT_EQ(back[0].value.as_array().elements[0].as_r8(), 9.0);
  EXPECT_EQ(back[0].value.as_array().elements[1].as_r8(), 3.0);
}

TEST(DllImage, StructureLayoutNaturalAndPacked) {
  // char, int, short, double: natural 0, 4, 8, 16 (24 bytes); packed 0, 1, 5, 7 (15).
  DllDefinition d = parse_dll_definition(u"F({BYTE, INT, WORD, DOUBLE}): INT: a");
  for (size_t pointer : {size_t{4}, size_t{8}}) {
    // No field is pointer-wide here, so the layout is the same with 4-byte and 8-byte pointers.
    DllStructureLayout natural = dll_structure_layout(d, d.structures[0], pointer, 16);
    EXPECT_EQ(natural.offsets, (std::vector<size_t>{0, 4, 8, 16}));
    EXPECT_EQ(natural.size, 24u);
  }
  DllDefinition p = parse_dll_definition(u"F({BYTE, INT, WORD, DOUBLE}): INT: a PACK");
  DllStructureLayout packed = dll_structure_layout(p, p.structures[0], 4, 16);
  EXPECT_EQ(packed.offsets, (std::vector<size_t>{0, 1, 5, 7}));
  EXPECT_EQ(packed.size, 15u);
  // Handles and texts are pointer-wide; the block ends on its widest field.
  DllDefinition h = parse_dll_definition(u"F({HWND, BYTE}): INT: a");
  // HWND then BYTE is 4 + 1, padded to 8 with 4-byte pointers, and 8 + 1, padded to 16 with 8-byte
  // pointers.
  EXPECT_EQ(dll_structure_layout(h, h.structures[0], 4, 16).size, 8u);
  EXPECT_EQ(dll_structure_layout(h, h.structures[0], 8, 24).size, 16u);
  DllDefinition s = parse_dll_definition(u"F({BYTE, STRING}): INT: a");
  // With 8-byte pointers, the STRING after a BYTE starts at offset 8.
  EXPECT_EQ(dll_structure_layout(s, s.structures[0], 8, 24).offsets[1], 8u);
}

TEST(DllImage, StructureFieldsPairWithArgumentsAndComeBack) {
  // The structure takes two argument values, 10 and 20, so the last INT takes the fourth value, 2.
  // Slot 1 points at the structure's block.
  DllDefinition d = parse_dll_definition(u"F(INT, {LONG, LONG}, INT): BOOL: a");
  DllCallImage image(nullptr);
  std::vector<Value> args{Value::i4(1), Value::i4(10), Value::i4(20), Value::i4(2)};
  ASSERT_EQ(image.build(d, args), u"");
  int32_t* point = slot_as<int32_t*>(image.bytes(), 1);
  EXPECT_EQ(point[0], 10);
  EXPECT_EQ(point[1], 20);
  EXPECT_EQ(slot_as<int32_t>(image.bytes(), 2), 2);
  point[1] = 25;
  // Each field comes back separately under the position of its argument value: 1 for 10, and 2 for
  // 20, which is now 25.
  std::vector<DllCallOutcome::WriteBack> back = image.write_back();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].argument, 1u);
  EXPECT_EQ(back[1].argument, 2u);
  EXPECT_EQ(back[1].value.as_i4(), 25);
}

TEST(DllImage, VarTextBuffersComeBackChanged) {
  // The buffers come back as text read up to the first null, so the null written at index 1 cuts
  // "xyz" to "x".
  DllDefinition d = parse_dll_definition(u"F(VAR PCHAR, VAR PWCHAR): VOID: a");
  DllCallImage image(nullptr);
  std::vector<Value> args{Value::string(u"abc"), Value::string(u"xyz")};
  ASSERT_EQ(image.build(d, args), u"");
  slot_as<char*>(image.bytes(), 0)[1] = 'B';
  slot_as<char16_t*>(image.bytes(), 1)[1] = u'\0';
  std::vector<DllCallOutcome::WriteBack> back = image.write_back();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].value.as_ansi_string(), "aBc");
  EXPECT_EQ(back[1].value.as_string(), u"x");
}

TEST(DllImage, ResultsByType) {
  DllCallImage image(nullptr);
  auto result = [&](std::u16string_view declaration, DllRawResult raw) {
    return image.result(parse_dll_definition(declaration), raw);
  };
  DllRawResult raw;
  // 0xFFFFFFFF reads as -1 for INT, as unsigned 4294967295 for DWORD, as its low 16 bits, 65535,
  // for WORD, and as its low 8 bits, 255, for BYTE. VOID gives a UI1 value.
  raw.integer = 0xFFFFFFFFu;
  EXPECT_EQ(result(u"F(): INT: a", raw).as_i4(), -1);
  EXPECT_EQ(result(u"F(): DWORD: a", raw).as_r8(), 4294967295.0);
  EXPECT_EQ(result(u"F(): WORD: a", raw).as_i8(), 65535);
  EXPECT_EQ(result(u"F(): BYTE: a", raw).as_i8(), 255);
  EXPECT_TRUE(result(u"F(): VOID: a", raw).is(VarType::UI1));
  raw.integer = 1ull << 40;
  EXPECT_EQ(result(u"F(): LONGLONG: a", raw).as_i8(), int64_t{1} << 40);
  static const char text[] = "ansi";
  // A STRING result takes the integer as a pointer to narrow text.
  raw.integer = reinterpret_cast<uintptr_t>(text);
  EXPECT_EQ(result(u"F(): STRING: a", raw).as_ansi_string(), "ansi");
  raw.integer = 0;
  EXPECT_EQ(result(u"F(): PWCHAR: a", raw).as_string(), u"") << "a null pointer is an empty text";
  // A 32-bit build returns floating results as the 10-byte x87 extended form, and a 64-bit build
  // returns them as an 8-byte double.
  if (k_slot == 4) {
    double_to_extended(0.25, raw.floating);
  } else {
    double quarter = 0.25;
    std::memcpy(raw.floating, &quarter, 8);
  }
  EXPECT_EQ(result(u"F(): DOUBLE: a", raw).as_r8(), 0.25);
  EXPECT_EQ(result(u"F(): EXTENDED: a", raw).as_r8(), 0.25);
}

TEST(DllImage, ExtendedFormRoundTrips) {
  // The values include both zeros, a large number and a subnormal, 1e-310. On x86 the bytes must
  // also equal the first 10 bytes of a native long double.
  for (double v : {0.0, -0.0, 1.0, -2.5, 1e300, 1e-310, 3.141592653589793}) {
    uint8_t bytes[10];
    double_to_extended(v, bytes);
    EXPECT_EQ(extended_to_double(bytes), v);
#if defined(__i386__) || defined(__x86_64__)
    long double native = v;
    EXPECT_EQ(std::memcmp(&native, bytes, 10), 0) << v;
#endif
  }
}

}  // namespace
}  // namespace vesk
