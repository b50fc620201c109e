// The DEF_DLL call thunk under Windows: arguments reach the function in
// its registers and stack slots, results come back from the integer and
// floating-point registers, and in a 32-bit program a stdcall function
// given the wrong number of arguments is caught by the stack check. A
// function that faults comes back with the exception's code.
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "builtins/core/dll_thunk.h"

namespace vesk {
namespace {

extern "C" int __stdcall thunk_add3(int a, int b, int c) { return a * 100 + b * 10 + c; }
extern "C" int __cdecl thunk_add3_c(int a, int b, int c) { return a * 100 + b * 10 + c; }
// Floating-point and integer parameters mixed, more than the registers hold.
extern "C" double __stdcall thunk_mix(int a, double b, float c, long long d, double e, int f) {
  return a + b + c + static_cast<double>(d) + e + f;
}

// Reads through the pointer it is given, as a function declared with a
// number where it takes a pointer does.
extern "C" int __stdcall thunk_read(const volatile int* p) { return *p; }
// Handles its own fault: such an exception never reaches the thunk.
extern "C" int __stdcall thunk_probe(const void* p) { return IsBadReadPtr(p, 4) ? 7 : 8; }

// Slots of the program's pointer width, each value in its low bytes.
struct Image {
  std::vector<uint8_t> bytes;
  template <typename T>
  void add(T value, size_t slots = 1) {
    size_t at = bytes.size();
    bytes.resize(at + slots * sizeof(void*));
    std::memcpy(bytes.data() + at, &value, sizeof value);
  }
  int32_t call(const void* function, int32_t flags, DllRawResult& raw) const {
    return vesk_dll_call(function, bytes.data(), bytes.size(), flags, &raw);
  }
};

TEST(DllThunk, IntegerArgumentsAndResult) {
  Image image;
  image.add(1);
  image.add(2);
  image.add(3);
  DllRawResult raw;
  EXPECT_EQ(image.call(reinterpret_cast<const void*>(&thunk_add3), 0, raw), 0);
  EXPECT_EQ(static_cast<int32_t>(raw.integer), 123);
  EXPECT_EQ(image.call(reinterpret_cast<const void*>(&thunk_add3_c), 1, raw), 0);
  EXPECT_EQ(static_cast<int32_t>(raw.integer), 123);
}

TEST(DllThunk, FloatingAndWideArgumentsAndDoubleResult) {
  Image image;
  size_t wide = sizeof(void*) == 4 ? 2 : 1;
  image.add(1);
  image.add(0.5, wide);
  image.add(0.25f);
  image.add(1000000000000LL, wide);
  image.add(0.125, wide);
  image.add(-2);
  DllRawResult raw;
  EXPECT_EQ(image.call(reinterpret_cast<const void*>(&thunk_mix), 2, raw), 0);
  DllCallImage reader(nullptr);
  Value v = reader.result(parse_dll_definition(u"F(): DOUBLE: a"), raw);
  EXPECT_EQ(v.as_r8(), 1000000000000 - 1 + 0.875);
}

// A floating result that the declaration does not expect is taken off the
// x87 stack: nine such calls leave the next floating result whole.
TEST(DllThunk, AnUnexpectedFloatingResultDoesNotStay) {
  Image image;
  image.add(1);
  image.add(0.5, sizeof(void*) == 4 ? 2 : 1);
  image.add(0.25f);
  image.add(0LL, sizeof(void*) == 4 ? 2 : 1);
  image.add(0.0, sizeof(void*) == 4 ? 2 : 1);
  image.add(0);
  DllRawResult raw;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(image.call(reinterpret_cast<const void*>(&thunk_mix), 0, raw), 0);
  EXPECT_EQ(image.call(reinterpret_cast<const void*>(&thunk_mix), 2, raw), 0);
  DllCallImage reader(nullptr);
  EXPECT_EQ(reader.result(parse_dll_definition(u"F(): DOUBLE: a"), raw).as_r8(), 1.75);
}

TEST(DllThunk, WrongStdcallArgumentCountIsMeasured) {
  if (sizeof(void*) != 4) GTEST_SKIP() << "a 64-bit caller removes the arguments itself";
  Image image;
  image.add(1);
  image.add(2);
  DllRawResult raw;
  // The function removes three arguments where two were given.
  EXPECT_EQ(image.call(reinterpret_cast<const void*>(&thunk_add3), 0, raw), 4);
  // Declared CDECL, a stdcall function leaves the stack short by its own.
  image.add(3);
  EXPECT_EQ(image.call(reinterpret_cast<const void*>(&thunk_add3), 1, raw), 12);
}

TEST(DllThunk, AFaultComesBackAsItsCode) {
  Image image;
  image.add(static_cast<void*>(nullptr));
  image.bytes[0] = 16;  // a pointer into the page at 0, which is never mapped
  DllRawResult raw;
  for (int round = 0; round < 2; ++round) {
    raw = DllRawResult();
    EXPECT_EQ(image.call(reinterpret_cast<const void*>(&thunk_read), 0, raw), 0);
    EXPECT_EQ(raw.exception, 0xC0000005u) << round;
  }
  // The calls after it run as before: the stack and the handler chain are whole.
  raw = DllRawResult();
  EXPECT_EQ(image.call(reinterpret_cast<const void*>(&thunk_probe), 0, raw), 0);
  EXPECT_EQ(raw.exception, 0u);
  EXPECT_EQ(static_cast<int32_t>(raw.integer), 7);
  int value = 42;
  Image good;
  good.add(&value);
  EXPECT_EQ(good.call(reinterpret_cast<const void*>(&thunk_read), 0, raw), 0);
  EXPECT_EQ(static_cast<int32_t>(raw.integer), 42);
}

}  // namespace
}  // namespace vesk
#endif
