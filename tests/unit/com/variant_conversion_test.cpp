// Script values to VARIANT and back, with real VARIANTs and SAFEARRAYs.
#include "builtins/com/variant_conversion.h"

#include <gtest/gtest.h>

#include "builtins/com/com_handles.h"
#include "engine/runtime/object_bridge.h"

namespace vesk::com {
namespace {

// Converts a script value into a VARIANT and straight back again. The Variant wrapper owns the
// VARIANT in the middle. The S_OK check means a failed outbound conversion is reported in
// whichever test called this.
Value round_trip(const Value& v) {
  Variant out;
  EXPECT_EQ(value_to_variant(v, out.get()), S_OK);
  return value_from_variant(out.get());
}

TEST(VariantConversion, ScalarsKeepTheirKindBothWays) {
  const Value values[] = {Value::empty(),      Value::null(),           Value::i2(-7),        Value::i4(123456),
                          Value::r4(1.5f),     Value::r8(2.25),         Value::currency(12345678), Value::date(45000.5),
                          Value::error(0x80020004), Value::boolean_word(-1), Value::i1(-3),       Value::byte(200),
                          Value::word(65000),  Value::ui4(4000000000u), Value::i8(-9000000000000LL),
                          Value::ui8(18000000000000000000ULL)};
  // Each value must come back with the same type and the same as_i8 reading, so a kind that is
  // widened or narrowed on either leg fails. type_code in the message names the entry that broke.
  for (const Value& v : values) {
    Value back = round_trip(v);
    EXPECT_EQ(back.type(), v.type()) << v.type_code();
    EXPECT_EQ(back.as_i8(), v.as_i8()) << v.type_code();
  }
}

TEST(VariantConversion, StringsKeepEmbeddedNulsAndAnsiTextBecomesWide) {
  // The length 4 is given explicitly so that the NUL after 'a' becomes part of the text instead of
  // ending it early.
  std::u16string text(u"a\0b\u3042", 4);
  Variant out;
  ASSERT_EQ(value_to_variant(Value::string(text), out.get()), S_OK);
  ASSERT_EQ(out.get().vt, VT_BSTR);
  // SysStringLen reads the BSTR's stored length, so 4 proves that the NUL and the two characters
  // after it were all copied.
  EXPECT_EQ(SysStringLen(out.get().bstrVal), 4u);
  EXPECT_EQ(value_from_variant(out.get()).as_string(), text);

  Value ansi = round_trip(Value::ansi_string("abc"));
  ASSERT_TRUE(ansi.is_string());
  EXPECT_EQ(ansi.as_string(), u"abc");
  // A null BSTR is the empty text.
  VARIANT null_string;
  null_string.vt = VT_BSTR;
  null_string.bstrVal = nullptr;
  EXPECT_EQ(value_from_variant(null_string).as_string(), u"");
}

TEST(VariantConversion, ArgumentRules) {
  Variant v;
  // An argument goes to a server by different rules than a plain conversion. A whole double that
  // fits in 32 bits becomes VT_I4, so 42.0 arrives as lVal 42. A fraction such as 1.5 keeps VT_R8.
  ASSERT_EQ(argument_to_variant(Value::r8(42), {}, v.get()), S_OK);
  EXPECT_EQ(v.get().vt, VT_I4);
  EXPECT_EQ(v.get().lVal, 42);
  Variant fraction;
  argument_to_variant(Value::r8(1.5), {}, fraction.get());
  EXPECT_EQ(fraction.get().vt, VT_R8);
  // Beyond 32 bits a whole double stays a double rather than wrapping.
  Variant large;
  argument_to_variant(Value::r8(1e12), {}, large.get());
  EXPECT_EQ(large.get().vt, VT_R8);

  Variant omitted;
  // k_empty_param marks an argument left out. It becomes VT_ERROR with DISP_E_PARAMNOTFOUND, which
  // is the form COM servers read as a missing optional parameter.
  argument_to_variant(Value::string(k_empty_param), {}, omitted.get());
  EXPECT_EQ(omitted.get().vt, VT_ERROR);
  EXPECT_EQ(omitted.get().scode, DISP_E_PARAMNOTFOUND);

  Variant old_true, plain_one, old_two;
  // With its first flag set, an I2 holding 1 becomes VT_BOOL VARIANT_TRUE. With the flag clear the
  // same 1 stays VT_I2, and even with the flag set a 2 stays VT_I2.
  argument_to_variant(Value::i2(1), {true}, old_true.get());
  EXPECT_EQ(old_true.get().vt, VT_BOOL);
  EXPECT_EQ(old_true.get().boolVal, VARIANT_TRUE);
  argument_to_variant(Value::i2(1), {false}, plain_one.get());
  EXPECT_EQ(plain_one.get().vt, VT_I2);
  argument_to_variant(Value::i2(2), {true}, old_two.get());
  EXPECT_EQ(old_two.get().vt, VT_I2);
}

TEST(VariantConversion, SafeArrayKeepsBoundsAndIndexOrder) {
  // A 2 x 3 array with lower bounds 1 and -1, filled through COM's own
  // index order: element (i, j) holds 10 * i + j.
  SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, -1}};
  // A SAFEARRAYBOUND is {count, lower bound}, so the dimensions run 1..2 and -1..1, six cells in
  // all.
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
  for (LONG i = 1; i <= 2; ++i)
    for (LONG j = -1; j <= 1; ++j) {
      LONG indices[2] = {i, j};
      VARIANT e;
      e.vt = VT_I4;
      // Each cell holds 10 * i + j, so (1,-1) holds 9, (1,1) holds 11, (2,-1) holds 19 and (2,1)
      // holds 21. The expectations below read these numbers back.
      e.lVal = 10 * i + j;
      SafeArrayPutElement(array, indices, &e);
    }
  VARIANT v;
  v.vt = VT_ARRAY | VT_VARIANT;
  v.parray = array;
  // The flattened elements list puts the second index fastest. Element 0 is (1,-1), element 2 is
  // (1,1) and element 3 starts i = 2.
  Value value = value_from_variant(v);
  ASSERT_TRUE(value.is_array());
  const ArrayData& data = value.as_array();
  ASSERT_EQ(data.dimensions.size(), 2u);
  EXPECT_EQ(data.dimensions[0].lower, 1);
  EXPECT_EQ(data.dimensions[0].count, 2);
  EXPECT_EQ(data.dimensions[1].lower, -1);
  EXPECT_EQ(data.dimensions[1].count, 3);
  ASSERT_EQ(data.elements.size(), 6u);
  EXPECT_EQ(data.elements[0].as_i4(), 9);   // (1, -1)
  EXPECT_EQ(data.elements[2].as_i4(), 11);  // (1, 1)
  EXPECT_EQ(data.elements[3].as_i4(), 19);  // (2, -1)

  // And back: the same cells hold the same numbers.
  Variant again;
  // Converting back must rebuild the bounds, so reading cell (2,1) of the new SAFEARRAY gives 21.
  ASSERT_EQ(value_to_variant(value, again.get()), S_OK);
  LONG indices[2] = {2, 1};
  VARIANT e;
  VariantInit(&e);
  ASSERT_EQ(SafeArrayGetElement(again.get().parray, indices, &e), S_OK);
  EXPECT_EQ(e.lVal, 21);
  // Only the source array is destroyed by hand. The converted copy belongs to `again`, which
  // clears it.
  SafeArrayDestroy(array);
}

TEST(VariantConversion, TypedArraysTravelTyped) {
  SAFEARRAYBOUND bound{3, 0};
  SAFEARRAY* bytes = SafeArrayCreate(VT_UI1, 1, &bound);
  for (LONG i = 0; i < 3; ++i) {
    // i + 250 gives the bytes 250, 251 and 252, all within BYTE range, so element 2 reads 252.
    BYTE b = static_cast<BYTE>(i + 250);
    SafeArrayPutElement(bytes, &i, &b);
  }
  VARIANT v;
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = bytes;
  Value value = value_from_variant(v);
  // element_type keeps the SAFEARRAY's VT_UI1. Because of it the reverse conversion builds a
  // VT_UI1 array rather than an array of VARIANT.
  EXPECT_EQ(value.as_array().element_type, VarType::UI1);
  EXPECT_EQ(value.as_array().elements[2].as_i8(), 252);
  Variant back;
  ASSERT_EQ(value_to_variant(value, back.get()), S_OK);
  EXPECT_EQ(back.get().vt, VT_ARRAY | VT_UI1);
  SafeArrayDestroy(bytes);

  // Strings with NULs survive inside an array.
  std::u16string text(u"x\0y", 3);
  Value strings = Value::array_of({Value::string(text), Value::r8(2.5)});
  Value again = round_trip(strings);
  EXPECT_EQ(again.as_array().elements[0].as_string(), text);
  EXPECT_EQ(again.as_array().elements[1].as_r8(), 2.5);
}

TEST(VariantConversion, ReferencesAndDecimalsAreRead) {
  VARIANT inner;
  inner.vt = VT_I4;
  inner.lVal = 77;
  VARIANT ref;
  ref.vt = VT_BYREF | VT_VARIANT;
  // The VT_BYREF VARIANT points at `inner`, and the reader follows the reference to get 77.
  ref.pvarVal = &inner;
  EXPECT_EQ(value_from_variant(ref).as_i4(), 77);

  VARIANT decimal;
  VariantInit(&decimal);
  decimal.vt = VT_R8;
  decimal.dblVal = 3.25;
  // The in-place change turns 3.25 into a VT_DECIMAL. The reader gives it back as R8, and because
  // 3.25 is exact in binary, plain equality holds.
  ASSERT_EQ(VariantChangeType(&decimal, &decimal, 0, VT_DECIMAL), S_OK);
  Value d = value_from_variant(decimal);
  EXPECT_EQ(d.type(), VarType::R8);
  EXPECT_EQ(d.as_r8(), 3.25);
}

}  // namespace
}  // namespace vesk::com
