// The table of engine configurations and how one is applied.
#include "engine/runtime/engine_choice.h"

#include "engine/runtime/interpreter.h"

namespace vesk {

namespace {

// Each ENGINE line of the .def file becomes one aggregate entry, with its name turned into a
// string by #name; the macro's parameters must stay in the struct's field order.
constexpr EngineChoice k_choices[] = {
#define ENGINE(name, numbers, plans, sites, expressions, names, handed, hashes, about) \
  {#name, numbers, plans, sites, expressions, names, handed, hashes, about},
#include "engine/runtime/engine_choices.def"
#undef ENGINE
};

}  // namespace

std::span<const EngineChoice> engine_choices() { return k_choices; }

// A linear scan with exact string comparison; when two entries share a name, the first one is
// returned.
const EngineChoice* find_engine_choice(std::string_view name) {
  for (const EngineChoice& choice : k_choices)
    if (choice.name == name) return &choice;
  return nullptr;
}

void apply_engine_choice(const EngineChoice& choice, Interpreter& interpreter) {
  interpreter.set_number_functions(choice.number_functions);
  interpreter.set_plans(choice.plans);
  interpreter.set_call_sites(choice.call_sites);
  interpreter.set_compiled_expressions(choice.expressions);
  // The name caches are switched on the interpreter's variable store, not on the interpreter
  // itself.
  interpreter.store().set_name_caches(choice.name_caches);
  interpreter.set_handed_arguments(choice.handed_arguments);
  interpreter.set_hash_instructions(choice.hash_instructions);
}

}  // namespace vesk
