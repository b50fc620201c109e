// The engine configurations: which of the interpreter's switchable
// shortcuts a run takes. The product runs "default"; the tests run the
// same scripts under the others and compare what they print and report.
#pragma once

#include <span>
#include <string_view>

namespace vesk {

class Interpreter;

struct EngineChoice {
  std::string_view name;
  bool number_functions = true;  // arithmetic-only functions run on doubles
  bool plans = true;             // a body's code tries number plans first
  bool call_sites = true;        // a call site remembers what its name calls
  bool expressions = true;       // expressions run as instructions, not by the tree-walking evaluation
  bool name_caches = true;       // names remember their global variable; recycled frames their locals
  bool handed_arguments = true;  // a built-in call's arguments are evaluated by the body's code
  bool hash_instructions = true;  // a hash table's element is read and written by an instruction of its own
  std::string_view about;
};

// Every configuration, "default" first (engine_choices.def).
std::span<const EngineChoice> engine_choices();

// The configuration called [name], or nullptr.
const EngineChoice* find_engine_choice(std::string_view name);

// Sets [interpreter]'s switches as [choice] says; before a load, so that
// the load settles its shortcuts that way.
void apply_engine_choice(const EngineChoice& choice, Interpreter& interpreter);

}  // namespace vesk
