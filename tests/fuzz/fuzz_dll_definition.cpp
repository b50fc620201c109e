// Fuzzes the reading of DEF_DLL declarations and the stack image built
// from them: each line is a declaration, read, and when it has no fault,
// laid out with arguments of several kinds; what would come back is read.
// The image must stay within its bound and every field inside its block.
#include <cstdlib>

#include "builtins/core/dll_image.h"
#include "engine/loader/dll_definition.h"
#include "fuzz_support.h"

using namespace vesk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const std::u16string& line : fuzz::lines_of(fuzz::bytes_of(data, size))) {
    DllDefinition d = parse_dll_definition(line);
    for (const DllStructure& s : d.structures) {
      if (s.first + s.count > d.parameters.size()) std::abort();
      for (size_t pointer : {size_t{4}, size_t{8}}) {
        DllStructureLayout layout = dll_structure_layout(d, s, pointer, 16);
        for (size_t offset : layout.offsets)
          if (offset >= layout.size) std::abort();
      }
    }
    if (!d.error.empty()) continue;
    std::vector<Value> arguments;
    for (size_t i = 0; i < d.parameters.size(); ++i) {
      switch (i % 4) {
        case 0: arguments.push_back(Value::i4(static_cast<int32_t>(i) - 2)); break;
        case 1: arguments.push_back(Value::string(line.substr(0, i))); break;
        case 2: arguments.push_back(Value::array_of({Value::r8(1.5), Value::i4(7)})); break;
        default: arguments.push_back(Value::r8(1e300)); break;
      }
    }
    DllCallImage image(nullptr);
    if (image.build(d, arguments).empty()) {
      if (image.bytes().size() > DllCallImage::k_max_bytes) std::abort();
      (void)image.write_back();
    }
  }
  return 0;
}
