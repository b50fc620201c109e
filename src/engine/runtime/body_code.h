// A body's code: the statements of a function body (or the main script's)
// and the expressions inside them as one list of instructions
// (instructions.def) over registers, made once from the body's flat form
// (flat_body.h) and run by Interpreter::run_code. Expressions are compiled
// node by node; a node or statement the code does not take runs the
// general way from an instruction in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/builtin_library.h"
#include "engine/runtime/compiled_statement.h"
#include "engine/runtime/flat_body.h"
#include "engine/values/expression.h"
#include "engine/values/value.h"

namespace vesk {

enum class Op : uint8_t {
#define INSTRUCTION(name, operands) name,
#include "engine/runtime/instructions.def"
#undef INSTRUCTION
};

// Where a Binary instruction's operands are: by default the registers [a]
// and [b]; a constant or a local named by [c] (left) or [b] (right).
inline constexpr uint8_t k_left_constant = 1;
inline constexpr uint8_t k_left_local = 2;
inline constexpr uint8_t k_right_constant = 4;
inline constexpr uint8_t k_right_local = 8;
inline constexpr uint8_t k_right_operand = k_right_constant | k_right_local;
// A comparison at the top of a condition without calls: the truth of two
// numbers goes to the test at once, past the Finish behind it.
inline constexpr uint8_t k_truth_only = 16;
// An arithmetic operator at the top of an assignment without calls: a
// number answer goes into the target local at once, past the FinishStore
// behind it.
inline constexpr uint8_t k_store_target = 32;

// An ElementTry's or ElementStoreTry's modes: a HashTry or HashStoreTry
// stands between the indices and the Element or AssignElement.
inline constexpr uint8_t k_hash_try_behind = 64;

// An ArgBegin's modes: the stop is looked at first.
inline constexpr uint8_t k_stop_check = 1;
// An ArgEnd's modes: its value came from an Evaluate, finished already; the
// built-in looks at it before the next position (BuiltinLibrary::accept).
inline constexpr uint8_t k_finished = 1;
inline constexpr uint8_t k_checked = 2;

// The instruction of a binary operator (no AND, OR or XOR).
inline Op binary_op(TokenKind token) {
  switch (token) {
#define BINARY(token) \
  case TokenKind::token:  \
    return Op::Binary##token;
#include "engine/runtime/binary_instructions.def"
#undef BINARY
    default:
      return Op::Return;  // no binary instruction: never asked for
  }
}

struct Instruction {
  Op op = Op::Return;
  uint8_t modes = 0;
  uint16_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  int32_t k = 0;
};

// An ElementTry or ElementStoreTry takes its first index in place as a
// Binary takes its left operand, a second one as the right operand. When
// it succeeds it goes on past the general instructions behind it: the
// PartBegin, each index and its PartEnd, and the Element or AssignElement
// (a store's try comes after its AssignGuard), and the hash table's try
// in front of that.
inline int32_t element_skip(const Instruction& try_instruction) {
  int32_t indices = try_instruction.modes & k_right_operand ? 2 : 1;
  return 1 + 1 + 2 * indices + 1 + (try_instruction.modes & k_hash_try_behind ? 1 : 0);
}

struct BodyCode {
  std::vector<Instruction> code;
  // The place in [code] where the statement at each position (relative to
  // the header) starts, and where it lands when a jump goes there: past
  // the closers it stands on. One more for the end of the body.
  std::vector<int32_t> entry;
  std::vector<int32_t> landing;
  // Whether the statement at a position runs as a plain one (where an
  // exception out of it goes on).
  std::vector<uint8_t> plain;
  // The tables that instructions name by [k].
  std::vector<Value> constants;
  std::vector<const NameRef*> names;
  // For each entry of [names], the local it names in the runner's table of
  // the slots found (one entry for each name written alike); [locals] such
  // entries.
  std::vector<int32_t> local_of;
  int32_t locals = 0;
  // The layout of the frames that the function's plain calls lay out
  // (CallFrame::layout; 0: none), and for each local of the code its slot
  // in them or -1: a run in such a frame starts with RESULT and the
  // parameters found.
  uint32_t layout = 0;
  std::vector<int32_t> layout_slot;
  // Sets both for a layout whose slots hold [slot_names] in order.
  void know_layout(uint32_t frame_layout, const std::vector<std::u16string_view>& slot_names);
  std::vector<const CallSite*> calls;
  std::vector<const ExprNode*> nodes;
  std::vector<const CompiledExpression*> expressions;
  std::vector<const CompiledStatement*> statements;  // by position
  int32_t registers = 1;
  int32_t for_loops = 0;
  // The loop heads by number: the head's position, where its body starts
  // and where the loop is left to; [pass] the FOR state's number (-1 for
  // WHILE and REPEAT).
  struct Loop {
    int32_t head = 0;
    int32_t body = 0;
    int32_t behind = 0;
    int32_t pass = -1;
  };
  std::vector<Loop> loops;
  // The blocks around each position, for BREAK and CONTINUE: a block's
  // head and closer, the block around it (-1: none) and its loop's
  // number (-1 for IFB and SELECT).
  struct Block {
    int32_t head = 0;
    int32_t end = 0;
    int32_t parent = -1;
    int32_t loop = -1;
  };
  std::vector<Block> blocks;
  std::vector<int32_t> block_of;  // by position: the innermost block, -1
};

// How a body's code is made.
struct CodeOptions {
  bool short_circuit = false;  // OPTION SHORTCIRCUIT: a condition with AND or OR runs the general way
  bool plans = true;           // number assignments try their plans first (FastAssign)
  // Expressions compile into instructions, with the typed ones that fall
  // back in place; off, each runs by the tree-walking evaluation (one
  // Evaluate), the reference the tests compare the instructions with.
  bool expressions = true;
  // The library whose built-in calls have their arguments evaluated by the
  // code and handed over (BuiltinLibrary::handed_shape); null: each call
  // evaluates its own.
  const BuiltinLibrary* builtins = nullptr;
  // A blank line has no code (the next statement's checks are its own);
  // off, it runs as a statement that does nothing, which the tests compare.
  bool skip_blank_lines = true;
  // An element of a name with one index tries a hash table first
  // (HashTry, HashStoreTry); off, the general instructions decide alone.
  bool hash_tables = true;
};

// The code of the body whose flat form is [flat] (positions relative to the
// header, [count] statements up to its FEND); null when the flat form is
// empty (its blocks do not nest).
std::unique_ptr<BodyCode> compile_body(const FlatBody& flat, int32_t count, const CodeOptions& options,
                                       const std::function<const CompiledStatement&(int32_t)>& statement_at);

}  // namespace vesk
