// The numeric group.
#include "builtin_test_support.h"

namespace vesk::test {

using MathTest = BuiltinTest;

// Ties go to the even neighbour at the chosen digit: ROUND(1250, 2) looks at 12.5 hundreds, keeps
// 12 and gives 1200, while -2.5 gives -2.
TEST_F(MathTest, RoundHalvesToEvenAtAnyDigit) {
  EXPECT_EQ(text("ROUND(2.5)"), "2");
  EXPECT_EQ(text("ROUND(3.5)"), "4");
  EXPECT_EQ(text("ROUND(1.2345, -2)"), "1.23");
  EXPECT_EQ(text("ROUND(1250, 2)"), "1200");
  EXPECT_EQ(text("ROUND(-2.5)"), "-2");
}

TEST_F(MathTest, RoundDigitsOutsideTheirRangeFail) {
  // The failure names the rejected digit count.
  EXPECT_TRUE(eval("ROUND(1, 38)").failed());
  EXPECT_EQ(error(), "Definition is wrong: 38");
}

TEST_F(MathTest, TheUsualFunctions) {
  EXPECT_EQ(text("ZCUT(-3)"), "0");
  EXPECT_EQ(text("ZCUT(3.5)"), "3.5");
  EXPECT_EQ(text("LOGN(2, 8)"), "3");
  EXPECT_EQ(text("POWER(2, 10)"), "1024");
  // INT drops the fraction toward zero, so -2.7 becomes -2, the same as CEIL(-2.1).
  EXPECT_EQ(text("INT(-2.7)"), "-2");
  EXPECT_EQ(text("ABS(-4)"), "4");
  EXPECT_EQ(text("CEIL(2.1)"), "3");
  EXPECT_EQ(text("CEIL(-2.1)"), "-2");
  EXPECT_EQ(text("SQRT(\"16\")"), "4");
  // Extra arguments leave INT's result at the first one.
  EXPECT_EQ(text("INT(1, 2, 3, 4)"), "1");
}

TEST_F(MathTest, CeilIsAnIntegerAndZcutOfANegativeIsAByte) {
  // Result types matter as well as the text: ZCUT of a negative gives a byte (UI1), and CEIL gives
  // I4.
  EXPECT_EQ(eval("CEIL(1.5)").value.type(), VarType::I4);
  EXPECT_EQ(eval("ZCUT(-1)").value.type(), VarType::UI1);
}

TEST_F(MathTest, TextThatIsNoNumberIsReported) {
  EXPECT_TRUE(eval("INT(\"abc\")").failed());
  EXPECT_EQ(error(), "Is non-numeric: \"abc\"");
}

}  // namespace vesk::test
