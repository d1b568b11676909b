// Class values over every member kind: get, set, copy, compare, defaults,
// masked bools on 8- and 32-bit members, texts, converters and set functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "SampleClasses.h"
#include "platform/memory/MemoryManager.h"
#include "platform/reflect/ClassValue.h"

namespace {

constexpr unsigned kAll = ~0u;

class ClassValues : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Namespace::initialize()); }
  static const ClassValue* cv(const char* name) {
    const ClassValue* v = SampleAll::s_typeInfo.getValue(name);
    EXPECT_NE(v, nullptr) << name;
    return v;
  }
  // Resets every value of the object to its default (files to none).
  static void resetAll(SampleAll& o) {
    const Class& c = SampleAll::s_typeInfo;
    for (int i = 0; i < c.getValueCount(); ++i) {
      const ClassValue* v = c.getValueTable()[i].value;
      if (v->getValueType() == VAL_FILE || v->getValueType() == VAL_VALUE) continue;
      if (v->hasSetFunc()) continue;
      Value tmp;
      ValueType t = v->getType();
      if (t.type == VAL_STRING || t.type == VAL_UTF16) t.count = 0;
      if (v->getMask()) t.count = 1;
      tmp.setup(&t, MEM_TEMP);
      ASSERT_TRUE(v->getDefault(&tmp.data, kAll, MEM_TEMP)) << v->getName();
      ASSERT_TRUE(v->set(&o, tmp.data.data)) << v->getName();
      tmp.reset(MEM_TEMP);
    }
  }
};

TEST_F(ClassValues, DefaultsRoundTripOverAllTypes) {
  SampleAll o;
  const Class& c = SampleAll::s_typeInfo;
  // A fresh object holds zeros: only values whose default is zero/empty are at default.
  EXPECT_FALSE(cv("Int32")->isDefault(&o));
  EXPECT_TRUE(cv("Bools")->isDefault(&o));   // no default array reads as zeros
  EXPECT_TRUE(cv("File")->isDefault(&o));
  EXPECT_TRUE(cv("Value")->isDefault(&o));
  resetAll(o);
  for (int i = 0; i < c.getValueCount(); ++i) {
    const ClassValue* v = c.getValueTable()[i].value;
    if (v->hasSetFunc()) continue;
    SCOPED_TRACE(v->getName());
    EXPECT_TRUE(v->isDefault(&o));
  }
  EXPECT_EQ(o.m_i8, -5);
  EXPECT_EQ(o.m_u16, 60000);
  EXPECT_EQ(o.m_u32, 4000000000u);
  EXPECT_EQ(o.m_i64, -5000000000LL);
  EXPECT_STREQ(o.m_text, "hello");
  EXPECT_STREQ(o.m_buf, "ab");   // the default reaches a text buffer too
  ASSERT_NE(o.m_wtext, nullptr);
  EXPECT_EQ(o.m_wtext[0], u'w');
  EXPECT_EQ(o.m_wtext[1], 0xE9);  // 8-bit default read as UTF-8
  EXPECT_EQ(o.m_wtext[2], 0);
  EXPECT_EQ(o.m_wbuf[0], u'x');
  EXPECT_EQ(o.m_mode, sample::MODE_B);
  EXPECT_EQ(o.m_flagSet, (unsigned)sample::UF_SLEEPING);
  EXPECT_EQ(o.m_ints[2], 3);
  EXPECT_EQ(o.m_i64s[1], -20);
  EXPECT_EQ(o.m_word, 0x4u);
  EXPECT_EQ(o.m_byte, 0u);
  EXPECT_EQ(o.m_guard, 0xAB);
}

TEST_F(ClassValues, CopyAndCompareEveryValue) {
  SampleAll a, b;
  resetAll(a);
  resetAll(b);
  // Change a in every value kind, then copy into b value by value.
  a.m_bool = false; a.m_i8 = 3; a.m_u8 = 1; a.m_u16 = 2; a.m_i32 = 9; a.m_u32 = 5; a.m_f32 = NAN;
  a.m_i64 = 77; a.m_buf[0] = 'z'; a.m_wbuf[1] = u'q'; a.m_mode = sample::MODE_C; a.m_flagSet = 0x300;
  a.m_ints[1] = 40; a.m_floats[0] = 2; a.m_bools[1] = true; a.m_i64s[0] = 1; a.m_word = 0x30; a.m_byte = 0x2;
  a.m_files[0] = 3;
  ValueData d;
  cv("Text")->set(&a, [] { u_ValueData x; x.str = const_cast<char*>("other"); return x; }());
  Value nested;
  ValueType t32(VAL_INT32, 1);
  nested.setup(&t32, MEM_OBJECT);
  nested.data.data.i32 = 5;
  u_ValueData nd;
  nd.value = &nested;
  cv("Value")->set(&a, nd);
  nested.reset(MEM_OBJECT);

  const Class& c = SampleAll::s_typeInfo;
  for (int i = 0; i < c.getValueCount(); ++i) {
    const ClassValue* v = c.getValueTable()[i].value;
    if (v->hasSetFunc()) continue;
    SCOPED_TRACE(v->getName());
    const bool differs = v->compare(&a, &b, kAll) != 0;
    const bool changed = std::string(v->getName()) != "WText" && std::string(v->getName()) != "File" &&
                         std::string(v->getName()) != "Hidden" && std::string(v->getName()) != "Float32";
    if (changed) {
      EXPECT_TRUE(differs);
    }
    EXPECT_TRUE(v->copy(&b, &a));
    EXPECT_EQ(v->compare(&a, &b, kAll), 0);
  }
  EXPECT_STREQ(b.m_text, "other");
  EXPECT_NE(b.m_text, a.m_text);  // a copy, not a shared pointer
  EXPECT_EQ(b.m_value.getType(), VAL_INT32);
  EXPECT_EQ(b.m_guard, 0xAB);
  // Copying onto itself keeps an owned text intact.
  EXPECT_TRUE(cv("Text")->copy(&a, &a));
  EXPECT_STREQ(a.m_text, "other");
}

TEST_F(ClassValues, MaskedBools) {
  SampleAll o;
  const ClassValue* wrap = cv("Wrap");     // 0x4 on a 32-bit member
  const ClassValue* small = cv("Small");   // 0x2 on an 8-bit member
  EXPECT_EQ(wrap->getMemberWidth(), 4);
  EXPECT_EQ(small->getMemberWidth(), 1);
  o.m_word = 0x5;
  ValueData out;
  wrap->get(&o, &out, kAll, MEM_TEMP);
  EXPECT_EQ(out.data.u8, 1);
  EXPECT_TRUE(wrap->isDefault(&o));  // default true, bit set
  u_ValueData d;
  d.word = 0;
  EXPECT_TRUE(wrap->set(&o, d));
  EXPECT_EQ(o.m_word, 0x1u);
  d.u8 = 1;
  EXPECT_TRUE(wrap->set(&o, d));
  EXPECT_EQ(o.m_word, 0x5u);
  // The 8-bit member is written at its own width: its neighbour never changes.
  o.m_byte = 0x81;
  EXPECT_TRUE(small->set(&o, d));
  EXPECT_EQ(o.m_byte, 0x83);
  d.u8 = 0;
  EXPECT_TRUE(small->set(&o, d));
  EXPECT_EQ(o.m_byte, 0x81);
  EXPECT_EQ(o.m_guard, 0xAB);
  // Set function receives (mask, value) and its result is the result.
  EXPECT_FALSE(cv("WrapSet")->set(&o, d));
  EXPECT_EQ(o.m_lastMask, 0x8u);
  EXPECT_FALSE(o.m_lastOn);
  EXPECT_EQ(o.m_word2, 0u);
}

TEST_F(ClassValues, TextsOwnedAndBuffers) {
  SampleAll o;
  const ClassValue* text = cv("Text");
  const ClassValue* buf = cv("Buf");
  const ClassValue* wbuf = cv("WBuf");
  u_ValueData d;
  d.str = const_cast<char*>("");
  EXPECT_TRUE(text->set(&o, d));
  ASSERT_NE(o.m_text, nullptr);  // an empty datum gives an allocated empty text
  EXPECT_EQ(o.m_text[0], 0);
  d.str = nullptr;
  EXPECT_TRUE(text->set(&o, d));
  EXPECT_EQ(o.m_text, nullptr);
  u_ValueData empty;
  empty.str = const_cast<char*>("");
  EXPECT_EQ(text->compare(empty, &o, kAll), 0);  // null equals empty

  d.str = const_cast<char*>("abcdefghij");
  EXPECT_TRUE(buf->set(&o, d));
  EXPECT_STREQ(o.m_buf, "abc");  // 4-byte buffer keeps 3 characters and a zero
  ValueData out;
  buf->get(&o, &out, kAll, MEM_TEMP);
  EXPECT_STREQ(out.data.str, "abc");
  MemoryManager::Free(MEM_TEMP, out.data.str);

  static const unsigned short kLong[] = {'1', '2', '3', '4', '5', 0};
  d.utf16 = const_cast<unsigned short*>(kLong);
  EXPECT_TRUE(wbuf->set(&o, d));
  EXPECT_EQ(o.m_wbuf[2], u'3');
  EXPECT_EQ(o.m_wbuf[3], 0);
  d.utf16 = nullptr;
  EXPECT_TRUE(wbuf->set(&o, d));
  EXPECT_EQ(o.m_wbuf[0], 0);
  // Set function gets the text pointer.
  d.str = const_cast<char*>("via");
  EXPECT_TRUE(cv("TextSet")->set(&o, d));
  EXPECT_STREQ(o.m_lastText, "via");
  EXPECT_EQ(o.m_text2, nullptr);
}

TEST_F(ClassValues, ArraysElementsAndNullDatum) {
  SampleAll a, b;
  const ClassValue* ints = cv("Ints");
  a.m_ints[2] = 5;
  b.m_ints[2] = 3;
  EXPECT_EQ(ints->compare(&a, &b, 2), 1);
  EXPECT_EQ(ints->compare(&b, &a, 2), -1);
  EXPECT_EQ(ints->compare(&a, &b, 0), 0);
  EXPECT_EQ(ints->compare(&a, &b, 7), 0);  // past the array: nothing to compare
  ValueData e;
  ints->get(&a, &e, 2, MEM_TEMP);
  EXPECT_EQ(e.data.i32, 5);
  ints->get(&a, &e, 9, MEM_TEMP);
  EXPECT_EQ(e.data.i32, 0);
  u_ValueData none;
  none.p = nullptr;
  EXPECT_TRUE(ints->set(&a, none));
  EXPECT_EQ(a.m_ints[2], 0);
  EXPECT_TRUE(cv("Files")->set(&a, none));
  EXPECT_EQ(a.m_files[1], kNoFile);
  // A file array is at its default when its first reference is none.
  a.m_files[1] = 4;
  EXPECT_TRUE(cv("Files")->isDefault(&a));
  a.m_files[0] = 4;
  EXPECT_FALSE(cv("Files")->isDefault(&a));
  // Array set function receives the array pointer.
  static const int kNew[3] = {7, 8, 9};
  u_ValueData d;
  d.p = const_cast<int*>(kNew);
  EXPECT_TRUE(cv("IntsSet")->set(&a, d));
  EXPECT_EQ(a.m_lastInts, kNew);
}

TEST_F(ClassValues, SetFromValue) {
  SampleAll o;
  Value v;
  ValueType i32(VAL_INT32, 1), f32(VAL_FLOAT32, 1), txt(VAL_CUSTOM, 0);
  v.setup(&i32, MEM_TEMP);
  v.data.data.i32 = 0x1FF;
  EXPECT_TRUE(cv("UInt8")->set(&o, &v));  // integral family: converted as an assignment
  EXPECT_EQ(o.m_u8, 0xFF);
  v.data.data.i32 = -1;
  EXPECT_TRUE(cv("Int64")->set(&o, &v) == false);  // 64-bit is not in the family
  EXPECT_TRUE(cv("UInt32")->set(&o, &v));
  EXPECT_EQ(o.m_u32, 0xFFFFFFFFu);
  v.setup(&f32, MEM_TEMP);
  v.data.data.f32 = 2.5f;
  o.m_u8 = 9;
  EXPECT_FALSE(cv("UInt8")->set(&o, &v));
  EXPECT_EQ(o.m_u8, 9);
  // Set function with a converted value (the function doubles it).
  v.setup(&i32, MEM_TEMP);
  v.data.data.i32 = 21;
  EXPECT_TRUE(cv("Int32Set")->set(&o, &v));
  EXPECT_EQ(o.m_i32b, 42);
  v.reset(MEM_TEMP);

  // A custom value still in text form is parsed by the member's converter.
  Value t;
  t.type = ValueType(static_cast<const CustomValueType*>(nullptr));
  t.data.data.str = ValueData::dupString("MODE_C", MEM_TEMP);
  EXPECT_TRUE(cv("Mode")->set(&o, &t));
  EXPECT_EQ(o.m_mode, sample::MODE_C);
  t.reset(MEM_TEMP);
  t.type = ValueType(static_cast<const CustomValueType*>(nullptr));
  t.data.data.str = ValueData::dupString("MODE_X", MEM_TEMP);
  EXPECT_FALSE(cv("Mode")->set(&o, &t));
  EXPECT_EQ(o.m_mode, sample::MODE_C);
  t.reset(MEM_TEMP);
  t.type = ValueType(static_cast<const CustomValueType*>(nullptr));
  t.data.data.str = ValueData::dupString("UF_PROPERTIES | UF_SLEEPING", MEM_TEMP);
  EXPECT_TRUE(cv("FlagSet")->set(&o, &t));
  EXPECT_EQ(o.m_flagSet, 0x300u);
  t.reset(MEM_TEMP);
  // Custom member with a set function: converter copies first, then notifies.
  u_ValueData d;
  int mode = sample::MODE_B;
  d.p = &mode;
  EXPECT_TRUE(cv("ModeSet")->set(&o, d));
  EXPECT_EQ(o.m_mode2, sample::MODE_B);
  EXPECT_EQ(o.m_setCalls, 2);
  (void)txt;
}

TEST_F(ClassValues, NestedValueMember) {
  SampleAll o;
  const ClassValue* val = cv("Value");
  u_ValueData none;
  none.value = nullptr;
  EXPECT_EQ(val->compare(none, &o, kAll), -1);
  EXPECT_TRUE(val->isDefault(&o));
  Value s;
  ValueType st(VAL_STRING, 0);
  s.setup(&st, MEM_TEMP);
  s.data.data.str = ValueData::dupString("x", MEM_TEMP);
  u_ValueData d;
  d.value = &s;
  EXPECT_TRUE(val->set(&o, d));
  EXPECT_FALSE(val->isDefault(&o));
  EXPECT_EQ(val->compare(d, &o, kAll), 0);
  EXPECT_TRUE(val->set(&o, none));
  EXPECT_TRUE(val->isDefault(&o));
  s.reset(MEM_TEMP);
}

}  // namespace
