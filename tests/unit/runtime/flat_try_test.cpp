// TRY, BREAK and CONTINUE in a body's code: errors taken by EXCEPT, FINALLY
// parts run by BREAK, by an error on its way out and at the end of a run,
// loops left through them, each the same as the nested runner gives it.
#include <string>
#include <vector>

#include "flat_body_support.h"

namespace vesk::test {
namespace {

class FlatTry : public FlatBody {
 protected:
  // Runs [block] as the body of P(2) as code and nested: both print and
  // report the same, and the code ran. Answers the lines.
  std::vector<std::string> same_both_ways(const std::vector<std::string>& block) {
    SCOPED_TRACE(listing(block));
    std::vector<std::string> procedure{"PROCEDURE P(A)"};
    procedure.insert(procedure.end(), block.begin(), block.end());
    procedure.push_back("FEND");
    Outcome code = outcome_of({"P(2)", "PRINT \"after\""}, procedure);
    EXPECT_TRUE(runs_flat(u"P"));
    Outcome nested = outcome_of({"P(2)", "PRINT \"after\""}, procedure, false);
    EXPECT_EQ(code.lines, nested.lines);
    EXPECT_EQ(code.errors, nested.errors);
    return code.lines;
  }
};

TEST_F(FlatTry, BreakAndContinueLeaveLoopsAndTheTryRecordsInsideThem) {
  std::vector<std::string> lines = same_both_ways(
      {"FOR I = 1 TO 4", "TRY", "FOR J = 1 TO 3", "IF J = 2 THEN CONTINUE", "IFB I = 3 THEN", "BREAK 2", "ENDIF",
       "IF I = 2 AND J = 3 THEN X = A / \"Z\"", "PRINT I * 10 + J", "NEXT", "EXCEPT", "PRINT \"caught \" + I",
       "ENDTRY", "NEXT", "PRINT \"end \" + I",
       // The EXCEPT left by BREAK 2 takes no later error.
       "X = A / \"Z\""});
  EXPECT_EQ(lines, (std::vector<std::string>{"11", "13", "21", "caught 2", "end 3"}));
}

TEST_F(FlatTry, AnErrorInAHandlerGoesToTheTryAround) {
  std::vector<std::string> lines =
      same_both_ways({"TRY", "TRY", "X = A / \"Z\"", "EXCEPT", "PRINT \"inner\"", "Y = A / \"Y\"",
                      "PRINT \"not here\"", "ENDTRY", "PRINT \"nor here\"", "EXCEPT", "PRINT \"outer\"",
                      "PRINT TRY_ERRLINE", "ENDTRY", "PRINT \"on\""});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "inner");
  EXPECT_EQ(lines[1], "outer");
  EXPECT_NE(lines[2].find("Y = A / \"Y\""), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "on");
}

TEST_F(FlatTry, FinallyPartsWithLoopsRunForBreakAndForAnErrorOnItsWayOut) {
  std::vector<std::string> lines = same_both_ways(
      {"FOR I = 1 TO 3", "TRY", "TRY", "IF I = 2 THEN X = A / \"Z\"", "IF I = 3 THEN BREAK", "PRINT \"body \" + I",
       "FINALLY", "FOR K = 1 TO 2", "PRINT \"finally \" + I + K", "NEXT", "ENDTRY", "EXCEPT",
       "PRINT \"caught \" + I", "ENDTRY", "NEXT"});
  EXPECT_EQ(lines, (std::vector<std::string>{"body 1", "finally 11", "finally 12", "finally 21", "finally 22",
                                             "caught 2", "finally 31", "finally 32", "after"}));
}

TEST_F(FlatTry, AnErrorNoTryTakesRunsTheFinallyPartsAndIsShownOnce) {
  same_both_ways({"TRY", "WHILE TRUE", "X = A / \"Z\"", "WEND", "FINALLY", "PRINT \"finally\"", "ENDTRY",
                  "PRINT \"not here\""});
  EXPECT_EQ(host.lines, std::vector<std::string>{"finally"});
  EXPECT_EQ(host.errors.size(), 1u);
}

// The error comes from inside a loop of the TRY part: BREAK and CONTINUE
// are for the loop around the TRY all the same.
TEST_F(FlatTry, BreakAndContinueInAnExceptPartAreForTheLoopsAroundTheTry) {
  std::vector<std::string> lines = same_both_ways(
      {"FOR I = 1 TO 4", "TRY", "FOR J = 1 TO 3", "IF J = 2 THEN X = A / \"Z\"", "PRINT I * 10 + J", "NEXT",
       "EXCEPT", "IF I = 1 THEN CONTINUE", "IF I = 3 THEN BREAK", "PRINT \"caught \" + I", "ENDTRY", "NEXT",
       "PRINT \"end \" + I"});
  EXPECT_EQ(lines, (std::vector<std::string>{"11", "21", "caught 2", "31", "end 3", "after"}));
}

// A BREAK in the EXCEPT part of a TRY inside a FINALLY part leaves the
// FINALLY part too: such a body runs nested.
TEST_F(FlatTry, ABreakThatLeavesAFinallyPartRunsNested) {
  std::vector<std::string> procedure{"PROCEDURE P(A)", "FOR I = 1 TO 3", "TRY", "PRINT I", "FINALLY", "TRY",
                                     "IF I = 2 THEN X = A / \"Z\"", "EXCEPT", "BREAK", "ENDTRY", "ENDTRY", "NEXT",
                                     "PRINT \"end \" + I", "FEND"};
  Outcome out = outcome_of({"P(2)"}, procedure);
  EXPECT_FALSE(runs_flat(u"P"));
  EXPECT_EQ(out.errors, std::vector<std::string>{});
  EXPECT_EQ(out.lines, (std::vector<std::string>{"1", "2", "end 2"}));
}

TEST_F(FlatTry, AThreadsProcedureRunsItsCode) {
  Outcome out = outcome_of({"PUBLIC DONE = 0", "THREAD P(3)", "WHILE DONE = 0", "SLEEP(0.01)", "WEND",
                            "PRINT \"joined\""},
                           {"PROCEDURE P(A)", "FOR I = 1 TO A", "TRY", "IF I = 2 THEN X = A / \"Z\"",
                            "PRINT \"pass \" + I", "EXCEPT", "PRINT \"caught \" + I", "ENDTRY", "NEXT", "DONE = 1",
                            "FEND"});
  EXPECT_TRUE(runs_flat(u"P"));
  EXPECT_EQ(out.errors, std::vector<std::string>{});
  EXPECT_EQ(out.lines, (std::vector<std::string>{"pass 1", "caught 2", "pass 3", "joined"}));
}

}  // namespace
}  // namespace vesk::test
