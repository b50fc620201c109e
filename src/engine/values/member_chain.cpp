// The reader of member chains.
//
//   chain    -> [ head { index } ] step { step }
//   step     -> "." name { index } [ "(" arguments ")" ]   (the call on the last step only)
//   index    -> "[" expression { "," expression } "]"
//   argument -> empty | "VAR " name | name ":=" expression | expression
#include "engine/values/member_chain.h"

#include "support/text.h"

namespace vesk {
namespace {

// A member or variable name runs to the next ".", "[" or "("; anything
// else that is no name character (a blank, an operator) makes the text no
// chain.
bool is_name_char(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'$' || c == u'@' || c >= 0x80;
}

size_t name_end(std::u16string_view text, size_t at) {
  while (at < text.size() && is_name_char(text[at])) ++at;
  return at;
}

// The bracket groups from [at] into [indices]; [at] moves behind them.
bool read_indices(std::u16string_view text, size_t& at, std::vector<ExprPtr>& indices) {
  size_t start = at;
  while (at < text.size() && text[at] == u'[') {
    size_t close = matching_close(text, at);
    if (close == std::u16string_view::npos) return false;
    at = close + 1;
  }
  if (at == start) return true;
  return compile_indices(text.substr(start, at - start), indices) && indices.size() <= k_max_member_indices;
}

// The position of a top-level ":=" that follows a name at the start of
// [argument], or npos.
size_t named_marker(std::u16string_view argument) {
  size_t end = name_end(argument, 0);
  if (end == 0) return std::u16string_view::npos;
  size_t at = end;
  while (at < argument.size() && is_blank(argument[at])) ++at;
  return argument.substr(at, 2) == u":=" ? at : std::u16string_view::npos;
}

bool read_argument(std::u16string_view text, MemberArgumentSite& out) {
  out.text = std::u16string(text);
  if (text.empty()) {
    out.omitted = true;
    return true;
  }
  std::u16string_view value = text;
  if (size_t marker = named_marker(text); marker != std::u16string_view::npos) {
    out.name = ascii_upper(trim_blanks(text.substr(0, marker)));
    value = trim_blanks(text.substr(marker + 2));
  }
  if (starts_with(value, u"VAR ")) {
    out.by_reference = true;
    value = trim_blanks(value.substr(4));
  }
  if (value.empty()) return false;
  out.value = compile_expression(value);
  if (!out.value->ok) return false;
  // A VAR argument names the variable the server's value goes back to.
  if (out.by_reference)
    return out.value->root && out.value->root->op == ExprOp::Name && out.value->trailing_indices.empty();
  return true;
}

bool read_arguments(std::u16string_view inside, MemberStep& step) {
  size_t named = 0;
  for (const std::u16string& part : split_arguments(inside)) {
    MemberArgumentSite& argument = step.arguments.emplace_back();
    if (!read_argument(part, argument)) return false;
    if (!argument.name.empty() && ++named > k_max_named_arguments) return false;
  }
  // "M( )" is a call without arguments, not one omitted argument.
  return true;
}

ChainFault read_chain(std::u16string_view text, MemberChain& chain) {
  size_t at = 0;
  if (text[0] == u'.') {
    chain.from_with = true;
  } else {
    size_t end = name_end(text, 0);
    if (end == 0) return ChainFault::Malformed;
    chain.head = ascii_upper(text.substr(0, end));
    auto base = std::make_unique<NameRef>();
    base->name = chain.head;
    base->key = NameKey::of(base->name);
    at = end;
    if (!read_indices(text, at, base->indices)) return ChainFault::Malformed;
    base->text = std::u16string(text.substr(0, at));
    chain.base = std::move(base);
  }
  while (at < text.size()) {
    if (text[at] != u'.') return ChainFault::Malformed;
    if (!chain.steps.empty() && chain.steps.back().parenthesised) return ChainFault::Malformed;
    size_t end = name_end(text, ++at);
    if (end == at) return at < text.size() && text[at] != u'.' && text[at] != u'[' && text[at] != u'('
                              ? ChainFault::Malformed
                              : ChainFault::EmptyPart;
    MemberStep& step = chain.steps.emplace_back();
    step.name = std::u16string(text.substr(at, end - at));
    at = end;
    if (!read_indices(text, at, step.indices)) return ChainFault::Malformed;
    size_t open = at;
    while (open < text.size() && is_blank(text[open])) ++open;
    if (open < text.size() && text[open] == u'(') {
      at = open;
      size_t close = matching_close(text, at);
      if (close == std::u16string_view::npos) return ChainFault::Malformed;
      step.parenthesised = true;
      if (!read_arguments(text.substr(at + 1, close - at - 1), step)) return ChainFault::Malformed;
      at = close + 1;
    }
  }
  return ChainFault::None;
}

}  // namespace

void MemberChainDeleter::operator()(const MemberChain* chain) const { delete chain; }

std::unique_ptr<MemberChain> parse_member_chain(std::u16string_view text) {
  auto chain = std::make_unique<MemberChain>();
  text = trim_blanks(text);
  chain->text = std::u16string(text);
  if (text.empty()) {
    chain->fault = ChainFault::Malformed;
    return chain;
  }
  chain->fault = read_chain(text, *chain);
  if (chain->ok() && chain->steps.empty() && chain->from_with) chain->fault = ChainFault::EmptyPart;
  return chain;
}

}  // namespace vesk
