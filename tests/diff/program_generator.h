// Random but well-formed scripts from a small grammar, driven by bytes:
// arithmetic, texts, arrays, hash tables, user functions and procedures,
// functions that only compute on numbers, loops with BREAK and CONTINUE,
// IF in both forms, SELECT, and TRY with errors raised inside. Every
// program ends soon: each loop pass counts against one global budget, and
// every call passes a depth that counts down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::diff {

// Where the generator's decisions come from: the bytes in order, then
// zeros. Choice 0 is always the simplest one (a literal, no statement, the
// end of a list), so a short input makes a short program.
class Choices {
 public:
  explicit Choices(std::string_view bytes) : m_bytes(bytes) {}
  // A number in [0, count), count at most 256.
  int below(int count);
  // True with about [percent] in 100, false once the bytes are used up.
  bool chance(int percent) { return below(100) >= 100 - percent; }

 private:
  std::string_view m_bytes;
  size_t m_next = 0;
};

// The source lines of a program made from [choices].
std::vector<std::string> generate_program(Choices& choices);

// [size] bytes drawn from [seed], for runs without a fuzzer.
std::string seed_bytes(uint32_t seed, size_t size = 3000);

}  // namespace vesk::diff
