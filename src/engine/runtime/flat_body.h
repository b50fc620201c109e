// A body as one flat list of jumps: for a body made of plain statements and
// IFB, SELECT, FOR, WHILE and REPEAT blocks, where each statement goes next,
// worked out once from the blocks' offsets, in the order (and with what
// runs before each statement) that the language gives blocks. The body's
// code (body_code.h) is compiled from it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/loader/program.h"
#include "engine/runtime/compiled_statement.h"

namespace vesk {

enum class FlatKind : uint8_t {
  Plain,   // runs as it is (also a closer landed on, which runs as nothing)
  Branch,  // IFB or ELSEIF: its condition picks [then_next] or [else_next]
  Select,  // SELECT: jumps to the part its selector picks
  For,     // the head of a loop: [then_next] is the body, [else_next] behind the closer
  While,
  Repeat,
  // A loop's closer, reached from the end of its body: back to [head]
  // without the checks of a statement, as a nested loop's next pass.
  Next,
  Wend,
  Until,
  // BREAK or CONTINUE: the blocks around it are left as far as it says.
  Leave,
};

// One statement of a flat body; positions are relative to the header.
struct FlatStep {
  // Of a block statement; a plain one is compiled when it first runs.
  const CompiledStatement* statement = nullptr;
  FlatKind kind = FlatKind::Plain;
  // A Branch whose [else_next] is the ELSEIF that comes next, which runs
  // as a branch; otherwise it is a place that may be a closer.
  bool else_is_branch = false;
  int32_t then_next = -1;
  int32_t else_next = -1;
  // For ELSE, ELSEIF, CASE, DEFAULT, ENDIF and SELEND reached from the
  // statement before them (the end of a part): the statement after the
  // block. A closer is never run itself then. -1 for every other statement.
  int32_t fall_to = -1;
  int32_t head = -1;  // of a loop's closer: its loop statement; of BREAK and CONTINUE: the innermost loop's, or -1
  int32_t loop = -1;  // of a FOR and its NEXT: the number of its state
  int32_t block = -1;  // the innermost block around the statement (FlatBody::blocks), or -1
};

// A block of a flat body: from its head to its closer (ENDIF, SELEND or
// the loop's closer), inside block [parent] (or -1); [loop] whether it
// is a loop.
struct FlatBlock {
  int32_t head = 0;
  int32_t end = 0;
  int32_t parent = -1;
  bool loop = false;
};

struct FlatBody {
  std::vector<FlatStep> steps;
  std::vector<FlatBlock> blocks;
  int32_t for_loops = 0;  // FOR statements, each with a state while it runs
  // Of a body that has no flat form: the statement where its blocks stop
  // nesting (or a marker the checks would have reported); -1 otherwise.
  int32_t refused = -1;
  bool empty() const { return steps.empty(); }
};

// The flat form of the body whose header is statement [header], [count]
// statements up to its FEND; empty, with [refused] set, when it has a
// marker (the pairing's, among them one for a BREAK or CONTINUE that
// leaves a FINALLY part), a block that does not nest or a block statement
// that did not compile. The checks refuse such a body.
FlatBody flat_body(const Program& program, int32_t header, int32_t count,
                   const std::function<const CompiledStatement&(int32_t)>& compiled);

// What a body without a flat form is refused for: the marker text of
// [statement], the statement it stands on (of kind [kind]), or that the
// block it opens steps over another.
std::u16string refusal_message(const CompiledStatement& statement, StatementKind kind);

// Moves [pc] past the closers it stands on.
[[gnu::always_inline]] inline int32_t past_closers(const FlatStep* steps, int32_t pc, int32_t count) {
  while (pc < count && steps[pc].fall_to >= 0) pc = steps[pc].fall_to;
  return pc;
}

}  // namespace vesk
