// Laying out DEF_DLL arguments as a stack image and reading back what the
// function left in them.
#include "builtins/core/dll_image.h"

#include <cmath>
#include <cstring>

#include "engine/values/conversion.h"
#include "platform/platform.h"
#include "support/messages.h"

namespace vesk {
namespace {

// Lays out a DEF_DLL call's arguments as a stack image for the call thunk, then reads back the
// result and whatever the callee left in the arguments. build walks the definition's parameters
// and hands each plain parameter to add_argument, and each structure to add_structure. Both use
// store_field to turn a value into bytes at a given place. Anything passed by pointer lives in
// zeroed scratch buffers owned by the image. Array, by-reference and structure fields are recorded
// in m_back, so write_back can decode them with read_field after the call. The order is build, the
// call, then result and write_back, all before the image is destroyed.
constexpr size_t k_pointer = sizeof(void*);
constexpr bool k_x87_extended = k_pointer == 4;  // a 64-bit program passes EXTENDED as a double

// Bytes one field takes inside a structure or array. On 32-bit, EXTENDED is the 10-byte x87 value
// padded to 12; on 64-bit it is an 8-byte double. A pointer-sized DWORD takes 8 bytes on 64-bit.
// Texts, the safe array and any code not listed take one pointer.
size_t field_size(const DllParameter& p, size_t pointer_size, size_t variant_size) {
  switch (p.code) {
    case k_dll_int: case k_dll_float: return 4;
    case k_dll_double: case k_dll_longlong: return 8;
    case k_dll_word: case k_dll_wchar: return 2;
    case k_dll_dword: return p.pointer_sized ? pointer_size : 4;
    case k_dll_byte: case k_dll_char: return 1;
    case k_dll_extended: return pointer_size == 4 ? 12 : 8;
    case k_dll_variant: return variant_size;
    default: return pointer_size;  // the texts and the safe array go by pointer
  }
}

// Natural alignment, capped at 8. A 16-byte VARIANT aligns to 8, and the 12-byte x87 EXTENDED
// aligns to 4.
size_t field_alignment(const DllParameter& p, size_t size) {
  if (p.code == k_dll_extended && size == 12) return 4;
  return std::min<size_t>(size, 8);
}

// Rounds n up to a multiple of to, which must not be zero: round_up(5, 4) is 8 and round_up(8, 4)
// stays 8.
size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }

// An integer argument within [low, high] (both ends inclusive).
bool integer_in(const Value& value, int64_t low, int64_t high, int64_t& out) {
  // A value that does not convert counts as out of range, and out is left unchanged.
  Converted<int64_t> c = to_i8(value);
  if (!c.ok() || *c < low || *c > high) return false;
  out = *c;
  return true;
}

// A pointer argument of a text type given a number 0, or Null, is a null
// pointer: `FindWindowA(0, "title")`.
bool null_pointer(const Value& value) {
  if (value.is_null()) return true;
  // Only numeric kinds count here, so a text such as "0" is still passed as text.
  if (!value.is_numeric_kind()) return false;
  Converted<double> d = to_double(value);
  return d.ok() && *d == 0;
}

template <typename T>
T load(const std::byte* at) {
  // memcpy reads a value of any alignment; packed structure offsets can be odd.
  T v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// A null pointer reads as an empty text; otherwise the bytes up to the first zero.
Value ansi_at(const char* text) { return Value::ansi_string(text ? std::string(text) : std::string()); }

Value wide_at(const char16_t* text) {
  if (!text) return Value::string(u"");
  return Value::string(std::u16string_view(text));
}

std::u16string text_of(const Value& value) {
  // A value with no text conversion becomes an empty text instead of an error.
  Converted<std::u16string> t = to_text(value);
  return t.ok() ? *t : std::u16string();
}

}  // namespace

// Offsets follow the fields from structure.first onward. Example on 64-bit with BYTE, DWORD, BYTE:
// unpacked gives offsets 0, 4, 8, and the size 9 rounds to 12 by the widest alignment, 4. Packed
// gives 0, 1, 5 with size 6 and no padding.
DllStructureLayout dll_structure_layout(const DllDefinition& definition, const DllStructure& structure,
                                        size_t pointer_size, size_t variant_size) {
  DllStructureLayout layout;
  size_t widest = 1;
  for (size_t i = structure.first; i < structure.first + structure.count; ++i) {
    const DllParameter& p = definition.parameters[i];
    size_t size = field_size(p, pointer_size, variant_size);
    if (definition.packed) {
      // A packed EXTENDED keeps only its ten bytes.
      if (p.code == k_dll_extended && size == 12) size = 10;
      layout.offsets.push_back(layout.size);
      layout.size += size;
      continue;
    }
    size_t align = field_alignment(p, size);
    widest = std::max(widest, align);
    layout.size = round_up(layout.size, align);
    layout.offsets.push_back(layout.size);
    layout.size += size;
  }
  // Trailing padding makes the size a multiple of the widest field alignment, as a C compiler
  // would lay the structure out.
  if (!definition.packed) layout.size = round_up(layout.size, widest);
  return layout;
}

// Writes the x87 80-bit form: a 64-bit mantissa whose integer bit is bit 63, then sign and a
// 15-bit exponent biased by 16383. For 1.0, the double exponent 1023 becomes 16383 (0x3FFF) and
// the mantissa is 1<<63. A zero keeps only its sign bit.
void double_to_extended(double value, uint8_t out[10]) {
  std::memset(out, 0, 10);
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint16_t sign = static_cast<uint16_t>((bits >> 63) << 15);
  int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  uint64_t mantissa = 0;
  uint16_t top = sign;
  if (exponent == 0x7FF) {  // infinity, NaN
    top |= 0x7FFF;
    // The double's fraction moves to the top of the mantissa, so a NaN keeps its payload bits.
    mantissa = (uint64_t{1} << 63) | (fraction << 11);
  } else if (exponent != 0) {
    top |= static_cast<uint16_t>(exponent - 1023 + 16383);
    mantissa = (uint64_t{1} << 63) | (fraction << 11);
  } else if (fraction != 0) {  // a subnormal double is a normal extended
    // Shifts until the hidden bit (bit 52) is set, lowering the exponent once per shift. For the
    // smallest subnormal, fraction 1 needs 52 shifts, giving the unbiased exponent -1074.
    int shift = 0;
    while (!(fraction & (uint64_t{1} << 52))) fraction <<= 1, ++shift;
    top |= static_cast<uint16_t>(1 - 1023 - shift + 16383);
    mantissa = fraction << 11;
  }
  std::memcpy(out, &mantissa, 8);
  std::memcpy(out + 8, &top, 2);
}

// The value is mantissa × 2^(exponent − 16383 − 63). For top 0x3FFF and mantissa 1<<63 this gives
// 2^63 × 2^-63 = 1.0. ldexp rounds to double, overflowing to infinity or underflowing to zero.
double extended_to_double(const uint8_t in[10]) {
  uint64_t mantissa;
  uint16_t top;
  std::memcpy(&mantissa, in, 8);
  std::memcpy(&top, in + 8, 2);
  double sign = (top & 0x8000) ? -1.0 : 1.0;
  int exponent = top & 0x7FFF;
  // Shifting out the integer bit leaves only the fraction bits: if any are set the value is a NaN,
  // otherwise it is an infinity.
  if (exponent == 0x7FFF) return (mantissa << 1) ? std::nan("") : sign * INFINITY;
  if (exponent == 0 && mantissa == 0) return sign * 0.0;
  return sign * std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
}

DllCallImage::~DllCallImage() {
  // The lists are filled only when m_ole is set. Each by-reference safe-array slot is read now, so
  // the array it holds after the call is destroyed, even if the callee put in a different one.
  if (!m_ole) return;
  for (void* v : m_variants) m_ole->clear_variant(v);
  for (void* a : m_safearrays) m_ole->destroy_safearray(a);
  for (void** slot : m_safearray_slots)
    if (*slot) m_ole->destroy_safearray(*slot);
}

std::byte* DllCallImage::scratch(size_t bytes) {
  // Zeroed, and never smaller than a slot: a callee may read a whole word.
  m_scratch.push_back(std::make_unique<std::byte[]>(std::max<size_t>(bytes, 16)));
  return m_scratch.back().get();
}

// Pads with zeros to a whole number of pointer-sized slots: on 32-bit, a 2-byte WORD takes 4
// bytes. Past k_max_bytes, the image is left unchanged, m_overflow is set and the call returns
// false. build checks m_overflow after each argument.
bool DllCallImage::append(const void* data, size_t bytes) {
  size_t at = m_image.size();
  size_t end = round_up(at + bytes, k_pointer);
  if (end > k_max_bytes) return !(m_overflow = true);
  m_image.resize(end);
  std::memcpy(m_image.data() + at, data, bytes);
  return true;
}

// Returns false when the value does not convert or does not fit the type.
bool DllCallImage::store_field(const DllParameter& p, const Value& value, std::byte* at) {
  int64_t n = 0;
  switch (p.code) {
    case k_dll_int: {
      // Both signed and unsigned readings are accepted, so -1 and 4294967295 both store as the
      // bits FFFFFFFF.
      if (!integer_in(value, INT32_MIN, UINT32_MAX, n)) return false;
      uint32_t v = static_cast<uint32_t>(n);
      std::memcpy(at, &v, 4);
      return true;
    }
    case k_dll_dword: {
      // A pointer-sized DWORD on 64-bit takes any 64-bit integer, with no range check.
      if (p.pointer_sized && k_pointer == 8) {
        Converted<int64_t> c = to_i8(value);
        if (!c.ok()) return false;
        std::memcpy(at, &*c, 8);
        return true;
      }
      if (!integer_in(value, INT32_MIN, UINT32_MAX, n)) return false;
      uint32_t v = static_cast<uint32_t>(n);
      std::memcpy(at, &v, 4);
      return true;
    }
    case k_dll_word: case k_dll_wchar: {
      // A text gives its first UTF-16 unit: "AB" stores 0x41, and an empty text stores 0.
      if (p.code == k_dll_wchar && value.is_any_string()) {
        std::u16string t = text_of(value);
        n = t.empty() ? 0 : t[0];
      } else if (!integer_in(value, INT16_MIN, UINT16_MAX, n)) {
        return false;
      }
      uint16_t v = static_cast<uint16_t>(n);
      std::memcpy(at, &v, 2);
      return true;
    }
    case k_dll_byte: case k_dll_char: {
      if (p.code == k_dll_char && value.is_any_string()) {
        // The text is converted to ANSI first, and its first byte is stored.
        std::string t = platform::utf16_to_ansi(text_of(value));
        n = t.empty() ? 0 : static_cast<uint8_t>(t[0]);
      } else if (!integer_in(value, INT8_MIN, UINT8_MAX, n)) {
        return false;
      }
      *at = static_cast<std::byte>(n);
      return true;
    }
    case k_dll_longlong: {
      Converted<int64_t> c = to_i8(value);
      if (!c.ok()) return false;
      std::memcpy(at, &*c, 8);
      return true;
    }
    case k_dll_float: {
      Converted<float> c = to_float(value);
      if (!c.ok()) return false;
      std::memcpy(at, &*c, 4);
      return true;
    }
    case k_dll_double: case k_dll_extended: {
      Converted<double> c = to_double(value);
      if (!c.ok()) return false;
      // Only a 32-bit program writes the 10-byte x87 form; a 64-bit one writes a plain double.
      if (p.code == k_dll_extended && k_x87_extended) {
        double_to_extended(*c, reinterpret_cast<uint8_t*>(at));
      } else {
        std::memcpy(at, &*c, 8);
      }
      return true;
    }
    case k_dll_string: case k_dll_pchar: {
      void* pointer = nullptr;
      // The copy gets a zero after it because the scratch buffer is zeroed; a 0 or Null argument
      // becomes a null pointer.
      if (!null_pointer(value)) {
        std::string t = platform::utf16_to_ansi(text_of(value));
        std::byte* buffer = scratch(t.size() + 1);
        std::memcpy(buffer, t.data(), t.size());
        pointer = buffer;
      }
      std::memcpy(at, &pointer, k_pointer);
      return true;
    }
    case k_dll_wstring: case k_dll_pwchar: {
      void* pointer = nullptr;
      if (!null_pointer(value)) {
        std::u16string t = text_of(value);
        std::byte* buffer = scratch((t.size() + 1) * 2);
        std::memcpy(buffer, t.data(), t.size() * 2);
        pointer = buffer;
      }
      std::memcpy(at, &pointer, k_pointer);
      return true;
    }
    case k_dll_variant:
      // The VARIANT is built in place and remembered, so the destructor clears it.
      if (!m_ole || !m_ole->to_variant(value, at)) return false;
      m_variants.push_back(at);
      return true;
    case k_dll_safearray: {
      if (!m_ole) return false;
      void* array = m_ole->to_safearray(value);
      if (!array) return false;
      // Remembered so the destructor destroys the array after the call.
      m_safearrays.push_back(array);
      std::memcpy(at, &array, k_pointer);
      return true;
    }
    default:
      return false;
  }
}

// Decodes a field for write-back and array elements. INT reads as signed, while DWORD reads as a
// non-negative double. Text fields follow whatever pointer the field holds now.
Value DllCallImage::read_field(const DllParameter& p, const std::byte* at) const {
  switch (p.code) {
    case k_dll_int: return Value::i4(load<int32_t>(at));
    case k_dll_float: return Value::r8(load<float>(at));
    case k_dll_double: return Value::r8(load<double>(at));
    case k_dll_extended:
      return Value::r8(k_x87_extended ? extended_to_double(reinterpret_cast<const uint8_t*>(at)) : load<double>(at));
    case k_dll_word: return Value::word(load<uint16_t>(at));
    case k_dll_dword:
      if (p.pointer_sized && k_pointer == 8) return Value::r8(static_cast<double>(load<int64_t>(at)));
      return Value::r8(load<uint32_t>(at));
    case k_dll_byte: return Value::byte(load<uint8_t>(at));
    case k_dll_char: return Value::string(platform::ansi_to_utf16(std::string(1, load<char>(at))));
    case k_dll_wchar: return Value::string(std::u16string(1, load<char16_t>(at)));
    case k_dll_longlong: return Value::i8(load<int64_t>(at));
    case k_dll_string: case k_dll_pchar: return ansi_at(load<const char*>(at));
    case k_dll_wstring: case k_dll_pwchar: return wide_at(load<const char16_t*>(at));
    case k_dll_variant: return m_ole ? m_ole->from_variant(at) : Value();
    case k_dll_safearray: {
      const void* array = load<const void*>(at);
      return m_ole && array ? m_ole->from_safearray(array) : Value();
    }
    default: return Value::byte(0);
  }
}

// Returns an empty text on success, otherwise the mismatch message. An array goes as a pointer to
// its elements laid out contiguously. A by-reference parameter goes as a pointer to a buffer
// holding one value or a text. Any other value is copied into the image itself.
std::u16string DllCallImage::add_argument(const DllParameter& p, const Value& value, size_t index) {
  const std::u16string mismatch = message(MessageId::DllArgumentMismatch);
  size_t variant_size = m_ole ? m_ole->variant_size() : 16;
  // An empty array still gets a 16-byte zeroed buffer and a valid pointer, because scratch never
  // allocates less.
  if (p.array) {
    if (!value.is_array()) return mismatch;
    const std::vector<Value>& elements = value.as_array().elements;
    size_t size = field_size(p, k_pointer, variant_size);
    std::byte* buffer = scratch(elements.size() * size);
    for (size_t i = 0; i < elements.size(); ++i)
      if (!store_field(p, elements[i], buffer + i * size)) return mismatch;
    m_back.push_back({index, p, buffer, elements.size(), true});
    append_pointer(buffer);
    return {};
  }
  if (p.by_reference) {
    std::byte* buffer = nullptr;
    size_t count = 1;
    // The buffer holds exactly the text plus its zero, and count caps how far write_back reads.
    if (p.code == k_dll_string || p.code == k_dll_pchar) {
      std::string t = platform::utf16_to_ansi(text_of(value));
      buffer = scratch(t.size() + 1);
      std::memcpy(buffer, t.data(), t.size());
      count = t.size() + 1;
    } else if (p.code == k_dll_wstring || p.code == k_dll_pwchar) {
      std::u16string t = text_of(value);
      buffer = scratch((t.size() + 1) * 2);
      std::memcpy(buffer, t.data(), t.size() * 2);
      count = t.size() + 1;
    } else if (p.code == k_dll_safearray) {
      if (!m_ole) return mismatch;
      buffer = scratch(k_pointer);
      // A non-array value passes a slot holding null, into which the callee can put an array.
      void* array = value.is_array() ? m_ole->to_safearray(value) : nullptr;
      if (value.is_array() && !array) return mismatch;
      std::memcpy(buffer, &array, k_pointer);
      m_safearray_slots.push_back(reinterpret_cast<void**>(buffer));
    } else {
      // At least 16 bytes, even for a BYTE, so a callee that writes a whole word stays inside the
      // buffer.
      buffer = scratch(std::max<size_t>(field_size(p, k_pointer, variant_size), 16));
      if (!store_field(p, value, buffer)) return mismatch;
    }
    m_back.push_back({index, p, buffer, count, false});
    append_pointer(buffer);
    return {};
  }
  if (p.code == k_dll_variant && k_pointer == 8) {
    // A VARIANT is larger than a slot: the callee gets a pointer to a copy.
    std::byte* buffer = scratch(variant_size);
    if (!store_field(p, value, buffer)) return mismatch;
    append_pointer(buffer);
    return {};
  }
  // Small types fill a whole slot: on 32-bit, a BYTE 7 goes in as 07 00 00 00. On 32-bit, a
  // VARIANT goes inline at its full size.
  std::byte* slot = scratch(std::max<size_t>(field_size(p, k_pointer, variant_size), k_pointer));
  if (!store_field(p, value, slot)) return mismatch;
  size_t bytes = p.code == k_dll_variant ? variant_size : field_size(p, k_pointer, variant_size);
  append(slot, std::max(bytes, k_pointer));
  return {};
}

// first_argument is the index of the structure's first parameter, so field i takes argument
// first_argument + i. A missing argument is 0. Every field is recorded for write-back, and the
// callee receives the block's address.
std::u16string DllCallImage::add_structure(const DllDefinition& d, const DllStructure& s,
                                           std::span<const Value> arguments, size_t first_argument) {
  size_t variant_size = m_ole ? m_ole->variant_size() : 16;
  DllStructureLayout layout = dll_structure_layout(d, s, k_pointer, variant_size);
  std::byte* block = scratch(layout.size);
  for (size_t i = 0; i < s.count; ++i) {
    size_t index = first_argument + i;
    const DllParameter& p = d.parameters[s.first + i];
    Value value = index < arguments.size() ? arguments[index] : Value::i4(0);
    if (!store_field(p, value, block + layout.offsets[i])) return message(MessageId::DllArgumentMismatch);
    m_back.push_back({index, p, block + layout.offsets[i], 1, false});
  }
  append_pointer(block);
  return {};
}

// i moves past a whole structure at once. A missing argument becomes the integer 0. The first
// error stops the build and is returned.
std::u16string DllCallImage::build(const DllDefinition& d, std::span<const Value> arguments) {
  for (size_t i = 0; i < d.parameters.size();) {
    const DllParameter& p = d.parameters[i];
    std::u16string error;
    if (p.structure >= 0) {
      const DllStructure& s = d.structures[static_cast<size_t>(p.structure)];
      error = add_structure(d, s, arguments, i);
      i += s.count;
    } else {
      error = add_argument(p, i < arguments.size() ? arguments[i] : Value::i4(0), i);
      ++i;
    }
    if (!error.empty()) return error;
    if (m_overflow) return message(MessageId::DllImageTooLarge);
  }
  if (d.result == k_dll_variant || d.result == k_dll_safearray) {
    // The callee fills the result through a pointer behind the arguments.
    if (!m_ole) return message(MessageId::DllResultWrong);
    // Registered in m_variants so the destructor clears the result too.
    std::byte* variant = scratch(m_ole->variant_size());
    m_variants.push_back(variant);
    m_result_variant = variant;
    append_pointer(variant);
  }
  if (m_overflow) return message(MessageId::DllImageTooLarge);
  return {};
}

// On 32-bit, a floating result arrives as the x87 80-bit value even for FLOAT; on 64-bit, the
// register bytes are read as a float or a double. INT keeps the low 32 bits as signed, and a null
// text pointer gives an empty text.
Value DllCallImage::result(const DllDefinition& d, const DllRawResult& raw) const {
  const uint8_t* fp = raw.floating;
  auto floating = [&](bool single) -> double {
    if (k_x87_extended) return extended_to_double(fp);
    if (single) return load<float>(reinterpret_cast<const std::byte*>(fp));
    return load<double>(reinterpret_cast<const std::byte*>(fp));
  };
  uintptr_t pointer = static_cast<uintptr_t>(raw.integer);
  switch (d.result) {
    case k_dll_int: return Value::i4(static_cast<int32_t>(raw.integer));
    case k_dll_float: return Value::r8(floating(true));
    case k_dll_double: case k_dll_extended: return Value::r8(floating(false));
    case k_dll_string: case k_dll_pchar: return ansi_at(reinterpret_cast<const char*>(pointer));
    case k_dll_word: return Value::word(static_cast<uint16_t>(raw.integer));
    case k_dll_dword:
      if (d.result_pointer_sized && k_pointer == 8) return Value::r8(static_cast<double>(static_cast<int64_t>(raw.integer)));
      return Value::r8(static_cast<uint32_t>(raw.integer));
    case k_dll_byte: return Value::byte(static_cast<uint8_t>(raw.integer));
    case k_dll_longlong: return Value::i8(static_cast<int64_t>(raw.integer));
    case k_dll_wstring: case k_dll_pwchar: return wide_at(reinterpret_cast<const char16_t*>(pointer));
    case k_dll_variant: case k_dll_safearray:
      // VARIANT and SAFEARRAY results are both read from the result VARIANT that build placed
      // behind the arguments.
      return m_ole && m_result_variant ? m_ole->from_variant(m_result_variant) : Value();
    default: return Value::byte(0);
  }
}

// Gives one entry per m_back record, in argument order, pairing the argument index with its value
// after the call.
std::vector<DllCallOutcome::WriteBack> DllCallImage::write_back() const {
  std::vector<DllCallOutcome::WriteBack> out;
  size_t variant_size = m_ole ? m_ole->variant_size() : 16;
  for (const Back& b : m_back) {
    const DllParameter& p = b.parameter;
    if (b.array) {
      size_t size = field_size(p, k_pointer, variant_size);
      std::vector<Value> elements;
      // Each element is decoded again at its offset, so the array keeps its original length.
      for (size_t i = 0; i < b.count; ++i) elements.push_back(read_field(p, b.data + i * size));
      out.push_back({b.argument, Value::array_of(std::move(elements))});
    } else if (p.by_reference && p.structure < 0 && (p.code == k_dll_string || p.code == k_dll_pchar)) {
      // The buffer itself, up to its first zero.
      const char* text = reinterpret_cast<const char*>(b.data);
      // strnlen stops at count, so a buffer the callee filled without a zero still yields count
      // characters.
      out.push_back({b.argument, Value::ansi_string(std::string(text, strnlen(text, b.count)))});
    } else if (p.by_reference && p.structure < 0 && (p.code == k_dll_wstring || p.code == k_dll_pwchar)) {
      const char16_t* text = reinterpret_cast<const char16_t*>(b.data);
      // The wide buffer is read the same way: up to the first zero, or count units at most.
      size_t n = 0;
      while (n < b.count && text[n]) ++n;
      out.push_back({b.argument, Value::string(std::u16string_view(text, n))});
    } else if (p.by_reference && p.structure < 0 && p.code == k_dll_variant) {
      out.push_back({b.argument, m_ole ? m_ole->from_variant(b.data) : Value()});
    } else {
      out.push_back({b.argument, read_field(p, b.data)});
    }
  }
  return out;
}

}  // namespace vesk
