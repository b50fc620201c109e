// The machine side of a DEF_DLL call that needs no Windows: the arguments
// laid out as the stack image the function expects, the buffers that
// pointer, VAR, array and structure arguments point at, the values that go
// back to the script's variables afterwards, and the result read by its
// type. The Windows caller (dll_caller_win32.cpp) loads the library and
// runs the image through the call thunk.
//
// Sizes follow the program's own pointer width. In a 32-bit program every
// argument starts on a 4-byte boundary (DOUBLE and LONGLONG take 8 bytes,
// EXTENDED 12, a VARIANT its 16 bytes); in a 64-bit one every argument is
// one 8-byte slot, EXTENDED is a double and a VARIANT goes by pointer to a
// copy. Structures are blocks passed by pointer; unpacked, each field sits
// on a multiple of its own size (8 at most) and the block's size is a
// multiple of its largest field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/loader/dll_definition.h"
#include "engine/runtime/object_bridge.h"
#include "engine/values/value.h"

namespace vesk {

// What the thunk hands back: the integer registers (EAX:EDX, RAX), the
// floating one (ST0 as its 10 bytes in a 32-bit program, XMM0's low 8
// bytes in a 64-bit one), and the code of an exception that the function
// raised and did not handle itself (0 when it returned).
struct DllRawResult {
  uint64_t integer = 0;
  uint8_t floating[16] = {};
  uint32_t exception = 0;
};

// VARIANT and SAFEARRAY arguments and results need OLE: the Windows
// caller supplies this; without it those types do not fit.
class DllOleMarshal {
 public:
  virtual ~DllOleMarshal() = default;
  virtual size_t variant_size() const = 0;
  // Fills [variant] (zeroed, as VT_EMPTY) from [value]; false when it
  // cannot be put there.
  virtual bool to_variant(const Value& value, void* variant) = 0;
  virtual Value from_variant(const void* variant) = 0;
  virtual void clear_variant(void* variant) = 0;
  // A new safe array from an array value, or null.
  virtual void* to_safearray(const Value& value) = 0;
  virtual Value from_safearray(const void* array) = 0;
  virtual void destroy_safearray(void* array) = 0;
};

// Where the fields of one structure sit, for a program whose pointers are
// [pointer_size] bytes wide.
struct DllStructureLayout {
  std::vector<size_t> offsets;
  size_t size = 0;
};
DllStructureLayout dll_structure_layout(const DllDefinition& definition, const DllStructure& structure,
                                        size_t pointer_size, size_t variant_size);

// The 80-bit x87 form of [value] and back.
void double_to_extended(double value, uint8_t out[10]);
double extended_to_double(const uint8_t in[10]);

class DllCallImage {
 public:
  static constexpr size_t k_max_bytes = 2048;

  explicit DllCallImage(DllOleMarshal* ole) : m_ole(ole) {}
  ~DllCallImage();
  DllCallImage(const DllCallImage&) = delete;
  DllCallImage& operator=(const DllCallImage&) = delete;

  // Lays out [arguments] by [definition]; a parameter without an argument
  // gets 0. Answers empty, or the message of the argument that does not fit.
  std::u16string build(const DllDefinition& definition, std::span<const Value> arguments);
  // The image, a whole number of slots.
  std::span<const std::byte> bytes() const { return m_image; }
  // The result of the call by the definition's result type.
  Value result(const DllDefinition& definition, const DllRawResult& raw) const;
  // After the call: what the VAR arguments, arrays and structure fields now
  // hold, each for its argument.
  std::vector<DllCallOutcome::WriteBack> write_back() const;

 private:
  // A value that goes back to argument [argument] from [data].
  struct Back {
    size_t argument;
    DllParameter parameter;
    const std::byte* data;
    size_t count;   // elements of an array, bytes or units of a text buffer
    bool array;
  };

  std::byte* scratch(size_t bytes);
  // Appends [bytes] of [data] to the image, padded to whole slots.
  bool append(const void* data, size_t bytes);
  bool append_pointer(const void* pointer) { return append(&pointer, sizeof pointer); }
  std::u16string add_argument(const DllParameter& p, const Value& value, size_t index);
  std::u16string add_structure(const DllDefinition& d, const DllStructure& s, std::span<const Value> arguments,
                               size_t first_argument);
  // Puts [value] at [at] as a field of [p]'s type; false when it does not fit.
  bool store_field(const DllParameter& p, const Value& value, std::byte* at);
  Value read_field(const DllParameter& p, const std::byte* at) const;

  DllOleMarshal* m_ole;
  std::vector<std::byte> m_image;
  std::vector<std::unique_ptr<std::byte[]>> m_scratch;
  std::vector<void*> m_variants;    // cleared at the end
  std::vector<void*> m_safearrays;  // destroyed at the end
  std::vector<void**> m_safearray_slots;  // VAR SAFEARRAY: what the callee left
  std::vector<Back> m_back;
  void* m_result_variant = nullptr;
  bool m_overflow = false;
};

}  // namespace vesk
