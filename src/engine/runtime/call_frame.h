// The engine's call frame: the variable store's frame plus the execution
// state of one running procedure, function, handler or thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/frame.h"

namespace vesk {

struct ThreadRun;
struct BodyCode;

// One open TRY of a frame.
struct TryRecord {
  int32_t pc = 0;  // program counter of the TRY statement
  bool except = false;
  int32_t handler_offset = 0;  // from the TRY to its FINALLY or EXCEPT
  int32_t end_offset = 0;      // from the handler to the ENDTRY
};

// One open WITH, with the program counter of its statement.
struct WithEntry {
  int32_t pc = 0;
  Value target;
};

// A field added here or to THensuFmt is also reset in recycle().
struct CallFrame : THensuFmt {
  CallFrame() { call_frame = true; }

  bool exit = false;
  // An EXCEPT took an error or skipped its handler and moved [pc]: the
  // body's code goes on behind it at its next statement.
  bool resumed = false;
  // Where the code goes on then instead, when a BREAK or CONTINUE of the
  // EXCEPT part left it for a loop around the TRY (an instruction), or -1.
  int32_t leave_to = -1;
  int32_t break_count = 0;
  int32_t continue_count = 0;
  int32_t pc = 0;    // relative to the header
  int32_t base = 0;  // statement number of the header
  int32_t count = 0; // statements from the header up to its FEND
  bool handler_error = false;
  int32_t except_count = 0;
  ThreadRun* run = nullptr;  // of the thread it runs on; set on first use
  const BodyCode* code = nullptr;  // the code it runs, while it runs code
  std::vector<WithEntry> with_stack;
  std::vector<TryRecord> try_stack;
  CallFrame* next_kept = nullptr;  // the next frame of a pool's list

  int32_t statement() const { return base + pc; }
  // Sets a new or recycled frame up for a call, made from [caller], of
  // the function whose header is statement [header], [statements] up to
  // its FEND. The frame inherits the caller's EXCEPT depth, execution slot
  // and GETTIME moment; it runs with thread state [on] (null: the state of
  // the thread it runs on, found at first use) and in module [module]
  // (null or empty: outside modules). Every call's frame is set up here.
  void start_call(int32_t header, int32_t statements, const CallFrame& caller, ThreadRun* on,
                  const std::u16string* module = nullptr) {
    base = header;
    count = statements;
    // A recycled frame still holds the module of its last call (its
    // function's, in practice): the same text is not copied again.
    if (module && !module->empty()) {
      if (!NameIndex::same_text(module_name, *module)) module_name = *module;
    } else if (!module_name.empty()) {
      module_name.clear();
    }
    except_count = caller.except_count;
    slot = caller.slot;
    time_stamp = caller.time_stamp;
    run = on;
  }
  // Makes the frame as new for another call of the same function, keeping
  // its first [keep] variables (the ones every call declares in the same
  // order) as Empty scalars at their slots. With [keep_made] the variables
  // behind them stay too, as Empty scalars without names: the next call's
  // locals, made mostly in the same order, take them instead of new ones
  // (VariableStore::new_local).
  [[gnu::always_inline]] void recycle(int32_t keep, bool keep_made) {
    // Every field of the frame is set back here, field by field (a new
    // field must be added): building a whole new frame costs more than the
    // rest of a call.
    error = false;
    img_x = img_y = 0;
    time_stamp = 0;
    // Most calls leave these empty: they are looked at together, and only
    // what was used is cleared.
    // The module stays: start_call sets the next call's.
    if (!try_errmsg.empty() || !try_errline.empty() || !with_subject.is_empty() ||
        hash_names.size() > 0 || !hash_objects.empty() || !with_stack.empty() ||
        !try_stack.empty()) [[unlikely]] {
      try_errmsg.clear();
      try_errline.clear();
      with_subject.clear();
      if (hash_names.size() > 0) hash_names.clear();
      hash_objects.clear();
      with_stack.clear();
      try_stack.clear();
    }
    if (variable_names.size() > keep) variable_names.truncate(keep);
    // Compared in bytes: size() would divide by the size of a Variable.
    if (!keep_made && reinterpret_cast<uintptr_t>(std::to_address(variables.end())) -
                              reinterpret_cast<uintptr_t>(variables.data()) !=
                          static_cast<size_t>(keep) * sizeof(Variable))
      variables.resize(static_cast<size_t>(keep));
    for (Variable& v : variables) v.reset_scalar();
    // layout and layout_slots stay: the frame goes back to its function's pool.
    exit = resumed = false;
    leave_to = -1;
    break_count = continue_count = 0;
    slot = pc = base = count = 0;
    handler_error = false;
    except_count = 0;
    run = nullptr;
    code = nullptr;
  }
  bool pending() const { return exit || break_count > 0 || continue_count > 0; }
};

// For the length of one access, [frame] reads and writes names as outside
// any module: "GLOBAL.X" inside a module reaches the outer X, not the
// member X.
class OutsideModule {
 public:
  OutsideModule(THensuFmt& frame, bool on) : m_frame(on ? &frame : nullptr) {
    if (m_frame) m_saved.swap(m_frame->module_name);
  }
  ~OutsideModule() {
    if (m_frame) m_saved.swap(m_frame->module_name);
  }
  OutsideModule(const OutsideModule&) = delete;
  OutsideModule& operator=(const OutsideModule&) = delete;

 private:
  THensuFmt* m_frame;
  std::u16string m_saved;
};

}  // namespace vesk
