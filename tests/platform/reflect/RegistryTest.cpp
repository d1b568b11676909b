// Type registry: value tables, flags, is-a, look-ups, scoped names, maps,
// interfaces and event/command functions of the sample classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SampleClasses.h"
#include "platform/reflect/ClassValue.h"

namespace {

class Registry : public ::testing::Test {
protected:
  // Runs before every test of the suite, so repeated calls in one process must keep returning
  // true.
  void SetUp() override { ASSERT_TRUE(Namespace::initialize()); }
};

TEST_F(Registry, ValueTableListsParentValuesFirstWithStableIndices) {
  const Class& all = SampleAll::s_typeInfo;
  const Class& child = SampleChild::s_typeInfo;
  // The subclass's table holds the parent's values and exactly one of its own.
  ASSERT_EQ(child.getValueCount(), all.getValueCount() + 1);
  static const char* const kFirst[] = {"Bool", "Int8", "UInt8", "UInt16", "Int32", "UInt32", "Float32", "Int64"};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(kFirst[i]);
    EXPECT_STREQ(all.getValueTable()[i].value->getName(), kFirst[i]);
    EXPECT_EQ(all.getValueTable()[i].value->getIndex(), i);
    // Both tables point to the same ClassValue object, not to a copy. An index taken from the
    // parent class therefore names the same value in the subclass.
    EXPECT_EQ(child.getValueTable()[i].value, all.getValueTable()[i].value);
  }
  const ClassValue* extra = child.getValue("extra");
  ASSERT_NE(extra, nullptr);
  // The subclass's own value follows directly after the inherited ones: with n parent values its
  // index is n.
  EXPECT_EQ(extra->getIndex(), all.getValueCount());
  EXPECT_EQ(child.getValueTable()[extra->getIndex()].value, extra);
  EXPECT_EQ(all.getValue("Extra"), nullptr);
}

TEST_F(Registry, ClassWithoutValues) {
  const Class& e = SampleEmpty::s_typeInfo;
  EXPECT_EQ(e.getValueCount(), 0);
  // The table pointer is null rather than an empty array, so loops must go by the count, and a
  // look-up by name has to cope with that.
  EXPECT_EQ(e.getValueTable(), nullptr);
  EXPECT_EQ(e.getValue("Bool"), nullptr);
  EXPECT_EQ(e.getValue(""), nullptr);
}

TEST_F(Registry, ValueLookupIsCaseInsensitiveAndExact) {
  const Class& c = SampleChild::s_typeInfo;
  struct Case { const char* name; const char* found; };
  // Upper and lower case are treated alike, but the whole name must fit: "Int3" is only a prefix
  // of "Int32" and "Int32x" runs past it, so neither is found.
  static const Case kCases[] = {{"INT32", "Int32"}, {"int32set", "Int32Set"}, {"wrap", "Wrap"},
                                {"Int3", nullptr},  {"Int32x", nullptr},     {"", nullptr},
                                {"population", nullptr}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const ClassValue* v = c.getValue(k.name);
    if (!k.found) {
      EXPECT_EQ(v, nullptr);
    } else {
      ASSERT_NE(v, nullptr);
      EXPECT_STREQ(v->getName(), k.found);
    }
  }
  // A null name is answered with null, like an unknown one.
  EXPECT_EQ(c.getValue(nullptr), nullptr);
}

TEST_F(Registry, ValueFlagsAndRequests) {
  const Class& all = SampleAll::s_typeInfo;
  const Class& child = SampleChild::s_typeInfo;
  const int i32 = all.getValue("Int32")->getIndex();
  const int modeSet = all.getValue("ModeSet")->getIndex();
  const int extra = child.getValue("Extra")->getIndex();
  // The request on an inherited value changes only the subclass's entry.
  EXPECT_EQ(all.getValueFlags(i32), 0);
  // Flags belong to the table entry of each class, because the ClassValue itself is shared between
  // parent and subclass. Setting a bit here leaves the parent's entry at 0.
  EXPECT_EQ(child.getValueFlags(i32), VALUE_FLAG_SETTING);
  // A request with set = false clears the bits (never toggles them on).
  EXPECT_EQ(all.getValueFlags(modeSet), VALUE_FLAG_SYNC_SERVER);
  EXPECT_EQ(child.getValueFlags(modeSet), 0);
  // Two requests on one value add up.
  EXPECT_EQ(child.getValueFlags(extra), VALUE_FLAG_SETTING | VALUE_FLAG_SYNC_SERVER);
  // Flag-4 tables in table order.
  ASSERT_EQ(all.getFlag4Count(), 1);
  EXPECT_EQ(all.getFlag4Table()[0].value->getIndex(), modeSet);
  ASSERT_EQ(child.getFlag4Count(), 1);
  EXPECT_EQ(child.getFlag4Table()[0].value->getIndex(), extra);
}

TEST_F(Registry, IsATestAndCommonBase) {
  const Class* obj = &Object::s_typeInfo;
  const Class* all = &SampleAll::s_typeInfo;
  const Class* child = &SampleChild::s_typeInfo;
  const Class* city = &Tarnwick::goCity::s_typeInfo;
  const Class* layer = &Tarnwick::goCityLayer::s_typeInfo;
  struct Case { const Class* c; const Class* k; bool isA; };
  // The test runs from subclass to parent only, and a class counts as being itself. Most pairs
  // therefore appear with a partner that must give false.
  const Case kCases[] = {{child, all, true}, {child, obj, true}, {child, child, true}, {all, child, false},
                         {layer, city, true}, {city, layer, false}, {all, city, false}, {obj, all, false}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(k.c->getName()) + " is-a " + k.k->getName());
    EXPECT_EQ(k.c->isA(k.k), k.isA);
  }
  EXPECT_EQ(Class::getCommonBase(child, all), all);
  EXPECT_EQ(Class::getCommonBase(all, child), all);
  // The two branches meet only at Object, the root they share.
  EXPECT_EQ(Class::getCommonBase(layer, child), obj);
  // A null class has no common base, so the result is null instead of a crash.
  EXPECT_EQ(Class::getCommonBase(nullptr, child), nullptr);
  EXPECT_EQ(child->getDepth(), all->getDepth() + 1);

  SampleChild c;
  SampleAll a;
  EXPECT_TRUE(hxIsA<SampleAll>(&c));
  EXPECT_FALSE(hxIsA<SampleChild>(&a));
  // The argument is passed as Object*, so the answer has to come from the class recorded at run
  // time, not from the static type.
  EXPECT_EQ(hxCast<SampleAll>(static_cast<Object*>(&c)), &c);
  EXPECT_EQ(hxCast<Tarnwick::goCity>(static_cast<Object*>(&c)), nullptr);
  // A null object belongs to no class, so callers need no null test of their own before this one.
  EXPECT_FALSE(hxIsA<SampleAll>(static_cast<Object*>(nullptr)));
  // Every class is a valid child.
  EXPECT_TRUE(all->isValidChild(layer));
  EXPECT_TRUE(layer->isValidChild(obj));
}

TEST_F(Registry, LookUpByScopedAndRelativeNames) {
  const Namespace* ns = &Tarnwick::s_typeInfo;
  const Class* city = &Tarnwick::goCity::s_typeInfo;
  const Class* outer = &SampleOuter::s_typeInfo;
  const Class* data = &SampleOuter::Data::s_typeInfo;
  const Class* info = &SampleOuter::Data::Info::s_typeInfo;
  // A null scope looks up full names only. With a scope the name is tried relative to it, and the
  // global names remain as a fallback.
  struct Case { const char* name; const Namespace* scope; const Namespace* found; };
  const Case kCases[] = {
      {"Tarnwick::goCity", nullptr, city},
      {"TARNWICK::GOCITY", nullptr, city},
      {"tarnwick", nullptr, ns},
      {"goCity", nullptr, nullptr},               // not a global name
      {"Tarnwick::goCit", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"goCity", ns, city},
      {"GOCITYLAYER", ns, &Tarnwick::goCityLayer::s_typeInfo},
      {"Data", outer, data},
      {"Info", data, info},
      {"Data::Info", outer, info},
      {"data::INFO", outer, info},
      {"SampleAll", data, &SampleAll::s_typeInfo},  // falls back to the global name
      {"goCity", &SampleDerivedLayer::s_typeInfo, city},  // through the parent's scope
      {"Nope", outer, nullptr},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(k.name) + " in " + (k.scope ? k.scope->getScopedName() : "(global)"));
    EXPECT_EQ(Namespace::findType(k.name, k.scope), k.found);
  }
  // The class look-ups return classes alone. The same name given to findType finds the namespace,
  // as the table above shows.
  EXPECT_EQ(Class::getClass("Tarnwick"), nullptr);  // a namespace, not a class
  EXPECT_EQ(Class::getClass("ISampleAgent"), nullptr);  // an interface
  EXPECT_EQ(Class::getClass("SampleOuter::Data::Info"), info);
  EXPECT_EQ(Class::findClass("Info", data), info);
  EXPECT_EQ(Namespace::getType(nullptr), nullptr);
}

TEST_F(Registry, ScopedNames) {
  const Class* city = &Tarnwick::goCity::s_typeInfo;
  const Class* layer = &Tarnwick::goCityLayer::s_typeInfo;
  const Class* info = &SampleOuter::Data::Info::s_typeInfo;
  // The name of rec is shortened as far as rel allows. Seen from SampleOuter, Info is
  // "Data::Info"; from Data it is just "Info"; and an unrelated rel gives the full name.
  struct Case { const Namespace* rec; const Namespace* rel; const char* name; };
  const Case kCases[] = {
      {city, nullptr, "Tarnwick::goCity"},
      {city, city, "goCity"},
      {city, &Tarnwick::s_typeInfo, "goCity"},
      {city, layer, "goCity"},                       // sibling in the same scope
      {city, &SampleAll::s_typeInfo, "Tarnwick::goCity"},
      {city, &SampleDerivedLayer::s_typeInfo, "goCity"},  // read through the parent's scope
      {info, &SampleOuter::s_typeInfo, "Data::Info"},
      {info, &SampleOuter::Data::s_typeInfo, "Info"},
      {&SampleAll::s_typeInfo, city, "SampleAll"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    EXPECT_STREQ(k.rec->getScopedName(k.rel), k.name);
  }
}

TEST_F(Registry, InterfacesAndInheritedImplementations) {
  SampleChild c;
  // The interface is inherited from the parent class. The result is a void pointer that already
  // addresses the ISampleAgent part, which need not lie at the start of the object.
  void* part = SampleChild::s_typeInfo.getInterface(&ISampleAgent::s_typeInfo, &c);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part, static_cast<void*>(static_cast<ISampleAgent*>(&c)));
  // Casting the void pointer straight to the interface is right only because it was adjusted to
  // that part.
  EXPECT_EQ(static_cast<ISampleAgent*>(part)->agentId(), 42);
  // The class that is asked decides, not the object: SampleEmpty gives null even though c has the
  // interface.
  EXPECT_EQ(SampleEmpty::s_typeInfo.getInterface(&ISampleAgent::s_typeInfo, &c), nullptr);
  EXPECT_EQ(ISampleAgent::s_typeInfo.getClass(), nullptr);
  EXPECT_EQ(ISampleAgent::s_typeInfo.getInterface(), &ISampleAgent::s_typeInfo);
}

TEST_F(Registry, EventAndCommandFunctions) {
  // The text is "Class::function" and case does not matter here either.
  const EventFunction* f = Class::GetEventFunction("SampleAll::onevent");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->ownerClass, &SampleAll::s_typeInfo);
  EXPECT_EQ(f->eventClass, &Event::s_typeInfo);
  // Null follows from a missing or single colon, an unknown class, a namespace in place of a
  // class, and an empty part on either side. SampleChild::onEvent fails as well, because event
  // functions are not searched in the parents.
  static const char* const kNull[] = {"onEvent", "SampleAll:onEvent", "Nope::onEvent", "Tarnwick::onEvent",
                                      "SampleChild::onEvent", "SampleAll::", "::onEvent"};
  for (const char* t : kNull) {
    SCOPED_TRACE(t);
    EXPECT_EQ(Class::GetEventFunction(t), nullptr);
  }
  // Commands are found up the parent chain; the thunk calls the member function.
  const CommandFunction* close = SampleChild::s_typeInfo.findCommandFunction("CLOSE");
  ASSERT_NE(close, nullptr);
  SampleChild c;
  Command cmd;
  // The thunk takes the object and the command and hands back the member function's result, here
  // 1.
  EXPECT_EQ(close->call(&c, &cmd), 1);
  EXPECT_NE(SampleChild::s_typeInfo.findCommandFunction("open"), nullptr);
  // The search goes up the chain and never down, so a command of the subclass is unknown to its
  // parent.
  EXPECT_EQ(SampleAll::s_typeInfo.findCommandFunction("open"), nullptr);
}

TEST_F(Registry, DerivedClassesDepthFirst) {
  std::vector<const Class*> found;
  // The lambda captures nothing, so the vector travels through the context pointer and is cast
  // back inside.
  Tarnwick::goCity::s_typeInfo.getDerivedClasses(
      [](const Class* c, void* ctx) { static_cast<std::vector<const Class*>*>(ctx)->push_back(c); }, &found);
  // The starting class is not reported; only the two classes below it are.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], &Tarnwick::goCityLayer::s_typeInfo);
  EXPECT_EQ(found[1], &SampleDerivedLayer::s_typeInfo);
}

TEST_F(Registry, AllocationAndClassConverter) {
  // Creates an object from the type record alone. The caller owns it and deletes it through the
  // Base pointer.
  Base* b = SampleChild::s_typeInfo.allocate();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->getClass(), &SampleChild::s_typeInfo);
  delete b;

  const Class* c = nullptr;
  // Reading ignores case, while writing gives the registered spelling, so "tarnwick::gocity" comes
  // back as "Tarnwick::goCity".
  EXPECT_TRUE(cvt_Class.read(&c, reinterpret_cast<const unsigned char*>("tarnwick::gocity")));
  EXPECT_EQ(c, &Tarnwick::goCity::s_typeInfo);
  unsigned char* text = nullptr;
  ASSERT_TRUE(cvt_Class.write(MEM_TEMP, &text, &c));
  EXPECT_STREQ(reinterpret_cast<char*>(text), "Tarnwick::goCity");
  // The text was allocated from the pool passed to write, so it is freed with the same one.
  MemoryManager::Free(MEM_TEMP, text);
  // A namespace is not a class, so the read fails. It also sets the target to null instead of
  // leaving the earlier goCity in place.
  EXPECT_FALSE(cvt_Class.read(&c, reinterpret_cast<const unsigned char*>("Tarnwick")));
  EXPECT_EQ(c, nullptr);
  const Class* other = &SampleAll::s_typeInfo;
  EXPECT_EQ(cvt_Class.compare(&c, &c), 0);
  // The failed read left c null, and null sorts before a class.
  EXPECT_EQ(cvt_Class.compare(&c, &other), -1);
}

}  // namespace
