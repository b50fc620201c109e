// How failure travels: completions, a call's ending as its caller sees it,
// the run state's one test, and what a failed or jumping call leaves done.
#include "engine/runtime/run_state.h"
#include "engine/values/completion.h"
#include "run_support.h"

namespace vesk::test {

TEST(Completion, AFailureKeepsItsValueAndItsFirstKind) {
  Completion normal = Value::r8(3);
  EXPECT_TRUE(normal.ok());
  Completion error = Completion::error(Value::r8(7));
  EXPECT_TRUE(error.failed());
  EXPECT_EQ(error.ending, Ending::Error);
  // An expression goes on with a failed call's value to its end.
  EXPECT_EQ(error.value.as_r8(), 7);
  Completion jump = Completion::jump();
  jump.fail(Ending::Error);
  EXPECT_EQ(jump.ending, Ending::Jump);
  normal.fail(Ending::Jump);
  EXPECT_EQ(normal.ending, Ending::Jump);
  EXPECT_EQ(normal.value.as_r8(), 3);
}

TEST(Completion, ACallIsSeenWithTheFrameItLeft) {
  CallFrame frame;
  EXPECT_TRUE(CallPath::seen_by_caller(frame, Value::r8(1)).ok());
  frame.exit = true;
  Completion exited = CallPath::seen_by_caller(frame, Value::r8(1));
  EXPECT_EQ(exited.ending, Ending::Jump);
  EXPECT_EQ(exited.value.as_r8(), 1);
  frame.error = true;
  EXPECT_EQ(CallPath::seen_by_caller(frame, Value::r8(1)).ending, Ending::Error);
  // The call's own failure stands.
  frame.error = false;
  EXPECT_EQ(CallPath::seen_by_caller(frame, Completion::error()).ending, Ending::Error);
}

TEST(RunState, OnlyAnExitOrAStopEndsAFrame) {
  Attention attention;
  RunState state(attention);
  CallFrame frame;
  EXPECT_TRUE(state.should_continue(frame));
  EXPECT_TRUE(attention.quiet());
  // A stop asked for lets the running statement finish; the checks before
  // the next one are told to look.
  state.request_stop();
  EXPECT_TRUE(state.should_continue(frame));
  EXPECT_TRUE(state.stop_requested());
  EXPECT_TRUE(attention.has(Attention::Stop));
  state.raise_stop_level();
  EXPECT_EQ(state.stop_level(), 2);
  // A FINALLY block run during the stop lowers the level and raises it back.
  state.set_stop_level(0);
  EXPECT_TRUE(attention.quiet());
  state.set_stop_level(2);
  EXPECT_TRUE(attention.has(Attention::Stop));
  frame.exit = true;
  EXPECT_FALSE(state.should_continue(frame));
  frame.exit = false;
  state.stop();
  EXPECT_FALSE(state.should_continue(frame));
  // A repetition clears the stop level and exit-all, not an error's stop.
  state.end_all();
  state.repeat();
  EXPECT_FALSE(state.stop_pending());
  EXPECT_FALSE(state.exit_all());
  EXPECT_TRUE(state.stopped());
  EXPECT_TRUE(attention.has(Attention::Stop));
  state.start();
  EXPECT_FALSE(state.stopped());
  EXPECT_TRUE(attention.quiet());
}

// A call whose error the caller's TRY takes jumps away from the statement:
// the assignment is not made, the handler runs.
TEST_F(RunTest, AJumpingCallStoresNothing) {
  ASSERT_TRUE(run({"A = 1", "TRY", "A = F()", "EXCEPT", "PRINT \"TAKEN \" + A", "ENDTRY"},
                  {"FUNCTION F()", "RESULT = 2", "RESULT = NOSUCH()", "FEND"}));
  EXPECT_EQ(host.lines, std::vector<std::string>{"TAKEN 1"});
  EXPECT_TRUE(host.errors.empty());
}

// A failed argument fails the call before it is made, and the error shows
// once, at the statement.
TEST_F(RunTest, AFailedArgumentCallsNothing) {
  ASSERT_TRUE(run({"PRINT G(NOSUCH())", "PRINT \"AFTER\""}, {"FUNCTION G(X)", "PRINT \"IN G\"", "FEND"}));
  EXPECT_TRUE(host.lines.empty());
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_NE(host.errors[0].find("NOSUCH"), std::string::npos);
}

// EXITEXIT inside a call ends the run with its code; the statements after
// the call do not run.
TEST_F(RunTest, EndingTheRunInACallStopsTheCaller) {
  ASSERT_TRUE(run({"X = F()", "PRINT \"AFTER\""}, {"FUNCTION F()", "EXITEXIT 3", "RESULT = 1", "FEND"}));
  EXPECT_TRUE(host.lines.empty());
  EXPECT_EQ(interpreter.exit_code(), 3);
  EXPECT_TRUE(interpreter.exit_all());
}

}  // namespace vesk::test
