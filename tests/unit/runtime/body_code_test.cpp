// Expressions as instructions against the tree-walking evaluation: what
// the compiled expressions take in place of the walk of the tree (operand order, failures inside a
// name's indices, elements, module members, escapes, the byte-string mark)
// gives the same lines and errors.
#include <gtest/gtest.h>

#include "flat_body_support.h"

namespace vesk::test {
namespace {

class BodyCode : public FlatBody {
 protected:
  // Runs [procedure] (a PROCEDURE P(A) and the functions after it) called
  // with A = [a] under the default, the instructions and the general
  // configuration, and expects the same outcome.
  void expect_same(const std::vector<std::string>& procedure, const std::string& a = "2") {
    SCOPED_TRACE(listing(procedure));
    std::vector<std::string> body{"P(" + a + ")", "PRINT \"after\""};
    Outcome code = outcome_of(body, procedure);
    ASSERT_TRUE(runs_flat(u"P"));
    // Without number plans every expression runs by its own instructions.
    Outcome instructions = outcome_under("instructions", body, procedure);
    // Built-in calls evaluate their own arguments.
    Outcome own = outcome_under("ownargs", body, procedure);
    Outcome general = outcome_of(body, procedure, false);
    EXPECT_FALSE(code.lines.empty() && code.errors.empty());  // the script ran
    EXPECT_EQ(code.lines, general.lines);
    EXPECT_EQ(code.errors, general.errors);
    EXPECT_EQ(instructions.lines, general.lines);
    EXPECT_EQ(instructions.errors, general.errors);
    EXPECT_EQ(own.lines, general.lines);
    EXPECT_EQ(own.errors, general.errors);
  }
};

TEST_F(BodyCode, OperandsAreTakenInTheOrderTheyAreWritten) {
  // A call that changes a global between two reads of it.
  expect_same({"PROCEDURE P(A)", "X = G + BUMP() + G", "PRINT X", "Y = G * 10 + G", "PRINT Y", "FEND", "PUBLIC G = 1",
               "FUNCTION BUMP()", "G = G + 5", "RESULT = 100", "FEND"});
  // The value of an element assignment before its index.
  expect_same({"PROCEDURE P(A)", "DIM D[3]", "D[K] = SETK()", "PRINT JOIN(D, \",\")", "FEND", "PUBLIC K = 0",
               "FUNCTION SETK()", "K = 2", "RESULT = 5", "FEND"});
}

TEST_F(BodyCode, AFailedOperandLetsTheLaterOnesRunAndReportsOnce) {
  // The left operand fails (no number for "*"), the call on the right
  // still runs, then the expression error.
  expect_same({"PROCEDURE P(A)", "X = (\"a\" * A) + SAY(3)", "PRINT \"not here\"", "FEND", "FUNCTION SAY(N)",
               "PRINT \"say \" + N", "RESULT = N", "FEND"});
  // A failed index of an element read: the read does not happen.
  expect_same({"PROCEDURE P(A)", "DIM D[3]", "X = D[\"a\" * A] + SAY(3)", "PRINT \"not here\"", "FEND",
               "FUNCTION SAY(N)", "PRINT \"say \" + N", "RESULT = N", "FEND"});
  // A failed index of an assignment's target stores nothing.
  expect_same({"PROCEDURE P(A)", "DIM D[3]", "D[\"a\" * A] = 5", "PRINT JOIN(D, \",\")", "FEND"});
  // An element read after an earlier failure in the same expression.
  expect_same({"PROCEDURE P(A)", "DIM D[3]", "X = (\"a\" * A) + D[SAY(9)]", "PRINT \"not here\"", "FEND",
               "FUNCTION SAY(N)", "PRINT \"say \" + N", "RESULT = N", "FEND"});
}

TEST_F(BodyCode, ElementsOfTwoDimensionsAndTheirErrors) {
  expect_same({"PROCEDURE P(A)", "DIM M[A, A]", "FOR I = 0 TO A", "FOR J = 0 TO A", "M[I, J] = I * 10 + J", "NEXT",
               "NEXT", "S = 0", "FOR I = 0 TO A", "S = S + M[I, A - I] * M[A - I, I]", "NEXT", "PRINT S",
               "PRINT M[1.9, 2]", "PRINT M[A + 1, 0]", "FEND"});
  expect_same({"PROCEDURE P(A)", "DIM M[A, A]", "M[0, A + 1] = 1", "PRINT \"not here\"", "FEND"});
  expect_same({"PROCEDURE P(A)", "DIM M[A, A]", "PRINT M[0]", "FEND"});
  // An element of a local that is no array, and of a hash table.
  expect_same({"PROCEDURE P(A)", "HASHTBL H", "H[\"k\" + A] = A * 3", "H[\"<#CR>\"] = 7", "PRINT H[\"k2\"] + H[CHR(13)]",
               "X = 5", "PRINT X[1]", "FEND"});
}

TEST_F(BodyCode, NamesTheCodeDoesNotResolveItselfGoTheGeneralWay) {
  // A module's member and its function read inside a body.
  expect_same({"PROCEDURE P(A)", "PRINT M.V + A", "M.V = M.V + 1", "PRINT M.TWICE(A) + M.V", "FEND", "MODULE M",
               "PUBLIC V = 40", "FUNCTION TWICE(N)", "RESULT = N * 2", "FEND", "ENDMODULE"});
}

TEST_F(BodyCode, ConditionsOfEveryKind) {
  expect_same({"PROCEDURE P(A)", "S = \"x\"", "IFB S THEN", "PRINT \"text\"", "ENDIF", "IFB A / 3 THEN",
               "PRINT \"number\"", "ENDIF", "IFB EMPTY THEN", "PRINT \"no\"", "ELSEIF A = 2 AND S = \"x\" THEN",
               "PRINT \"and\"", "ENDIF", "N = 0", "REPEAT", "N = N + 0.1", "UNTIL N >= 0.3", "PRINT N",
               "WHILE LENGTH(S) < 4", "S = S + A", "WEND", "PRINT S", "T = \"a\"", "IFB T * 2 THEN",
               "PRINT \"never\"", "ENDIF", "FEND"});
}

TEST_F(BodyCode, NumbersAreRoundedAndTextsExpandedAsTheGeneralWayDoes) {
  expect_same({"PROCEDURE P(A)", "X = 0.1 + 0.2", "PRINT X", "Y = X * 3", "PRINT Y = 0.9", "T = \"<#\" + \"TAB>\"",
               "PRINT LENGTH(T)", "U = \"a\"", "U = U + \"<#CR>\"", "PRINT LENGTH(U)", "PRINT -A MOD 3",
               "PRINT 7 MOD (A - 2)", "FEND"});
}

TEST_F(BodyCode, ByteStringsInsideAndAroundACall) {
  expect_same({"PROCEDURE P(A)", "PRINT COPYB(\"abc\", 2) + INNER()", "PRINT INNER() + COPYB(\"abc\", 1, 1)", "FEND",
               "FUNCTION INNER()", "X = \"10\" < \"9\"", "RESULT = X", "FEND"});
}

// A built-in's arguments evaluated by the code, each as the built-in
// would evaluate it: its own byte-string mark, escapes and failure, the
// checks of a number position before the next one, at most three for the
// number functions, and a user function of the same name first.
TEST_F(BodyCode, BuiltinArgumentsAsTheBuiltinWouldEvaluateThem) {
  const std::vector<std::string> say{"FUNCTION SAY(N)", "PRINT \"say \" + N", "RESULT = N", "FEND"};
  auto with_say = [&](std::vector<std::string> procedure) {
    procedure.insert(procedure.end(), say.begin(), say.end());
    return procedure;
  };
  // Two native strings join only after COPYB in the same evaluation: in an
  // argument its mark stays there; the call's own mark reaches the sum.
  expect_same({"PROCEDURE P(A)", "N = ENCODE(\"1\", CODE_ANSI) + ENCODE(\"2\", CODE_ANSI)",
               "X = TRIM(COPYB(\"12\", 1)) + (ENCODE(\"1\", CODE_ANSI) + ENCODE(\"2\", CODE_ANSI))", "PRINT X",
               "Y = COPYB(TRIM(\"12\"), A - 1) + (ENCODE(\"1\", CODE_ANSI) + ENCODE(\"2\", CODE_ANSI))", "PRINT Y",
               "FEND"});
  expect_same(with_say({"PROCEDURE P(A)", "S = \"<\"", "X = ASC(COPY(S + \"#CR>\", 1, 1)) + SAY(A)", "PRINT X",
                        "Y = INT(2.5, SAY(1), SAY(A), SAY(3))", "PRINT Y", "Z = ROUND(SAY(2.567), -A)", "PRINT Z",
                        "FEND"}));
  expect_same(with_say({"PROCEDURE P(A)", "DIM D[A]", "X = COPY(D[9], SAY(1)) + SAY(2)", "PRINT \"not here\"",
                        "FEND"}));
  expect_same(with_say({"PROCEDURE P(A)", "X = COPY(\"abc\", \"x\", SAY(1))", "PRINT \"not here\"", "FEND"}));
  expect_same(with_say({"PROCEDURE P(A)", "X = ABS(\"x\", SAY(1))", "PRINT \"not here\"", "FEND"}));
  expect_same(with_say({"PROCEDURE P(A)", "X = CHR(SAY(65), SAY(66))", "PRINT \"not here\"", "FEND"}));
  expect_same(with_say({"PROCEDURE P(A)", "X = \"[\" + TRIM(SAY(A)) + \"]\" + LENGTH(COPY(\"abc\", A))", "PRINT X",
                        "FEND", "FUNCTION TRIM(T)", "RESULT = \"<\" + T + \">\"", "FEND"}));
}

TEST_F(BodyCode, ElementsWithIndicesInPlaceFallBackWhereTheyCannotTakeThem) {
  // Local and constant indices, one and two of them, read and stored.
  expect_same({"PROCEDURE P(A)", "DIM D[4], M[A, A]", "FOR I = 0 TO 4", "D[I] = I * I", "NEXT", "M[1, A] = 7",
               "M[A, 0] = D[A]", "PRINT D[A] + D[0] + M[1, A] + M[A, 0]", "FEND"});
  // Indices that are no local double: a text, a global, a fraction, Empty;
  // out of range, on a scalar and on a global array.
  expect_same({"PROCEDURE P(A)", "DIM D[4]", "S = \"2\"", "D[S] = 5", "PRINT D[S] + D[G] + D[1.5]", "D[E] = 8",
               "PRINT D[0]", "GA[A] = 3", "PRINT GA[A] + GA[G]", "F = -0.5", "D[F] = 4", "H = 4.9", "PRINT D[H] + D[F]",
               "PRINT D[9]", "FEND", "PUBLIC G = 1",
               "PUBLIC GA[3]"});
  expect_same({"PROCEDURE P(A)", "DIM D[4]", "K = 7", "D[K] = 1", "PRINT \"not here\"", "FEND"});
  expect_same({"PROCEDURE P(A)", "X = 5", "X[0] = 2", "PRINT X", "FEND"});
  // A text stored into an element, and an element copied into another.
  expect_same({"PROCEDURE P(A)", "DIM D[2]", "D[0] = \"<#TAB>\" + A", "D[1] = D[0]", "PRINT LENGTH(D[1])", "FEND"});
}

TEST_F(BodyCode, ANumberIsStoredWhereTheGeneralAssignmentWouldStoreIt) {
  // Over a text, into a global, rounded, and not at all when it failed.
  expect_same({"PROCEDURE P(A)", "S = \"x\"", "S = A * 2", "G = A + 1", "X = 0.1 * 3", "PRINT S + G + X",
               "X = \"a\" * A", "PRINT X", "FEND", "PUBLIC G = 0"});
  // Onto a constant and onto an array: the general assignment's errors.
  expect_same({"PROCEDURE P(A)", "DIM D[2]", "D = A + 1", "PRINT \"D \" + LENGTH(D)", "FEND"});
  expect_same({"PROCEDURE P(A)", "C = A - 1", "PRINT C", "FEND", "CONST C = 5"});
  // A call in the value that changes the target before it is stored.
  expect_same({"PROCEDURE P(A)", "G = SETG() + A", "PRINT G", "FEND", "PUBLIC G = 0", "FUNCTION SETG()", "G = 50",
               "RESULT = 1", "FEND"});
}

TEST_F(BodyCode, ComparisonsThatDecideAConditionAtOnce) {
  // Numbers, texts, a failed operand, NaN-free edge values and each
  // operator, in every kind of condition.
  expect_same({"PROCEDURE P(A)", "N = 0", "WHILE N < A * 3", "N = N + 1", "IFB N MOD 2 = 0 THEN", "PRINT \"even \" + N",
               "ELSEIF N >= 5 THEN", "PRINT \"big\"", "ELSEIF N <> 3 THEN", "PRINT \"not three\"", "ENDIF", "WEND",
               "REPEAT", "N = N - 1", "UNTIL N <= 2", "IFB \"b\" > \"a\" THEN", "PRINT \"text\"", "ENDIF",
               "IFB \"a\" * A > 1 THEN", "PRINT \"never\"", "ELSE", "PRINT \"else\"", "ENDIF", "FEND"});
  // A comparison whose value is kept, not tested.
  expect_same({"PROCEDURE P(A)", "X = A > 1", "Y = (A < 1) + 5", "PRINT X", "PRINT Y", "FEND"});
}

}  // namespace
}  // namespace vesk::test
