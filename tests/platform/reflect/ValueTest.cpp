// Values and converters: comparison rules and conversions, copies and
// resets, enum and flag converters, and the defined numeric conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "SampleClasses.h"
#include "platform/memory/MemoryManager.h"
#include "platform/reflect/ValueConvert.h"

namespace {

// Checks Value comparison, copying and reset, the enum and flag converters, and numeric
// conversions against worked cases. The helpers scalar and text build operands, and compare
// returns a three-way result whose second argument is either this constant, for the whole value,
// or one element index. Arrays, texts and custom values take storage from MEM_TEMP, so the tests
// reset them with that same pool.
constexpr unsigned kAllFlags = ~0u;

// Stores the number inside the value itself, so the result needs no reset. Types without a case of
// their own are written through i32, which for VAL_FLOAT32 sets the bits and not the number;
// callers wanting a float assign f32 afterwards.
Value scalar(e_ValueType t, long long v) {
  Value x;
  ValueType vt(t, 1);
  x.setup(&vt, MEM_TEMP);
  switch (t) {
    case VAL_INT8: x.data.data.i8 = (signed char)v; break;
    case VAL_UINT8:
    case VAL_BOOL: x.data.data.u8 = (unsigned char)v; break;
    case VAL_UINT16: x.data.data.u16 = (unsigned short)v; break;
    default: x.data.data.i32 = (int)v; break;
  }
  return x;
}

// Duplicates the string in MEM_TEMP, so the caller must reset the value with that pool. With
// custom set, the type is a custom one with a null converter, which is how a custom value still in
// text form is represented.
Value text(const char* s, bool custom = false) {
  Value x;
  if (custom) x.type = ValueType(static_cast<const CustomValueType*>(nullptr));
  else x.type = ValueType(VAL_STRING, 0);
  x.data.data.str = ValueData::dupString(s, MEM_TEMP);
  return x;
}

// The second operand is converted to the first one's type, so swapping operands can change the
// answer: INT32 -1 against UINT8 255 gives -1, but UINT8 255 against INT32 -1 gives 0.
TEST(ValueCompare, ConversionsBetweenIntegralTypes) {
  struct Case { e_ValueType ta; long long a; e_ValueType tb; long long b; int sign; };
  static const Case kCases[] = {
      {VAL_UINT16, 1, VAL_INT32, 65537, 0},   // other truncated to 16 bits
      {VAL_INT32, -1, VAL_UINT8, 255, -1},    // 255 widened, -1 signed
      {VAL_UINT8, 255, VAL_INT32, -1, 0},     // other truncated to 8 bits
      {VAL_INT8, -1, VAL_UINT8, 255, 0},
      {VAL_UINT32, 1, VAL_INT8, -1, -1},      // -1 sign-extended then unsigned
      {VAL_INT32, 5, VAL_INT32, 4, 1},
      {VAL_BOOL, 1, VAL_INT32, 1, -1},        // incompatible: by type number
      {VAL_INT32, 1, VAL_BOOL, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(ValueType::getTypeName(c.ta)) + " vs " + ValueType::getTypeName(c.tb));
    Value a = scalar(c.ta, c.a), b = scalar(c.tb, c.b);
    int r = a.compare(&b, kAllFlags);
    // Reduces a result of any size to -1, 0 or 1, as only the sign is compared.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
  EXPECT_TRUE(ValueType::compatableTypes(VAL_INT8, VAL_UINT8));
  EXPECT_FALSE(ValueType::compatableTypes_Cast(VAL_UINT8, VAL_INT8));
  EXPECT_TRUE(ValueType::compatableTypes_Cast(VAL_FLOAT32, VAL_INT64));
  // The cast check has a direction: this pair passes and the swapped pair below fails.
  EXPECT_TRUE(ValueType::compatableTypes_Cast(VAL_UTF16, VAL_STRING));
  EXPECT_FALSE(ValueType::compatableTypes_Cast(VAL_STRING, VAL_UTF16));
}

TEST(ValueCompare, FloatsNaNAndArrays) {
  Value a, b;
  ValueType f3(VAL_FLOAT32, 3);
  a.setup(&f3, MEM_TEMP);
  b.setup(&f3, MEM_TEMP);
  float* x = static_cast<float*>(a.data.data.p);
  float* y = static_cast<float*>(b.data.data.p);
  // NaN is neither less nor greater than anything, so this element counts as equal and the
  // comparison moves on to element 2.
  x[1] = y[1] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(a.compare(&b, kAllFlags), 0);
  EXPECT_EQ(a.compare(&b, 1), 0);
  x[2] = 1.0f;
  EXPECT_EQ(a.compare(&b, kAllFlags), 1);
  EXPECT_EQ(a.compare(&b, 2), 1);
  EXPECT_EQ(a.compare(&b, 5), 0);  // out of range
  // Unequal counts order by count.
  Value c;
  ValueType f2(VAL_FLOAT32, 2);
  c.setup(&f2, MEM_TEMP);
  EXPECT_EQ(a.compare(&c, kAllFlags), 1);
  EXPECT_EQ(c.compare(&a, kAllFlags), -1);
  // Single NaN against a number counts as equal, too.
  Value n = scalar(VAL_FLOAT32, 0), m = scalar(VAL_FLOAT32, 0);
  n.data.data.f32 = NAN;
  m.data.data.f32 = 3.0f;
  EXPECT_EQ(n.compare(&m, kAllFlags), 0);
  a.reset(MEM_TEMP);
  b.reset(MEM_TEMP);
  c.reset(MEM_TEMP);
}

// A null text equals an empty one. Plain texts compare by byte, so 'a' (97) sorts after 'B' (66),
// while custom texts ignore case and put "a" before "B".
TEST(ValueCompare, TextsAndCustomTexts) {
  Value nul, empty = text(""), lower = text("a"), upper = text("B");
  nul.type = ValueType(VAL_STRING, 0);
  EXPECT_EQ(nul.compare(&empty, kAllFlags), 0);
  EXPECT_LT(empty.compare(&lower, kAllFlags), 0);
  EXPECT_GT(lower.compare(&upper, kAllFlags), 0);  // strcmp: 'a' > 'B'
  Value cl = text("a", true), cu = text("B", true);
  EXPECT_LT(cl.compare(&cu, kAllFlags), 0);        // text-form custom: case-insensitive
  // A converted custom value against a text: parsed through the converter.
  Value mode;
  ValueType mt(&sample::s_cvt_e_Mode_);
  mode.setup(&mt, MEM_TEMP);
  *static_cast<int*>(mode.data.data.p) = sample::MODE_C;
  // These carry no converter, so the one from mode has to parse them whichever side they are on. A
  // name it cannot parse sorts below the converted value, giving 1 or -1 by operand order.
  Value t = text("MODE_C", true), bad = text("nope", true);
  EXPECT_EQ(mode.compare(&t, kAllFlags), 0);
  EXPECT_EQ(t.compare(&mode, kAllFlags), 0);
  EXPECT_EQ(mode.compare(&bad, kAllFlags), 1);
  EXPECT_EQ(bad.compare(&mode, kAllFlags), -1);
  for (Value* v : {&empty, &lower, &upper, &cl, &cu, &mode, &t, &bad}) v->reset(MEM_TEMP);
}

// Index 1 is left as kNoFile on both sides, which ends the comparison before 3 and 4 at index 2
// are seen. Asking for index 2 directly still finds the difference. A none on one side only does
// not stop it.
TEST(ValueCompare, FileArraysStopAtAPairOfNones) {
  Value a, b;
  ValueType f3(VAL_FILE, 3);
  a.setup(&f3, MEM_TEMP);
  b.setup(&f3, MEM_TEMP);
  HX_FILE_REF* x = a.data.data.file;
  HX_FILE_REF* y = b.data.data.file;
  x[0] = y[0] = 1;
  x[2] = 3;
  y[2] = 4;
  EXPECT_EQ(a.compare(&b, kAllFlags), 0);
  EXPECT_NE(a.compare(&b, 2), 0);
  y[0] = kNoFile;
  EXPECT_EQ(a.compare(&b, kAllFlags), 1);
  a.reset(MEM_TEMP);
  b.reset(MEM_TEMP);
}

TEST(ValueData, CopyRetypesResetsAndNests) {
  Value a, s = text("str");
  ValueType i3(VAL_INT32, 3);
  a.setup(&i3, MEM_TEMP);
  static_cast<int*>(a.data.data.p)[2] = 8;
  s.copy(&a, MEM_TEMP);  // retyped: the text is released, the array copied
  EXPECT_EQ(s.getType(), VAL_INT32);
  EXPECT_EQ(s.getCount(), 3u);
  EXPECT_EQ(static_cast<int*>(s.data.data.p)[2], 8);
  EXPECT_NE(s.data.data.p, a.data.data.p);
  // Copying a value onto itself must not release the storage it is about to read.
  s.copy(&s, MEM_TEMP);
  EXPECT_EQ(static_cast<int*>(s.data.data.p)[2], 8);
  // Nested value: reset releases the inner storage, then the inner value.
  Value outer;
  ValueType vv(VAL_VALUE, 1);
  outer.setup(&vv, MEM_TEMP);
  outer.data.data.value->copy(&a, MEM_TEMP);
  Value outer2;
  outer2.copy(&outer, MEM_TEMP);
  EXPECT_EQ(outer2.compare(&outer, kAllFlags), 0);
  // The copy is deep: each outer value owns its own inner value, so both are reset.
  EXPECT_NE(outer2.data.data.value, outer.data.data.value);
  outer.reset(MEM_TEMP);
  outer2.reset(MEM_TEMP);
  EXPECT_EQ(outer.getType(), VAL_UNKNOWN);
  // A zero-size buffer holds no storage; copying from it copies nothing.
  Value buf;
  ValueType b0(VAL_BUFFER, 0);
  buf.setup(&b0, MEM_TEMP);
  EXPECT_EQ(buf.data.data.p, nullptr);
  // Element reads past an array give zero.
  ValueData e;
  a.get(&e, 9, MEM_TEMP);
  EXPECT_EQ(e.data.i32, 0);
  a.get(&e, 2, MEM_TEMP);
  EXPECT_EQ(e.data.i32, 8);
  a.reset(MEM_TEMP);
  s.reset(MEM_TEMP);
}

// Names match by exact case, and a failed read leaves the target as it was. A successful write
// allocates the text from the given pool and the caller frees it; a number without a name
// allocates nothing. A null source stands for the default, here MODE_A.
TEST(Converters, EnumByName) {
  const cvtEnumBase& c = sample::s_cvt_e_Mode_;
  EXPECT_STREQ(c.getName(), "e_Mode");
  int v = -1;
  EXPECT_TRUE(c.read(&v, reinterpret_cast<const unsigned char*>("MODE_B")));
  EXPECT_EQ(v, 1);
  EXPECT_FALSE(c.read(&v, reinterpret_cast<const unsigned char*>("mode_b")));
  EXPECT_EQ(v, 1);
  unsigned char* out = nullptr;
  int two = 2;
  EXPECT_FALSE(c.write(MEM_TEMP, &out, &two));
  EXPECT_EQ(out, nullptr);
  int seven = 7;
  ASSERT_TRUE(c.write(MEM_TEMP, &out, &seven));
  EXPECT_STREQ(reinterpret_cast<char*>(out), "MODE_C");
  MemoryManager::Free(MEM_TEMP, out);
  c.copy(&v, nullptr);
  EXPECT_EQ(v, sample::MODE_A);
  EXPECT_EQ(c.compare(nullptr, &v), 0);
  // Two entries with one number: the earlier name is written.
  cvtEnumBase dup("Dup", 0, {{"FIRST", 3}, {"SECOND", 3}});
  int three = 3;
  ASSERT_TRUE(dup.write(MEM_TEMP, &out, &three));
  EXPECT_STREQ(reinterpret_cast<char*>(out), "FIRST");
  MemoryManager::Free(MEM_TEMP, out);
  EXPECT_STREQ(s_cvt_e_ValueType_.nameOf(VAL_UINT8), "VAL_UINT8");
}

// Unlike the enum converter, a failed read still changes the target: the word is cleared first and
// keeps the flags parsed before the bad name, so "UF_SLEEPING | UF_NOPE" leaves 0x100.
TEST(Converters, FlagsByNames) {
  const cvtFlags& f = sample::s_cvt_e_Flags_;
  struct Case { const char* text; bool ok; unsigned word; };
  static const Case kCases[] = {
      {"UF_SLEEPING | UF_PROPERTIES", true, 0x300}, {"UF_SLEEPING|UF_PROPERTIES", true, 0x300},
      {"NULL", true, 0},  {"UF_SLEEPING", true, 0x100}, {"uf_sleeping", false, 0},
      {"UF_SLEEPING | UF_NOPE", false, 0x100},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // Starts with bits set so that any left uncleared by read would show.
    unsigned w = 0xFFFF;
    EXPECT_EQ(f.read(&w, reinterpret_cast<const unsigned char*>(c.text)), c.ok);
    EXPECT_EQ(w, c.word);
  }
  struct Out { unsigned word; const char* text; };
  // Bits without a name are dropped: 0x201 is written as UF_PROPERTIES alone and would read back
  // as 0x200.
  static const Out kOut[] = {{0x300, "UF_SLEEPING | UF_PROPERTIES"}, {0, "NULL"}, {0x1, "NULL"}, {0x201, "UF_PROPERTIES"}};
  for (const Out& o : kOut) {
    unsigned char* t = nullptr;
    ASSERT_TRUE(f.write(MEM_TEMP, &t, &o.word));
    EXPECT_STREQ(reinterpret_cast<char*>(t), o.text);
    MemoryManager::Free(MEM_TEMP, t);
  }
}

// Floats saturate at the target's range, truncate toward zero and turn NaN into 0. Integers wrap
// instead: 65537 modulo 65536 is 1, while 70000.0f becomes 65535. hxConvertClamp saturates
// integers too, so 300 becomes 127 for signed char.
TEST(ValueConvert, DefinedConversions) {
  EXPECT_EQ(hxConvert<int>(NAN), 0);
  EXPECT_EQ(hxConvert<int>(1e20f), std::numeric_limits<int>::max());
  EXPECT_EQ(hxConvert<int>(-1e20f), std::numeric_limits<int>::min());
  EXPECT_EQ(hxConvert<unsigned char>(-1.0f), 0);
  EXPECT_EQ(hxConvert<unsigned short>(70000.0f), 65535);
  EXPECT_EQ(hxConvert<int>(-2.9f), -2);
  EXPECT_EQ(hxConvert<unsigned short>(65537), 1);
  EXPECT_EQ(hxConvert<signed char>(255), -1);
  EXPECT_EQ(hxConvert<int>(4294967295u), -1);
  EXPECT_EQ(hxConvertClamp<unsigned char>(-5), 0);
  EXPECT_EQ(hxConvertClamp<signed char>(300), 127);
  EXPECT_EQ(hxConvertClamp<unsigned int>(-1LL), 0u);
  EXPECT_FALSE(hxConvert<bool>(NAN));
  EXPECT_EQ(hxCompare3(NAN, 1.0f), 0);
}

}  // namespace
