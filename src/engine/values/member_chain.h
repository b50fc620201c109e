// Member chains: `obj.Item[1].Value`, `.Visible`, `a.b.M(x, , VAR y, Name := 2)`,
// read once when their statement or expression compiles.
//
// A chain is a base and steps. The base is the first part: a variable or an
// array element (`A[1]`), or nothing when the chain starts with "." (the
// WITH subject). Each step is a "." and a member name as written (case
// kept), with up to 15 bracketed indices; the last step may carry an
// argument list in parentheses. Whether the first part names a module,
// THIS or GLOBAL (so that the chain's first step belongs to the variable)
// is known only when it runs: the chain keeps the parts and the engine
// decides.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/expression.h"

namespace vesk {

// The most indices of one step and the most named arguments of one call.
inline constexpr size_t k_max_member_indices = 15;
inline constexpr size_t k_max_named_arguments = 15;

// One argument of a member call as written.
struct MemberArgumentSite {
  std::u16string text;   // trimmed, as written
  std::u16string name;   // `Name := value`: the name (upper case, as the run text has it)
  bool by_reference = false;  // `VAR x`: [value] is the variable x
  bool omitted = false;       // an empty argument
  std::unique_ptr<CompiledExpression> value;
};

struct MemberStep {
  std::u16string name;  // as written
  std::vector<ExprPtr> indices;
  std::vector<MemberArgumentSite> arguments;
  bool parenthesised = false;  // written `Name(...)`: a call
};

// Why a chain text does not read as one.
enum class ChainFault : uint8_t {
  None,
  EmptyPart,  // "a..b", "a.", "." alone
  Malformed,  // a blank or stray text inside, "(" before the last step, an argument that is no expression
};

struct MemberChain {
  std::u16string text;
  ChainFault fault = ChainFault::None;
  bool from_with = false;  // a leading ".": the base is the WITH subject
  std::u16string head;     // the first part, upper case; empty with [from_with]
  std::unique_ptr<NameRef> base;  // [head] with its indices as a variable reference
  std::vector<MemberStep> steps;

  bool ok() const { return fault == ChainFault::None; }
  // Only a text of one step without base indices may turn out a module
  // member (MODULE.X[i], MODULE.F(x), THIS.X, GLOBAL.X, .X under a module
  // WITH); which it is, the run decides.
  bool may_name_module_member() const { return steps.size() <= 1 && (!base || base->indices.empty()); }
};

// Reads [text] (run text: upper case outside literals, member names as
// written) as a chain. A text without "." outside brackets gives a chain
// without steps.
std::unique_ptr<MemberChain> parse_member_chain(std::u16string_view text);

}  // namespace vesk
