// The pairing pass: compiled block texts, their offsets, kind codes and the
// markers of blocks that do not pair.
#include <gtest/gtest.h>

#include "engine/loader/pairing.h"
#include "support/messages.h"

namespace vesk {
namespace {

class Pairing : public ::testing::Test {
 protected:
  void SetUp() override { set_message_language_japanese(false); }

  // Pairs [statements] followed by a closing "FEND".
  void pair(std::vector<std::u16string> statements) {
    statements.push_back(u"FEND");
    m_program = Program();
    m_program.code = std::move(statements);
    m_program.lines.assign(m_program.code.size(), u"1,x");
    classify_and_pair(m_program);
  }
  const std::u16string& code(size_t i) const { return m_program.code.at(i); }
  int32_t kind(size_t i) const { return m_program.kinds.at(i); }
  static std::u16string decimal_text(int n) {
    std::string ascii = std::to_string(n);
    return std::u16string(ascii.begin(), ascii.end());
  }
  // The pairing pass puts this marker plus the message into the code of a statement that fails.
  static std::u16string marker(std::u16string_view text) { return std::u16string(k_error_marker) + std::u16string(text); }

  Program m_program;
};

TEST_F(Pairing, IfChainsCompileWithTheirOffsets) {
  pair({u"IFB A THEN", u"X = 1", u"ELSEIF B THEN", u"IFB C", u"ELSE", u"ENDIF", u"ELSE", u"Y = 1", u"ENDIF"});
  // The fields are the condition, then the offsets from this statement to the next ELSEIF, the
  // ELSE and the ENDIF. IFB at 0 with ELSEIF at 2, ELSE at 6 and ENDIF at 8 gives 2, 6, 8. The
  // ELSEIF at 2 has no later ELSEIF, so it gives -1, 4, 6.
  EXPECT_EQ(code(0), u"A`2`6`8");
  EXPECT_EQ(code(2), u"B`-1`4`6");
  EXPECT_EQ(code(3), u"C`-1`1`2");
  // An ELSEIF takes the IFB kind, while ELSE, ENDIF and FEND are left with empty code.
  EXPECT_EQ(kind(2), int32_t(StatementKind::Ifb));
  EXPECT_EQ(code(4), u"");
  EXPECT_EQ(kind(4), int32_t(StatementKind::Else));
  EXPECT_EQ(code(8), u"");
  EXPECT_EQ(kind(8), int32_t(StatementKind::EndIf));
  EXPECT_EQ(code(9), u"");
  EXPECT_EQ(kind(9), int32_t(StatementKind::Fend));
}

TEST_F(Pairing, IfErrors) {
  pair({u"IFB A", u"ELSE", u"ELSE", u"ENDIF"});
  EXPECT_EQ(code(0), marker(u"ELSE Multiplex definition"));
  // A failed block gets kind 0 as well as the marker.
  EXPECT_EQ(kind(0), 0);
  pair({u"IFB A", u"ELSE X = 1", u"ENDIF"});
  EXPECT_EQ(code(0), marker(u"ELSE: SyntaxError"));
  pair({u"IFB A", u"ELSE", u"ELSEIF B", u"ENDIF"});
  EXPECT_EQ(code(0), marker(u"IFB-ENDIF:SyntaxError"));
  pair({u"IFB A", u"X = 1"});
  EXPECT_EQ(code(0), marker(u"It doesn't have ENDIF toward IFB"));
  // Without the appended FEND, an unclosed IFB at the end of the code gives the syntax error
  // instead of the missing-ENDIF message.
  m_program.code = {u"IFB A"};
  classify_and_pair(m_program);
  EXPECT_EQ(code(0), marker(u"IFB-ENDIF:SyntaxError"));
  pair({u"ENDIF", u"ELSE"});
  EXPECT_EQ(code(0), marker(u"No corresponding IFB"));
  EXPECT_EQ(code(1), marker(u"No corresponding IFB"));
}

TEST_F(Pairing, SelectFields) {
  pair({u"SELECT X + 1", u"CASE 1, 2", u"A = 1", u"CASE \"a\"", u"SELECT Y", u"CASE 9", u"SELEND", u"DEFAULT",
        u"B = 1", u"SELEND"});
  // After the expression, each branch is "offset,text" joined by backquotes: CASE at +1 and +3
  // with their values, DEFAULT at +7 and SELEND at +9. The inner SELECT at 4 has no DEFAULT, which
  // is written as -1.
  EXPECT_EQ(code(0), u"X + 1`1,1, 2`3,\"a\"`7,DEFAULT`9,SELEND");
  EXPECT_EQ(code(4), u"Y`1,9`-1,DEFAULT`2,SELEND");
  EXPECT_EQ(code(1), u"1, 2");
  EXPECT_EQ(kind(1), int32_t(StatementKind::Case));
  EXPECT_EQ(kind(7), int32_t(StatementKind::Default));
  pair({u"SELECT X", u"DEFAULT", u"DEFAULT", u"SELEND"});
  EXPECT_EQ(code(0), marker(u"DEFAULT Multiplex definition"));
  pair({u"SELECT X", u"DEFAULT 1", u"SELEND"});
  EXPECT_EQ(code(0), marker(u"DEFAULT Multiplex definition"));
  pair({u"SELECT X", u"CASE 1"});
  EXPECT_EQ(code(0), marker(u"It doesn't have SELEND toward SELECT"));
  pair({u"CASE 1", u"SELEND"});
  EXPECT_EQ(code(0), marker(u"No corresponding SELECT"));
  EXPECT_EQ(code(1), marker(u"No corresponding SELECT"));
}

TEST_F(Pairing, ForSplitsItsHead) {
  pair({u"FOR I = 1 TO 10 STEP 2", u"FOR J = AUTO TO STEPS", u"NEXT", u"NEXT", u"FOR K = F(\"TO \") TO N", u"NEXT"});
  // The fields are variable, start, end, step and the offset to NEXT. FOR at 0 with NEXT at 3
  // gives 3, and a missing STEP gives 1.
  EXPECT_EQ(code(0), u"I`1`10`2`3");
  // AUTO and STEPS hold TO and STEP only inside longer words, so they do not split the head; "TO "
  // inside a literal does not split it either.
  EXPECT_EQ(code(1), u"J`AUTO`STEPS`1`1");
  EXPECT_EQ(code(4), u"K`F(\"TO \")`N`1`1");
  EXPECT_EQ(kind(3), int32_t(StatementKind::Next));
  EXPECT_EQ(code(3), u"");
}

TEST_F(Pairing, ForErrors) {
  // The FOR carries the message about the NEXT's name, and the NEXT itself finds no FOR.
  pair({u"FOR I = 1 TO 3", u"NEXT I"});
  EXPECT_EQ(code(0), marker(u"Must describe nothing to NEXT"));
  EXPECT_EQ(code(1), marker(u"No corresponding FOR"));
  pair({u"FOR I 1 TO 3", u"NEXT"});
  EXPECT_EQ(code(0), marker(u"It doesn't have \"=\""));
  pair({u"FOR = 1 TO 3", u"NEXT"});
  EXPECT_EQ(code(0), marker(u"SyntaxError-50"));
  pair({u"FOR I = 1, 3", u"NEXT"});
  EXPECT_EQ(code(0), marker(u"It doesn't have \"TO\""));
  pair({u"FOR I = 1 TO 3"});
  EXPECT_EQ(code(0), marker(u"It doesn't have NEXT toward FOR"));
}

TEST_F(Pairing, WhileAndRepeat) {
  pair({u"WHILE A < 3", u"REPEAT", u"A = A + 1", u"UNTIL A > 1", u"WEND", u"WEND", u"UNTIL B", u"REPEAT 1",
        u"UNTIL C"});
  // WHILE at 0 keeps its condition and the offset 4 to its WEND. REPEAT at 1 takes its UNTIL's
  // condition and the offset 2, and the UNTIL keeps the condition too.
  EXPECT_EQ(code(0), u"A < 3`4");
  EXPECT_EQ(code(1), u"A > 1`2");
  EXPECT_EQ(code(3), u"A > 1");
  EXPECT_EQ(kind(3), int32_t(StatementKind::Until));
  EXPECT_EQ(code(5), marker(u"No corresponding WHILE"));
  EXPECT_EQ(code(6), marker(u"No corresponding REPEAT"));
  EXPECT_EQ(code(7), marker(u"Something is here after REPEAT"));
  pair({u"WHILE A"});
  EXPECT_EQ(code(0), marker(u"It doesn't have WEND toward WHILE"));
}

TEST_F(Pairing, TryCompilesHandlerKindAndOffsets) {
  pair({u"TRY", u"A = 1", u"TRY", u"FINALLY", u"ENDTRY", u"EXCEPT", u"B = 1", u"ENDTRY", u"TRY", u"FINALLY", u"ENDTRY"});
  // The fields are handler kind, offset to the handler and offset from the handler to ENDTRY. TRY
  // at 0 with EXCEPT at 5 and ENDTRY at 7 gives 1 5 2. TRY at 2 with FINALLY at 3 and ENDTRY at 4
  // gives 0 1 1, so 1 marks EXCEPT and 0 marks FINALLY.
  EXPECT_EQ(code(0), u"1 5 2");
  EXPECT_EQ(code(2), u"0 1 1");
  EXPECT_EQ(code(8), u"0 1 1");
  EXPECT_EQ(kind(5), int32_t(StatementKind::Except));
  EXPECT_EQ(code(5), u"");
  EXPECT_EQ(kind(7), int32_t(StatementKind::EndTry));
}

TEST_F(Pairing, TryBlockBalance) {
  // A FOR opened in the TRY part closes after the EXCEPT, crossing into the handler.
  pair({u"TRY", u"FOR I = 1 TO 2", u"EXCEPT", u"NEXT", u"ENDTRY"});
  EXPECT_EQ(code(0), marker(u"TRY steps over the loop or block"));
  // An IFB opened in the EXCEPT part closes after ENDTRY, and the marker lands on the TRY.
  pair({u"TRY", u"EXCEPT", u"IFB A", u"ENDTRY", u"ENDIF"});
  EXPECT_EQ(code(0), marker(u"FINALLY or EXCEPT steps over the loop or block"));
  pair({u"TRY", u"SELECT A", u"FINALLY", u"SELEND", u"ENDTRY"});
  EXPECT_EQ(code(0), marker(u"TRY steps over the loop or block"));
  pair({u"TRY 1", u"EXCEPT", u"ENDTRY"});
  EXPECT_EQ(code(0), marker(u"Something is here after TRY"));
  pair({u"TRY", u"A = 1"});
  EXPECT_EQ(code(0), marker(u"It doesn't have FINALLY or EXCEPT toward TRY"));
  pair({u"TRY", u"EXCEPT", u"FINALLY", u"ENDTRY"});  // one handler part only
  EXPECT_EQ(code(0), marker(u"It doesn't have ENDTRY toward FINALLY or EXCEPT"));
  pair({u"ENDTRY", u"EXCEPT"});
  EXPECT_EQ(code(0), marker(u"No corresponding TRY"));
  EXPECT_EQ(code(1), marker(u"No corresponding TRY"));
}

TEST_F(Pairing, FinallyCannotBeLeft) {
  const std::u16string refused = marker(u"\"Break\", \"Continue\", and \"Exit\" cannot be used in the part FINALLY");
  // The BREAK would leave the WHILE around the TRY, so the FINALLY at 2 is marked while the TRY at
  // 1 still compiles.
  pair({u"WHILE A", u"TRY", u"FINALLY", u"BREAK", u"ENDTRY", u"WEND"});
  EXPECT_EQ(code(2), refused);
  EXPECT_EQ(code(1), u"0 1 2");
  pair({u"TRY", u"FINALLY", u"FOR I = 1 TO 2", u"BREAK", u"CONTINUE", u"TRY", u"EXCEPT", u"BREAK", u"ENDTRY",
        u"NEXT", u"ENDTRY"});
  EXPECT_EQ(code(1), u"");
  EXPECT_EQ(kind(1), int32_t(StatementKind::Finally));
  // Nor from a TRY block inside the part, from either of its parts.
  pair({u"WHILE A", u"TRY", u"FINALLY", u"TRY", u"EXCEPT", u"BREAK", u"ENDTRY", u"ENDTRY", u"WEND"});
  EXPECT_EQ(code(2), refused);
  // A CONTINUE in the inner TRY part still leaves the outer FINALLY, so that FINALLY is marked.
  // The inner FINALLY at 5 stays empty because the CONTINUE is not in its part.
  pair({u"WHILE A", u"TRY", u"FINALLY", u"TRY", u"CONTINUE", u"FINALLY", u"ENDTRY", u"ENDTRY", u"WEND"});
  EXPECT_EQ(code(2), refused);
  EXPECT_EQ(code(5), u"");
  pair({u"TRY", u"FINALLY", u"IFB A", u"TRY", u"EXCEPT", u"EXIT", u"ENDTRY", u"ENDIF", u"ENDTRY"});
  EXPECT_EQ(code(1), refused);
  // BREAK 2 counts past the WHILE, which is the only loop inside the part.
  pair({u"TRY", u"FINALLY", u"WHILE A", u"BREAK 2", u"WEND", u"ENDTRY"});
  EXPECT_EQ(code(1), refused);
}

// Blocks nested many thousand deep pair with the same offsets as shallow
// ones; a FINALLY part judges what lies in the TRY blocks nested in it.
TEST_F(Pairing, DeepNestingPairsEveryLevel) {
  const int depth = 20000;
  std::vector<std::u16string> tries;
  for (int k = 0; k < depth; ++k) tries.push_back(u"TRY");
  for (int k = 0; k < depth; ++k) {
    tries.push_back(k % 2 ? u"EXCEPT" : u"FINALLY");
    tries.push_back(u"ENDTRY");
  }
  pair(tries);
  for (int k = 0; k < depth; ++k) {
    // TRY k pairs with the handler at depth + 2(depth-1-k), so its offset is 3*depth-2-3k; the
    // innermost, k = 19999, gets 1. Handlers alternate starting with FINALLY for the innermost, so
    // TRY k has EXCEPT, written 1, when depth-1-k is odd.
    std::u16string offsets = decimal_text(3 * depth - 2 - 3 * k) + u" 1";
    ASSERT_EQ(code(k), ((depth - 1 - k) % 2 ? u"1 " : u"0 ") + offsets) << k;
  }

  std::vector<std::u16string> mixed;
  // Ten thousand IFB and FOR pairs open 20000 blocks, and their closers add 30000 more. That makes
  // 50000 statements, depth*5/2, before FEND.
  for (int k = 0; k < depth / 2; ++k) mixed.insert(mixed.end(), {u"IFB A", u"FOR I = 1 TO 2"});
  for (int k = 0; k < depth / 2; ++k) mixed.insert(mixed.end(), {u"NEXT", u"ELSE", u"ENDIF"});
  pair(mixed);
  // The outermost IFB at 0 closes last, with ELSE at 49998 and ENDIF at 49999. Its FOR at 1 has
  // NEXT at 49997, an offset of 49996.
  EXPECT_EQ(code(0), u"A`-1`" + decimal_text(depth * 5 / 2 - 2) + u"`" + decimal_text(depth * 5 / 2 - 1));
  EXPECT_EQ(code(1), u"I`1`2`1`" + decimal_text(depth * 5 / 2 - 4));
  // The innermost IFB, at 19998, has NEXT at 20000, ELSE at 20001 and ENDIF at 20002, exactly as a
  // shallow block would.
  EXPECT_EQ(code(depth - 2), u"A`-1`3`4");

  std::vector<std::u16string> chain{u"IFB A"};
  for (int k = 0; k < depth; ++k) chain.insert(chain.end(), {u"ELSEIF B", u"IFB C", u"ELSE", u"ENDIF"});
  chain.insert(chain.end(), {u"ELSE", u"ENDIF"});
  pair(chain);
  const int last = 4 * depth + 2;  // the ENDIF
  EXPECT_EQ(code(0), u"A`1`" + decimal_text(last - 1) + u"`" + decimal_text(last));
  // Each ELSEIF at 1 + 4k points 4 ahead to the next one, the last has -1, and all of them reach
  // the shared ELSE and ENDIF at the end.
  for (int k = 0; k < depth; ++k) {
    int at = 1 + 4 * k;
    std::u16string next = k + 1 < depth ? u"4" : u"-1";
    ASSERT_EQ(code(at), u"B`" + next + u"`" + decimal_text(last - 1 - at) + u"`" + decimal_text(last - at)) << k;
    ASSERT_EQ(code(at + 1), u"C`-1`1`2") << k;
  }
  chain.insert(chain.end() - 2, u"ELSEIF D");  // after its level's ELSE
  chain.insert(chain.end() - 3, u"ELSE");
  // The outer level's tail now reads ELSE, ELSEIF D, ELSE, ENDIF, putting an ELSEIF after an ELSE.
  // Both the IFB at 0 and the ELSEIF at 1 are marked.
  pair(chain);
  EXPECT_EQ(code(0), marker(u"IFB-ENDIF:SyntaxError"));
  EXPECT_EQ(code(1), marker(u"IFB-ENDIF:SyntaxError"));

  const std::u16string refused = marker(u"\"Break\", \"Continue\", and \"Exit\" cannot be used in the part FINALLY");
  // An EXIT in the innermost EXCEPT leaves both FINALLY parts, so both are marked.
  pair({u"TRY", u"FINALLY", u"TRY", u"FINALLY", u"TRY", u"EXCEPT", u"EXIT", u"ENDTRY", u"ENDTRY", u"ENDTRY"});
  EXPECT_EQ(code(1), refused);
  EXPECT_EQ(code(3), refused);
  // The BREAK ends the WHILE inside the part, stepping over a nested TRY and FOR that close before
  // it.
  pair({u"TRY", u"FINALLY", u"WHILE A", u"TRY", u"FOR I = 1 TO 2", u"NEXT", u"EXCEPT", u"ENDTRY", u"BREAK",
        u"WEND", u"ENDTRY"});
  EXPECT_EQ(code(1), u"");
  pair({u"TRY", u"FINALLY", u"WHILE A", u"TRY", u"FOR I = 1 TO 2", u"NEXT", u"EXCEPT", u"ENDTRY", u"BREAK 2",
        u"WEND", u"ENDTRY"});
  EXPECT_EQ(code(1), refused);
  // This EXIT comes after the last ENDTRY, outside every FINALLY part.
  pair({u"TRY", u"FINALLY", u"TRY", u"FINALLY", u"TRY", u"EXCEPT", u"ENDTRY", u"ENDTRY", u"ENDTRY", u"EXIT"});
  EXPECT_EQ(code(1), u"");
  EXPECT_EQ(code(3), u"");
}

TEST_F(Pairing, StatementsThatStandAlone) {
  pair({u"WITH OBJ", u"ENDWITH OBJ", u"COM_ERR_IGN", u"COM_ERR_RET 1", u"FEND X", u"PRINT  A", u"BREAK 2",
        u"X = 1", k_nop_statement});
  // ENDWITH, COM_ERR_RET and FEND refuse text after them with SyntaxError-49. WITH keeps its
  // object, PRINT only its argument, BREAK its count, and an assignment stays whole with kind 0.
  EXPECT_EQ(code(0), u"OBJ");
  EXPECT_EQ(kind(0), int32_t(StatementKind::With));
  EXPECT_EQ(code(1), marker(u"SyntaxError-49"));
  EXPECT_EQ(kind(1), 0);
  EXPECT_EQ(code(2), u"");
  EXPECT_EQ(kind(2), int32_t(StatementKind::ComErrIgn));
  EXPECT_EQ(code(3), marker(u"SyntaxError-49"));
  EXPECT_EQ(code(4), marker(u"SyntaxError-49"));
  EXPECT_EQ(code(5), u"A");
  EXPECT_EQ(code(6), u"2");
  EXPECT_EQ(kind(6), int32_t(StatementKind::Break));
  EXPECT_EQ(code(7), u"X = 1");
  EXPECT_EQ(kind(7), 0);
  EXPECT_EQ(kind(8), int32_t(StatementKind::Nop));
}

}  // namespace
}  // namespace vesk
