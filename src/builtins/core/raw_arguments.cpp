// Raw-text arguments: resolving the variable or array that an argument's
// source text names.
#include "builtins/core/builtin_context.h"
#include "engine/runtime/frame_host.h"
#include "support/messages.h"
#include "support/text.h"

namespace vesk {

// A name with a dot is upper-cased as a whole, and a leading "GLOBAL." (seven units) is dropped;
// "global.Count" gives "COUNT", while an undotted name keeps its case.
std::u16string store_name(std::u16string_view written) {
  bool dotted = written.find(u'.') != std::u16string_view::npos;
  std::u16string name = dotted ? ascii_upper(written) : std::u16string(written);
  if (starts_with(name, u"GLOBAL.")) name.erase(0, 7);
  return name;
}

// The argument must compile to one bare name with no indices after it. Each of the name's own
// indices is evaluated in order, and the values are kept for the store. The first failure ends the
// call, and an expression error is reported only when the frame holds none yet.
std::optional<RawReference> raw_reference(BuiltinContext& ctx, int k) {
  const CompiledExpression& e = ctx.site.argument(k);
  if (!e.ok || !e.root || e.root->op != ExprOp::Name || !e.trailing_indices.empty()) {
    ctx.fail(message(MessageId::InvalidVariableName, ctx.site.arguments[k]));
    return std::nullopt;
  }
  RawReference ref;
  ref.name = store_name(e.root->name->name);
  FrameHost host(ctx.interpreter, ctx.frame);
  for (const ExprPtr& index : e.root->name->indices) {
    Completion r = evaluate_part(*index, host);
    if (r.failed() || ctx.frame.error) {
      if (!ctx.frame.error) host.report_expression_error();
      ctx.failed = true;
      return std::nullopt;
    }
    ref.indices.push_back(std::move(r.value));
  }
  return ref;
}

// A variable of the argument's raw name that is an array is copied under the global lock.
// Otherwise the argument is evaluated, and its result must be an array.
std::unique_ptr<RawArray> raw_array_elements(BuiltinContext& ctx, int k) {
  const std::u16string& source = ctx.site.arguments[k];
  {
    // The block ends the lock before the argument is evaluated.
    std::lock_guard lock(ctx.interpreter.store().global_lock());
    if (Variable* var = ctx.interpreter.store().find_variable(ctx.frame, raw_name(ctx, k)); var && var->is_array())
      return std::make_unique<RawArray>(var->values);
  }
  Completion r = ctx.interpreter.evaluate_in(ctx.site.argument(k), ctx.frame);
  if (r.failed() || ctx.frame.error) {
    ctx.failed = true;
    return nullptr;
  }
  if (!r.value.is_array()) {
    ctx.fail(message(MessageId::NotAnArray, source));
    return nullptr;
  }
  return std::make_unique<RawArray>(std::move(r.value));
}

}  // namespace vesk
