// The array built-ins.
#include "builtin_test_support.h"

namespace vesk::test {

// Adds helpers that build a one-dimensional array through the store and read it back as
// comma-joined text.
class ArrayTest : public BuiltinTest {
 protected:
  // The upper bound is size - 1, so indices run from 0 to size - 1. Each value is then written at
  // its own index.
  void fill(const std::string& name, std::vector<Value> values) {
    dim(name, static_cast<int32_t>(values.size()) - 1);
    for (size_t i = 0; i < values.size(); ++i)
      interpreter.store().write(frame, utf8_to_utf16(name), std::vector<Value>{Value::i4(static_cast<int32_t>(i))},
                                values[i]);
  }
  // An empty element shows as nothing between two commas, for example ",1,2".
  std::string joined(const std::string& name) { return text("JOIN(" + name + ", \",\")"); }
};

TEST_F(ArrayTest, SplitJoinSlice) {
  // With no separator, SPLIT cuts at each single space, so "a b  c" yields an empty third element.
  // A TRUE third argument to JOIN leaves empty elements out.
  EXPECT_EQ(text("JOIN(SPLIT(\"a b  c\"), \"|\")"), "a|b||c");
  EXPECT_EQ(text("JOIN(SPLIT(\"a b  c\"), \"|\", TRUE)"), "a|b|c");
  // Splitting an empty text gives zero elements, not one empty element.
  EXPECT_EQ(text("LENGTH(SPLIT(\"\"))"), "0");
  EXPECT_EQ(text("SPLIT(\"a,b,c\", \",\")[2]"), "c");
  fill("A", {Value::i4(1), Value::i4(2), Value::i4(3), Value::i4(4)});
  // With A = 1,2,3,4 the last two arguments pick indices 1 through 2, giving "2-3".
  EXPECT_EQ(text("JOIN(A, \"-\", 0, 1, 2)"), "2-3");
  // SLICE from 2 runs to the end, giving 3,4. A start after the end, as in (3, 1), gives nothing.
  EXPECT_EQ(text("JOIN(SLICE(A, 2), \",\")"), "3,4");
  EXPECT_EQ(text("JOIN(SLICE(A, 3, 1), \",\")"), "");
}

TEST_F(ArrayTest, JoinOfANonArrayIsReported) {
  set("X", Value::i4(1));
  EXPECT_TRUE(eval("JOIN(X)").failed());
  // The message names the variable that was passed.
  EXPECT_EQ(error(), "X: It is not an array");
}

TEST_F(ArrayTest, CalcarraySkipsEmptyElements) {
  // The array is 4, empty, 1, "7". The text "7" counts as 7 and the empty element is skipped, so
  // the sum is 12, the minimum 1, the maximum 7, and the average 12 / 3 = 4.
  fill("A", {Value::i4(4), Value(), Value::i4(1), Value::string(u"7")});
  EXPECT_EQ(text("CALCARRAY(A, CALC_ADD)"), "12");
  EXPECT_EQ(text("CALCARRAY(A, CALC_MIN)"), "1");
  EXPECT_EQ(text("CALCARRAY(A, CALC_MAX)"), "7");
  EXPECT_EQ(text("CALCARRAY(A, CALC_AVR)"), "4");
  // The range -5 to 1 is accepted and covers only 4 and the empty element, so the sum is 4.
  EXPECT_EQ(text("CALCARRAY(A, CALC_ADD, -5, 1)"), "4");
  // An unknown operation code gives an empty value rather than a failure.
  EXPECT_TRUE(eval("CALCARRAY(A, 0)").value.is_empty());
}

TEST_F(ArrayTest, QsortKeepsCompanionRowsTogether) {
  fill("K", {Value::i4(3), Value::i4(1), Value::i4(2), Value::i4(10)});
  fill("V", {Value::string(u"c"), Value::string(u"a"), Value::string(u"b"), Value::string(u"j")});
  // Order 0 sorts ascending by number, and each V element moves with its K element. Order 1 sorts
  // descending.
  text("QSORT(K, 0, V)");
  EXPECT_EQ(joined("K"), "1,2,3,10");
  EXPECT_EQ(joined("V"), "a,b,c,j");
  text("QSORT(K, 1, V)");
  EXPECT_EQ(joined("V"), "j,c,b,a");
  // Order 2 compares as text, so 10 comes before 2.
  text("QSORT(K, 2, V)");
  EXPECT_EQ(joined("K"), "1,10,2,3");
}

TEST_F(ArrayTest, QsortNeedsCompanionsAsLongAsTheArray) {
  fill("K", {Value::i4(3), Value::i4(1)});
  fill("V", {Value::i4(1)});
  EXPECT_TRUE(eval("QSORT(K, 0, V)").failed());
  // A companion array shorter than the key array fails, and the message names the companion.
  EXPECT_EQ(error(), "It exceeded array: V");
}

TEST_F(ArrayTest, QsortTakesAnEmptyOrderAndTheOuterName) {
  fill("K", {Value::i4(2), Value::i4(1)});
  // EMPTY as the order sorts ascending, the same as 0. GLOBAL.K reaches the same array as K.
  text("QSORT(K, EMPTY)");
  EXPECT_EQ(joined("K"), "1,2");
  text("QSORT(GLOBAL.K, 1)");
  EXPECT_EQ(joined("K"), "2,1");
}

TEST_F(ArrayTest, ShiftResizeSetclear) {
  fill("A", {Value::i4(1), Value::i4(2), Value::i4(3)});
  // A shift of 1 moves each element up: 1,2,3 becomes empty,1,2 and the last value is lost. A
  // shift of -2 then gives 2,empty,empty.
  text("SHIFTARRAY(A, 1)");
  EXPECT_EQ(joined("A"), ",1,2");
  text("SHIFTARRAY(A, -2)");
  EXPECT_EQ(joined("A"), "2,,");
  // RESIZE sets the upper bound to 4, which means five elements, fills the new ones with 9, and
  // returns the bound. With no size it returns the current bound unchanged.
  EXPECT_EQ(text("RESIZE(A, 4, 9)"), "4");
  EXPECT_EQ(joined("A"), "2,,,9,9");
  EXPECT_EQ(text("RESIZE(A)"), "4");
  text("SETCLEAR(A, 7)");
  EXPECT_EQ(joined("A"), "7,7,7,7,7");
  set("S", Value::array_of({Value::i4(1), Value::i4(2)}));
  text("SETCLEAR(S, \"x\")");
  EXPECT_EQ(joined("S"), "x,x");
  EXPECT_EQ(text("RESIZE(S, 0)"), "0");
  EXPECT_EQ(joined("S"), "x");
}

TEST_F(ArrayTest, Safearray) {
  // The arguments are bound pairs: 1 to 3 gives lower 1 and count 3. Two pairs, 0 to 1 and 0 to 2,
  // give 2 * 3 = 6 elements, and no pairs gives none.
  Completion r = eval("SAFEARRAY(1, 3)");
  ASSERT_TRUE(r.value.is_array());
  EXPECT_EQ(r.value.as_array().dimensions[0].lower, 1);
  EXPECT_EQ(r.value.as_array().dimensions[0].count, 3);
  EXPECT_EQ(eval("SAFEARRAY(0, 1, 0, 2)").value.as_array().elements.size(), 6u);
  EXPECT_EQ(eval("SAFEARRAY()").value.as_array().elements.size(), 0u);
}

}  // namespace vesk::test
