// TRY, BREAK and CONTINUE in a body's code: errors taken by EXCEPT, FINALLY
// parts run by BREAK, by an error on its way out and at the end of a run,
// loops left through them, each the same under every shortcut and under the
// general configuration.
#include <string>
#include <vector>

#include "flat_body_support.h"

namespace vesk::test {
namespace {

class FlatTry : public FlatBody {
 protected:
  // Runs [block] as the body of P(2) with every shortcut and under the
  // general configuration: both print and report the same. Answers the
  // lines.
  std::vector<std::string> same_both_ways(const std::vector<std::string>& block) {
    SCOPED_TRACE(listing(block));
    std::vector<std::string> procedure{"PROCEDURE P(A)"};
    procedure.insert(procedure.end(), block.begin(), block.end());
    procedure.push_back("FEND");
    Outcome code = outcome_of({"P(2)", "PRINT \"after\""}, procedure);
    EXPECT_TRUE(runs_flat(u"P"));
    Outcome general = outcome_of({"P(2)", "PRINT \"after\""}, procedure, false);
    EXPECT_EQ(code.lines, general.lines);
    EXPECT_EQ(code.errors, general.errors);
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

// A body that the checks refuse (here they did not run) has no code: a call
// of it reports, at the statement the checks would have named, what they
// would have said, and runs nothing of it.
TEST_F(FlatTry, ABodyThatTheChecksRefuseReportsTheirErrorWhenCalled) {
  std::vector<std::string> procedure{"PROCEDURE P(A)", "FOR I = 1 TO 3", "TRY", "PRINT I", "FINALLY", "TRY",
                                     "IF I = 2 THEN X = A / \"Z\"", "EXCEPT", "BREAK", "ENDTRY", "ENDTRY", "NEXT",
                                     "PRINT \"end \" + I", "FEND"};
  Outcome out = outcome_of({"PRINT 0", "P(2)"}, procedure);
  EXPECT_FALSE(runs_flat(u"P"));
  const std::string refused = "\"Break\", \"Continue\", and \"Exit\" cannot be used in the part FINALLY";
  EXPECT_EQ(out.errors, std::vector<std::string>{refused + " | at line 7: FINALLY"});
  EXPECT_EQ(out.lines, std::vector<std::string>{"0"});

  out = outcome_of({"P(2)"}, {"PROCEDURE P(A)", "PRINT 1", "IFB A = 2", "WHILE A < 4", "A = A + 1", "ENDIF",
                              "WEND", "FEND"});
  EXPECT_FALSE(runs_flat(u"P"));
  EXPECT_EQ(out.errors, std::vector<std::string>{"WHILE steps over the loop or block | at line 5: WHILE A < 4"});
  EXPECT_EQ(out.lines, std::vector<std::string>{});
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
