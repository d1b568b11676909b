// Every class of the city's shared types registered as the game expects:
// name and scope, parent, class flags, allocator, and each serialised value
// with its type and default (the keys of data files and saved games).
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "game/core/tarnwick_gographinfo.h"
#include "game/core/tarnwick_icitychangesender.h"
#include "game/core/tarnwick_palettetable.h"
#include "gfx/img/imgDecoder.h"
#include "gfx/img/imgProcessor.h"
#include "img_png/imgDecoder_PNG.h"
#include "platform/reflect/ClassValue.h"

namespace {

// Compares the reflection registry with a table of expected classes. The fixture initialises the
// namespaces once, then the test looks up each class by its scoped name and walks its linked lists
// of values, child maps and child filters. Values and filters have to match in number and order,
// while child maps only have to be present. Where a class has an allocator and values of its own,
// an object is also made and checked against the registered defaults.
struct ValueSpec {
  const char* name;
  e_ValueType type;
  double def;  // numeric default (bool 0/1; file references -1)
};

struct ClassSpec {
  const char* scopedName;
  const char* parent;
  unsigned short flags;
  bool allocator;
  // Lists only what the class itself registers, in the order of its value list; inherited values
  // are left out.
  std::vector<ValueSpec> values;
  std::vector<const char*> childMaps;
  std::vector<const char*> childFilters;
};

// Reads the union member that the value type selects and widens it to double, which holds 32-bit
// integers and floats exactly, so one column serves all the listed types. Another type gives -999,
// which matches no row.
double defaultOf(const ClassValue* cv) {
  const u_ValueData& d = cv->getDefaultData();
  switch (cv->getValueType()) {
    case VAL_BOOL: return d.b ? 1 : 0;
    case VAL_UINT32: return d.u32;
    case VAL_INT32: return d.i32;
    case VAL_FLOAT32: return d.f32;
    // A file reference has no numeric form, so only the presence of a default is reported: -1 for
    // none, 0 for one.
    case VAL_FILE: return cv->hasDefault() ? 0 : -1;
    default: return -999;
  }
}

class CoreTypesRegistry : public ::testing::Test {
protected:
  void SetUp() override {
    // SetUp runs before each test of the fixture, so the flag is static to keep the initialisation
    // to one run per process.
    static std::once_flag once;
    std::call_once(once, [] { Namespace::initialize(); });
  }
};

TEST_F(CoreTypesRegistry, ClassesValuesAndDefaults) {
  const ClassSpec kSpecs[] = {
      {"Tarnwick::ICityChangeSender::geCityChange", "GameEvent", 4, true, {}, {}, {}},
      {"Tarnwick::ICityChangeSender::geCellChanged", "Tarnwick::ICityChangeSender::geCityChange", 4, true, {}, {}, {}},
      {"Tarnwick::ICityChangeSender::geCellsChanged", "Tarnwick::ICityChangeSender::geCityChange", 4, true, {}, {}, {}},
      {"Tarnwick::ICityChangeSender::geAllCellsChanged", "Tarnwick::ICityChangeSender::geCityChange", 4, true, {}, {},
       {}},
      {"Tarnwick::PaletteTable", "objNamedNode", 0, true, {{"PaletteFile", VAL_FILE, -1}}, {}, {}},
      {"Tarnwick::deque_uint32",
       "objNamedNode",
       4,
       true,
       {{"Size", VAL_UINT32, 0}, {"HeadIdx", VAL_UINT32, 0}, {"TailIdx", VAL_UINT32, 0}},
       {},
       {}},
      {"Tarnwick::goGraphInfo",
       "GameObject",
       4,
       true,
       {{"MaxValue", VAL_UINT32, 0}, {"AutoMax", VAL_BOOL, 0}, {"MinMax", VAL_UINT32, 10}, {"AutoMaxScale", VAL_FLOAT32, 1.0}},
       {"MonthDataSet", "YearDataSet", "DecadeDataSet"},
       {"Tarnwick::deque_uint32"}},
      {"img::Decoder", "objNode", 2, false, {}, {}, {}},
      {"img::Decoder_PNG", "img::Decoder", 0, true, {}, {}, {}},
      {"img::Processor", "objTree", 4, true, {}, {}, {"img::Encoder", "img::Decoder", "img::Converter", "img::GenericConverter"}},
  };
  for (const ClassSpec& s : kSpecs) {
    SCOPED_TRACE(s.scopedName);
    const Class* cls = Class::getClass(s.scopedName);
    // The pointer is used below, so a failure has to stop here. This ends the whole test, and the
    // rows after it go unchecked.
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->getParent(), nullptr);
    EXPECT_STREQ(cls->getParent()->getScopedName(), s.parent);
    EXPECT_EQ(cls->getFlags(), s.flags);
    EXPECT_EQ(cls->getAllocator() != nullptr, s.allocator);

    std::vector<const ClassValue*> own;
    for (const ClassValue* cv = cls->getOwnValues(); cv; cv = cv->getNext()) own.push_back(cv);
    // The loop below indexes the table by the registry's count, so the sizes must agree first.
    ASSERT_EQ(own.size(), s.values.size());
    for (size_t i = 0; i < own.size(); ++i) {
      SCOPED_TRACE(s.values[i].name);
      EXPECT_STREQ(own[i]->getName(), s.values[i].name);
      EXPECT_EQ(own[i]->getValueType(), s.values[i].type);
      EXPECT_EQ(defaultOf(own[i]), s.values[i].def);
    }
    // A new object starts at its registered defaults.
    if (s.allocator && !s.values.empty()) {
      Base* obj = cls->allocate();
      ASSERT_NE(obj, nullptr);
      // This checks the object itself: the table can match the registry while a constructor leaves
      // a field, such as MinMax, at something other than its registered 10.
      for (const ClassValue* cv : own) EXPECT_TRUE(cv->isDefault(obj)) << cv->getName();
      obj->destroy();
    }
    std::vector<std::string> maps;
    // A map's name may be null, which std::string cannot be built from, so it is kept as an empty
    // string.
    for (const ChildMap* m = cls->getChildMaps(); m; m = m->next) maps.push_back(m->name ? m->name : "");
    // Extra maps and a different order are accepted here, unlike the filters below.
    for (const char* m : s.childMaps) EXPECT_NE(std::find(maps.begin(), maps.end(), m), maps.end()) << m;
    std::vector<std::string> filters;
    for (const ChildFilter* f = cls->getChildFilters(); f; f = f->next) filters.push_back(f->className);
    EXPECT_EQ(filters, std::vector<std::string>(s.childFilters.begin(), s.childFilters.end()));
  }
  // The sender is a scope with an interface and no class of its own, so it is looked up as a
  // namespace entry.
  const Namespace* sender = Namespace::getType("Tarnwick::ICityChangeSender");
  ASSERT_NE(sender, nullptr);
  EXPECT_NE(sender->getInterface(), nullptr);
  EXPECT_EQ(sender->getClass(), nullptr);
}

}  // namespace
