// The operator table drives the tokenizer and the parser: each operator
// reads back from its text, and binding levels shape the tree as listed.
#include <gtest/gtest.h>

#include "engine/values/operator_semantics.h"
#include "support/utf.h"

namespace vesk {
namespace {

std::string name(std::u16string_view text) { return utf16_to_utf8(text); }

TEST(OperatorTable, EachOperatorReadsBackFromItsText) {
  for (const OperatorInfo& info : k_operators) {
    std::vector<Token> tokens;
    std::u16string text = u"A " + std::u16string(info.text) + u" B";
    ASSERT_TRUE(tokenize(text, tokens)) << name(info.text);
    ASSERT_EQ(tokens.size(), 3u) << name(info.text);
    EXPECT_EQ(tokens[1].kind, info.token) << name(info.text);
    EXPECT_EQ(tokens[1].text, info.text);
  }
  // Written without blanks, the longer symbol wins and a word operator
  // needs its delimiters.
  std::vector<Token> tokens;
  ASSERT_TRUE(tokenize(u"A<>B<=C>=D", tokens));
  EXPECT_EQ(tokens[1].kind, TokenKind::NotEqual);
  EXPECT_EQ(tokens[3].kind, TokenKind::LessEqual);
  EXPECT_EQ(tokens[5].kind, TokenKind::GreaterEqual);
  tokens.clear();
  ASSERT_TRUE(tokenize(u"MODE AND1", tokens));
  EXPECT_EQ(tokens[0].kind, TokenKind::Name);
  EXPECT_EQ(tokens[1].kind, TokenKind::Name);
}

// "A p B q C" groups by the table's levels: the tighter operator takes B,
// and at one level the left one does (left-associative).
TEST(OperatorTable, BindingLevelsShapeTheTree) {
  for (const OperatorInfo& p : k_operators) {
    for (const OperatorInfo& q : k_operators) {
      if (p.precedence == 0 || q.precedence == 0) continue;
      std::u16string text = u"A " + std::u16string(p.text) + u" B " + std::u16string(q.text) + u" C";
      auto compiled = compile_expression(text);
      ASSERT_TRUE(compiled->ok) << name(text);
      const ExprNode& root = *compiled->root;
      bool p_first = p.precedence >= q.precedence;
      EXPECT_EQ(root.binary, p_first ? q.token : p.token) << name(text);
      const ExprNode& inner = p_first ? *root.left : *root.right;
      EXPECT_EQ(inner.op, ExprOp::Binary) << name(text);
      EXPECT_EQ(inner.binary, p_first ? p.token : q.token) << name(text);
    }
  }
}

}  // namespace
}  // namespace vesk
