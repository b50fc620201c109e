// A CALL target that is a string expression, evaluated by the interpreter
// before the run text is loaded: its value, or its error once, as the
// assembly's error, and never a function of a script that ran before.
#include "run_support.h"

namespace vesk::test {

TEST_F(RunTest, ACallTargetIsEvaluatedWithoutShowingItsError) {
  std::u16string error;
  EXPECT_EQ(interpreter.call_target(u"\"LIB\\\" + \"TOOLS\" + 1", error), std::optional<std::u16string>(u"LIB\\TOOLS1"));
  EXPECT_EQ(interpreter.call_target(u"\"X\" + NOSUCH(1)", error), std::nullopt);
  EXPECT_EQ(error, u"SyntaxError-25");
  EXPECT_TRUE(host.errors.empty());
  EXPECT_FALSE(interpreter.stopped());
}

// A launcher reuses its interpreter: the functions of the script it ran
// last are gone when the next script's CALL targets are evaluated.
TEST_F(RunTest, ACallTargetSeesNoFunctionOfTheScriptBefore) {
  ASSERT_TRUE(run({"PRINT NAME()"}, {"FUNCTION NAME()", "RESULT = \"OLD\"", "FEND"}));
  EXPECT_EQ(host.lines, std::vector<std::string>{"OLD"});
  std::u16string error;
  EXPECT_EQ(interpreter.call_target(u"\"LIB\" + NAME()", error), std::nullopt);
  EXPECT_TRUE(host.errors.empty());
}

}  // namespace vesk::test
