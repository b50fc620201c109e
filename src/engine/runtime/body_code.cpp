// Compiling a body's flat form into its code: each position gets the
// instructions that run it in the order, and with the checks before a
// statement, that the language gives it; the expressions of plain
// assignments, call statements and conditions are compiled node by node.
#include "engine/runtime/body_code.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "engine/values/member_chain.h"
#include "engine/values/operator_semantics.h"

namespace vesk {

namespace {

bool holds_call(const ExprNode& node) {
  if (node.op == ExprOp::Call || (node.op == ExprOp::Name && node.name->dotted)) return true;
  if (node.op == ExprOp::Name)
    for (const ExprPtr& index : node.name->indices)
      if (holds_call(*index)) return true;
  if (node.left && holds_call(*node.left)) return true;
  return node.right && holds_call(*node.right);
}

bool holds_logical(const ExprNode& node) {
  if (node.op == ExprOp::Binary && is_logical(node.binary)) return true;
  if (node.left && holds_logical(*node.left)) return true;
  return node.right && holds_logical(*node.right);
}

class Compiler {
 public:
  Compiler(const FlatBody& flat, int32_t count, const CodeOptions& options,
           const std::function<const CompiledStatement&(int32_t)>& statement_at)
      : m_flat(flat), m_count(count), m_options(options), m_statement_at(statement_at) {}

  std::unique_ptr<BodyCode> run();

 private:
  int32_t emit(Op op, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t k = 0) {
    m_code->code.push_back({op, 0, static_cast<uint16_t>(a), b, c, k});
    return static_cast<int32_t>(m_code->code.size()) - 1;
  }
  int32_t here() const { return static_cast<int32_t>(m_code->code.size()); }
  int32_t past_closers(int32_t pc) const { return vesk::past_closers(m_flat.steps.data(), pc, m_count); }
  void use_register(int32_t r) { m_code->registers = std::max(m_code->registers, r + 1); }
  void number_locals();
  template <class T>
  static int32_t add(std::vector<T>& table, T item) {
    table.push_back(item);
    return static_cast<int32_t>(table.size()) - 1;
  }

  // Jumps to positions, fixed once every position has its place.
  enum class Target { Entry, Landing };
  void jump_field(int32_t at, int32_t Instruction::*field, int32_t pc, Target target) {
    m_fixups.push_back({at, field, pc, target});
  }

  void step(int32_t pc);
  void plain_statement(int32_t pc, const CompiledStatement& s);
  void jump_past_closers(int32_t pc);
  bool assignment(int32_t pc, const CompiledStatement& s);
  // A top-level evaluation into register 0.
  // [assign_to]: the statement whose plain target takes the value.
  void top(const CompiledExpression& e, bool condition, int32_t assign_to = -1);
  void node(const ExprNode& n, int32_t r);
  // The plain name that the assignment at position [pc] stores into.
  const NameRef* target_name(int32_t pc) const { return m_code->statements[pc]->target_expr->root->name.get(); }
  void name(const NameRef& ref, const ExprNode& n, int32_t r);
  void binary(const ExprNode& n, int32_t r);
  int32_t operand(const ExprNode& n, int32_t& index);
  // An ElementTry or ElementStoreTry for [ref] when its one or two indices
  // are operands in place, the general instructions behind it.
  void element_try(Op op, const NameRef& ref, int32_t r, int32_t name);
  // The indices of [ref] as parts into r + 1 ...; the jumps of failed parts
  // go to [failed_jumps], for a stub that the caller places.
  // [save]: the failure so far is kept in [r] meanwhile (a read; an
  // assignment's target comes after a value that did not fail).
  void parts(const NameRef& ref, int32_t r, bool save, std::vector<int32_t>& failed_jumps);
  // A call of a built-in whose arguments the code evaluates, into [r];
  // false when the call is left to the general Call.
  bool builtin_call(const CallSite& site, int32_t r);

  const FlatBody& m_flat;
  int32_t m_count;
  CodeOptions m_options;
  const std::function<const CompiledStatement&(int32_t)>& m_statement_at;
  std::unique_ptr<BodyCode> m_code;
  struct Fixup {
    int32_t at;
    int32_t Instruction::*field;
    int32_t pc;
    Target target;
  };
  std::vector<Fixup> m_fixups;
  // Jumps of parts that failed, to stubs placed after the body.
  struct Stub {
    std::vector<int32_t> jumps;
    int32_t r;
    int32_t resume;
  };
  std::vector<Stub> m_stubs;
  std::vector<int32_t> m_loop_of_head;  // by position: the loop number of a loop head, -1
};

// One entry in the runner's table of local slots for each name written
// alike. (The code names no dotted name: those run by the general read.)
void Compiler::number_locals() {
  std::unordered_map<std::u16string_view, int32_t> seen;
  m_code->local_of.reserve(m_code->names.size());
  for (const NameRef* ref : m_code->names) {
    auto [it, added] = seen.try_emplace(ref->name, m_code->locals);
    if (added) ++m_code->locals;
    m_code->local_of.push_back(it->second);
  }
}

std::unique_ptr<BodyCode> Compiler::run() {
  m_code = std::make_unique<BodyCode>();
  m_code->for_loops = m_flat.for_loops;
  m_code->statements.assign(static_cast<size_t>(m_count), nullptr);
  m_code->plain.assign(static_cast<size_t>(m_count) + 1, 1);
  m_code->entry.assign(static_cast<size_t>(m_count) + 1, 0);
  m_loop_of_head.assign(static_cast<size_t>(m_count), -1);
  for (int32_t pc = 1; pc < m_count; ++pc) {
    const FlatStep& s = m_flat.steps[pc];
    if (s.kind == FlatKind::For || s.kind == FlatKind::While || s.kind == FlatKind::Repeat) {
      m_loop_of_head[pc] = static_cast<int32_t>(m_code->loops.size());
      m_code->loops.push_back({pc, 0, 0, s.kind == FlatKind::For ? s.loop : -1});
    }
  }
  for (const FlatBlock& block : m_flat.blocks)
    m_code->blocks.push_back({block.head, block.end, block.parent, block.loop ? m_loop_of_head[block.head] : -1});
  m_code->block_of.assign(static_cast<size_t>(m_count) + 1, -1);
  for (int32_t pc = 1; pc < m_count; ++pc) m_code->block_of[pc] = m_flat.steps[pc].block;
  for (int32_t pc = 1; pc < m_count; ++pc) {
    m_code->entry[pc] = here();
    step(pc);
  }
  m_code->entry[m_count] = here();
  emit(Op::Return);
  for (const Stub& stub : m_stubs) {
    if (stub.r < 0) {
      // An assignment's target, which takes no value: nothing is stored,
      // and the failed index is the statement's error (or its jump), as a
      // read's is its expression's.
      int32_t at = emit(Op::PartFailed, 0, 1, 0, here() + 1);
      emit(Op::Finish, 0, 0);
      emit(Op::Jump, 0, 0, 0, stub.resume);
      for (int32_t j : stub.jumps) m_code->code[j].k = at;
      continue;
    }
    int32_t at = emit(Op::PartFailed, stub.r, 0, 0, stub.resume);
    for (int32_t j : stub.jumps) m_code->code[j].k = at;
  }
  number_locals();
  m_code->landing.assign(static_cast<size_t>(m_count) + 1, 0);
  for (int32_t pc = 0; pc <= m_count; ++pc)
    m_code->landing[pc] = m_code->entry[pc < m_count ? past_closers(pc) : pc];
  if (m_count > 0) m_code->entry[0] = m_code->landing[0] = m_code->entry[std::min(1, m_count)];
  for (BodyCode::Loop& loop : m_code->loops) {
    const FlatStep& head = m_flat.steps[loop.head];
    loop.body = m_code->entry[head.then_next];
    loop.behind = m_code->landing[head.else_next];
  }
  for (const Fixup& f : m_fixups) {
    const std::vector<int32_t>& table = f.target == Target::Entry ? m_code->entry : m_code->landing;
    m_code->code[f.at].*f.field = table[f.pc];
  }
  return std::move(m_code);
}

void Compiler::step(int32_t pc) {
  const FlatStep& s = m_flat.steps[pc];
  const CompiledStatement& statement = s.statement ? *s.statement : m_statement_at(pc);
  m_code->statements[pc] = &statement;
  switch (s.kind) {
    case FlatKind::Plain:
      // OPTIMIZATION: a blank line in a loop would cost a pass the checks
      // of a statement for nothing; it keeps only the jump past closers
      // that may follow it.
      if (m_options.skip_blank_lines && statement.blank) {
        jump_past_closers(pc);
        return;
      }
      emit(Op::Statement, 0, 0, 0, pc);
      plain_statement(pc, statement);
      return;
    case FlatKind::Branch: {
      m_code->plain[pc] = 0;
      emit(Op::Statement, 0, 0, 0, pc);
      top(*statement.expr, true);
      int32_t at = emit(Op::Branch, 0);
      jump_field(at, &Instruction::k, pc + 1, Target::Entry);
      jump_field(at, &Instruction::b, s.then_next, Target::Landing);
      jump_field(at, &Instruction::c, s.else_next, s.else_is_branch ? Target::Entry : Target::Landing);
      return;
    }
    case FlatKind::Leave:
      emit(Op::Statement, 0, 0, 0, pc);
      emit(Op::Leave, 0, s.head, 0, pc);
      return;
    case FlatKind::Select: {
      m_code->plain[pc] = 0;
      emit(Op::Statement, 0, 0, 0, pc);
      emit(Op::Select, 0, 0, 0, pc);
      return;
    }
    case FlatKind::For:
      m_code->plain[pc] = 0;
      emit(Op::Statement, 0, 0, 0, pc);
      emit(Op::ForStart, m_loop_of_head[pc], 0, 0, pc);
      return;
    case FlatKind::While:
      m_code->plain[pc] = 0;
      emit(Op::Statement, 0, 0, 0, pc);
      emit(Op::LoopGuard, 0, m_loop_of_head[pc]);
      top(*statement.expr, true);
      emit(Op::WhileTest, 0, m_loop_of_head[pc]);
      return;
    case FlatKind::Repeat:
      m_code->plain[pc] = 0;
      emit(Op::Statement, 0, 0, 0, pc);
      emit(Op::RepeatStart, 0, m_loop_of_head[pc]);
      return;
    case FlatKind::Next:
      m_code->plain[pc] = 0;
      // A NEXT whose FOR did not start runs as a plain statement.
      emit(Op::ForNext, m_loop_of_head[s.head], 0, 0, pc);
      emit(Op::Statement, 0, 0, 0, pc);
      plain_statement(pc, statement);
      return;
    case FlatKind::Wend:
    case FlatKind::Until: {
      m_code->plain[pc] = 0;
      const CompiledStatement& head = *m_flat.steps[s.head].statement;
      int32_t loop = m_loop_of_head[s.head];
      bool wend = s.kind == FlatKind::Wend;
      // WEND's condition is the head's, evaluated at the head's position.
      emit(Op::PassEnd, 0, loop, wend ? 1 : 0, wend ? s.head : pc);
      top(*head.expr, true);
      emit(wend ? Op::WhileTest : Op::UntilTest, 0, loop);
      return;
    }
  }
}

void Compiler::plain_statement(int32_t pc, const CompiledStatement& s) {
  if (!assignment(pc, s)) emit(Op::Plain, 0, 0, 0, pc);
  jump_past_closers(pc);
}

// The next position's code follows; a jump only past closers.
void Compiler::jump_past_closers(int32_t pc) {
  if (pc + 1 < m_count && past_closers(pc + 1) != pc + 1) {
    int32_t at = emit(Op::Jump);
    jump_field(at, &Instruction::k, pc + 1, Target::Landing);
  }
}

// NAME = expression, NAME[i, ...] = expression and a call statement, as
// the ordinary path takes them; anything else (a member, an append in
// place, a thread) is left to the statement's own runner.
bool Compiler::assignment(int32_t pc, const CompiledStatement& s) {
  if (s.form == StatementForm::MemberCall && s.member && s.member->may_name_module_member() && s.expr &&
      s.expr->ok && s.expr->root && s.expr->root->op == ExprOp::Call) {
    // A dotted call that names a module's function in this frame is a call
    // statement; an object's member runs by the statement's own runner.
    int32_t object = emit(Op::ModuleCallTry, 0, 0, 0, pc);
    top(*s.expr, false);
    emit(Op::Discard, 0);
    m_code->code[object].c = here();
    return true;
  }
  if (s.member || !s.expr || !s.expr->ok) return false;
  if (s.form == StatementForm::CallStatement) {
    if (!s.expr->root || s.expr->root->op != ExprOp::Call) return false;
    top(*s.expr, false);
    emit(Op::Discard, 0);
    return true;
  }
  if (s.form != StatementForm::Assign) return false;
  // A number assignment that reads its own target ("N = N + 1", "T = T +
  // I * 2") tries its plan first, which finds the target's slot once for
  // the read and the write; what it does not take (no local double, a
  // string) goes on to the general code below. (Any other number
  // assignment runs faster by its instructions.)
  int32_t fast = -1, append = -1;
  if (m_options.plans && (s.self_chain || s.target_step >= 0)) fast = emit(Op::FastAssign, 0, 0, 0, pc);
  // NAME = NAME + operand tries the append in place next.
  if (s.append_to_target) append = emit(Op::AppendTry, 0, 0, 0, pc);
  const CompiledExpression* target = s.target_expr.get();
  if (!target || !target->ok || !target->root || target->root->op != ExprOp::Name) return false;
  const NameRef& ref = *target->root->name;
  if (ref.dotted || ref.indices.size() > 4) return false;
  if (ref.indices.empty()) {
    top(*s.expr, false, pc);
    if (fast >= 0) m_code->code[fast].c = here();
    if (append >= 0) m_code->code[append].c = here();
    return true;
  }
  top(*s.expr, false);
  // The value first, then the target's indices, only once the value is
  // there; a failed index stores nothing. Both go on at the Jump that
  // plain_statement() emits behind the statement.
  int32_t guard = emit(Op::AssignGuard, 0);
  if (m_options.expressions) element_try(Op::ElementStoreTry, ref, 0, add(m_code->names, &ref));
  std::vector<int32_t> failed;
  parts(ref, 0, false, failed);
  if (m_options.expressions && m_options.hash_tables && ref.indices.size() == 1)
    emit(Op::HashStoreTry, 0, 1, 0, add(m_code->names, &ref));
  emit(Op::AssignElement, 0, 1, static_cast<int32_t>(ref.indices.size()), pc);
  m_code->code[guard].k = here();
  m_stubs.push_back({std::move(failed), -1, here()});
  if (fast >= 0) m_code->code[fast].c = here();
  if (append >= 0) m_code->code[append].c = here();
  return true;
}

void Compiler::top(const CompiledExpression& e, bool condition, int32_t assign_to) {
  bool general = !m_options.expressions || !e.ok || e.empty || !e.root || !e.trailing_indices.empty() ||
                 (condition && m_options.short_circuit && holds_logical(*e.root));
  if (general) {
    emit(Op::Evaluate, 0, condition ? 1 : 0, 0, add(m_code->expressions, &e));
    if (assign_to >= 0) emit(Op::Assign, 0, 0, 0, assign_to);
    return;
  }
  // (The byte-string mark is kept first: the finish puts it back after.)
  bool calls = holds_call(*e.root);
  if (calls) emit(Op::Begin);
  node(*e.root, 0);
  // A condition's comparison tells its truth to the test itself when the
  // finish has nothing else to do (no calls).
  const ExprNode* root = e.root.get();
  while (root->op == ExprOp::Paren) root = root->left.get();
  if (condition && !calls && root->op == ExprOp::Binary && is_comparison(root->binary))
    m_code->code.back().modes |= k_truth_only;
  if (assign_to >= 0 && !calls && root->op == ExprOp::Binary && !is_logical(root->binary))
    m_code->code.back().modes |= k_store_target;
  if (assign_to >= 0) emit(Op::FinishStore, 0, calls ? 1 : 0, add(m_code->names, target_name(assign_to)), assign_to);
  else emit(Op::Finish, 0, calls ? 1 : 0);
}

void Compiler::node(const ExprNode& n, int32_t r) {
  use_register(r);
  switch (n.op) {
    case ExprOp::Literal:
      emit(Op::Constant, r, 0, 0, add(m_code->constants, n.literal));
      return;
    case ExprOp::Name:
      name(*n.name, n, r);
      return;
    case ExprOp::Call:
      if (builtin_call(*n.call, r)) return;
      emit(Op::Call, r, 0, 0, add(m_code->calls, static_cast<const CallSite*>(n.call.get())));
      return;
    case ExprOp::Paren:
      node(*n.left, r);
      return;
    case ExprOp::Negate:
    case ExprOp::Not:
      node(*n.left, r);
      emit(n.op == ExprOp::Negate ? Op::Negate : Op::Not, r);
      return;
    case ExprOp::Binary:
      if (is_logical(n.binary)) {
        node(*n.left, r);
        node(*n.right, r + 1);
        emit(Op::Logical, r, r + 1, 0, add(m_code->nodes, &n));
        return;
      }
      binary(n, r);
      return;
  }
  emit(Op::Subtree, r, 0, 0, add(m_code->nodes, &n));
}

// A constant or a plain local as an operand: 1 or 2 (with its table
// index in [index]), else 0.
int32_t Compiler::operand(const ExprNode& n, int32_t& index) {
  const ExprNode* x = &n;
  while (x->op == ExprOp::Paren) x = x->left.get();
  if (x->op == ExprOp::Literal) {
    index = add(m_code->constants, x->literal);
    return 1;
  }
  if (x->op == ExprOp::Name && !x->name->dotted && x->name->indices.empty()) {
    index = add(m_code->names, static_cast<const NameRef*>(x->name.get()));
    return 2;
  }
  return 0;
}

// A binary operator takes a constant or a local operand in place, without
// an instruction of its own: a constant on either side, and a local on the
// right, or on the left when the right one is taken in place too (so that
// operands are read in their order).
void Compiler::binary(const ExprNode& n, int32_t r) {
  use_register(r + 1);
  int32_t left = 0, right = 0;
  int32_t right_kind = operand(*n.right, right);
  int32_t left_kind = 0;
  if (right_kind != 0) {
    left_kind = operand(*n.left, left);
  } else {
    const ExprNode* x = n.left.get();
    while (x->op == ExprOp::Paren) x = x->left.get();
    if (x->op == ExprOp::Literal) left_kind = operand(*x, left);
  }
  if (left_kind == 0) node(*n.left, r);
  if (right_kind == 0) node(*n.right, r + 1);
  int32_t at = emit(binary_op(n.binary), r, right_kind == 0 ? r + 1 : right, left, add(m_code->nodes, &n));
  uint8_t modes = 0;
  if (left_kind == 1) modes |= k_left_constant;
  if (left_kind == 2) modes |= k_left_local;
  if (right_kind == 1) modes |= k_right_constant;
  if (right_kind == 2) modes |= k_right_local;
  m_code->code[at].modes = modes;
}

// The try goes on past the general instructions when it succeeds: it
// knows how many there are (element_skip()), as each of its indices is one
// instruction and its PartEnd.
void Compiler::element_try(Op op, const NameRef& ref, int32_t r, int32_t name) {
  size_t count = ref.indices.size();
  if (count == 0 || count > 2) return;
  int32_t index[2] = {0, 0};
  int32_t kind[2] = {0, 0};
  for (size_t i = 0; i < count; ++i)
    if ((kind[i] = operand(*ref.indices[i], index[i])) == 0) return;
  int32_t at = emit(op, r, index[1], index[0], name);
  uint8_t modes = kind[0] == 1 ? k_left_constant : k_left_local;
  if (count == 2) modes |= kind[1] == 1 ? k_right_constant : k_right_local;
  if (count == 1 && m_options.hash_tables) modes |= k_hash_try_behind;
  m_code->code[at].modes = modes;
}

void Compiler::name(const NameRef& ref, const ExprNode& n, int32_t r) {
  if (ref.dotted || ref.indices.size() > 4) {
    // A module member or a COM member: the general read, as it decides.
    emit(Op::Subtree, r, 0, 0, add(m_code->nodes, &n));
    return;
  }
  int32_t k = add(m_code->names, &ref);
  if (ref.indices.empty()) {
    emit(Op::Local, r, 0, 0, k);
    return;
  }
  element_try(Op::ElementTry, ref, r, k);
  std::vector<int32_t> failed;
  parts(ref, r, true, failed);
  if (m_options.hash_tables && ref.indices.size() == 1) emit(Op::HashTry, r, r + 1, 0, k);
  emit(Op::Element, r, r + 1, static_cast<int32_t>(ref.indices.size()), k);
  m_stubs.push_back({std::move(failed), r, here()});
}

void Compiler::parts(const NameRef& ref, int32_t r, bool save, std::vector<int32_t>& failed_jumps) {
  emit(Op::PartBegin, r, save ? 1 : 0);
  for (size_t i = 0; i < ref.indices.size(); ++i) {
    int32_t at = r + 1 + static_cast<int32_t>(i);
    node(*ref.indices[i], at);
    failed_jumps.push_back(emit(Op::PartEnd, at));
  }
}

// Each position of the call is an evaluation of its own, as the call
// would make it: a stop looked at before it, its own byte-string mark and
// last steps, and a failure that ends the arguments there. An argument
// that cannot be compiled is one Evaluate. Whether the site reaches the
// built-in is decided when it runs (a user function of that name comes
// first): BuiltinBegin makes the general call otherwise.
bool Compiler::builtin_call(const CallSite& site, int32_t r) {
  if (!m_options.builtins || !m_options.expressions || site.member) return false;
  std::u16string_view name = site.name;
  if (name.substr(0, 7) == u"GLOBAL.") name.remove_prefix(7);
  std::optional<HandedShape> shape =
      m_options.builtins->handed_shape(name, static_cast<int32_t>(site.arguments.size()));
  if (!shape) return false;
  int32_t k = add(m_code->calls, &site);
  int32_t begin = emit(Op::BuiltinBegin, r, 0, 0, k);
  std::vector<int32_t> to_call;
  for (int32_t p = 0; p < shape->positions; ++p) {
    bool raw = (shape->raw >> p) & 1;
    if (raw && !shape->stop_checks) continue;
    int32_t at = emit(Op::ArgBegin, 0, p);
    m_code->code[at].modes = shape->stop_checks ? k_stop_check : 0;
    to_call.push_back(at);
    if (raw) continue;
    int32_t reg = r + 1 + p;
    use_register(reg);
    const CompiledExpression& e = site.argument(static_cast<size_t>(p));
    bool general = !e.ok || e.empty || !e.root || !e.trailing_indices.empty();
    if (general) emit(Op::Evaluate, reg, 0, 0, add(m_code->expressions, &e));
    else node(*e.root, reg);
    at = emit(Op::ArgEnd, reg, p);
    m_code->code[at].modes = static_cast<uint8_t>((general ? k_finished : 0) | (((shape->checked >> p) & 1) ? k_checked : 0));
    to_call.push_back(at);
  }
  int32_t call = emit(Op::CallBuiltin, r, r + 1, shape->positions, k);
  for (int32_t at : to_call) m_code->code[at].k = call;
  m_code->code[begin].c = here();
  use_register(r + shape->positions);
  return true;
}

}  // namespace

void BodyCode::know_layout(uint32_t frame_layout, const std::vector<std::u16string_view>& slot_names) {
  layout = frame_layout;
  layout_slot.assign(static_cast<size_t>(locals), -1);
  for (size_t n = 0; n < names.size(); ++n)
    for (size_t slot = 0; slot < slot_names.size(); ++slot)
      if (names[n]->name == slot_names[slot]) layout_slot[local_of[n]] = static_cast<int32_t>(slot);
}

std::unique_ptr<BodyCode> compile_body(const FlatBody& flat, int32_t count, const CodeOptions& options,
                                       const std::function<const CompiledStatement&(int32_t)>& statement_at) {
  if (flat.empty()) return nullptr;
  return Compiler(flat, count, options, statement_at).run();
}

}  // namespace vesk
