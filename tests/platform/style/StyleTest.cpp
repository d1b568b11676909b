// Styles from a style-map fixture written by the test: classes A < B < C,
// distance selection, names without case, configurations, values taken only
// at their defaults and given back only while unchanged, and the tagged
// child objects a style copies in and takes out again.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/gv/GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/log/logServer.h"
#include "platform/style/StyleMap.h"
#include "platform/style/StyleMapFactory.h"
#include "platform/style/StyleRoot.h"
#include "platform/style/StyleTarget.h"

namespace {
// Styled test classes: A < B < C; each holds a style target like any styled object.
class StyA : public objNamedTree {
  HX_CLASS(StyA)
public:
  int m_colour = 1;
  int m_size = 2;
  StyleTarget target;
  bool setStyle(const char* name) { return target.setStyle(this, name); }
  void _getStyle(const Class* cls, const char* name, StylePtr& style) override { target._getStyle(cls, name, style); }
  void _applyStyle() override {
    target._applyStyle(this);
    objNamedTree::_applyStyle();
  }
  void _removeStyle() override {
    target._removeStyle(this);
    objNamedTree::_removeStyle();
  }
  bool _onNewParent() override {
    if (!objNamedTree::_onNewParent()) return false;
    _applyStyle();
    return true;
  }
  int taggedChildren() const {
    int n = 0;
    for (objNode* c = getChildren(); c; c = c->getNext())
      if (c->getKind() != 0) ++n;
    return n;
  }
};
class StyB : public StyA {
  HX_CLASS(StyB)
};
class StyC : public StyB {
  HX_CLASS(StyC)
};
class StyOther : public objNamedTree {
  HX_CLASS(StyOther)
};

// A holder of a style map, as a window or a machine is.
class StyRoot : public objNamedTree {
  HX_CLASS(StyRoot)
public:
  StyleRoot root;
  void _getStyle(const Class* cls, const char* name, StylePtr& style) override {
    root._findInStyleMap(cls, name, style);
  }
  bool setStyleMap(HX_FILE_REF file) {
    if (file == root.getStyleMapFile()) return true;
    _removeStyle();
    if (!root.__setStyleMapFile(file)) return false;
    _applyStyle();
    return true;
  }
};
}  // namespace

// name         member     default
HX_CLASS_IMPL(StyA, objNamedTree) {
  REG_VALUE("Colour", m_colour, 1);
  REG_VALUE("Size", m_size, 2);
}
HX_CLASS_IMPL(StyB, StyA) {}
HX_CLASS_IMPL(StyC, StyB) {}
HX_CLASS_IMPL(StyOther, objNamedTree) {}
HX_CLASS_IMPL(StyRoot, objNamedTree) {}

namespace {
class StyleFixture : public gvtest::GvTest {
protected:
  void SetUp() override {
    GvTest::SetUp();
    gvFactory = new gvFileFactory;
    factory = new StyleMapFactory;
    writeFile("a.gvf", "StyA { Colour = 10; }\n");
    writeFile("b.gvf", "StyB { Colour = 20; Size = 30; StyA Extra { Colour = 5; } }\n");
    writeFile("b_pad.gvf", "StyB { Size = 50; }\n");
    writeFile("b_fancy.gvf", "StyB { Colour = 40; }\n");
    writeFile("b_default.gvf", "StyB { Colour = 1; }\n");
    writeFile("other.gvf", "StyOther { }\n");
    writeFile("map.gvf",
              "StyleMap\n{\n"
              "  Style { Style::File { File = ~a.gvf; } }\n"
              "  Style { Style::File { File = ~b.gvf; }\n"
              "          StyleConfig Pad { Style::File { File = ~b_pad.gvf; } } }\n"
              "  Style Fancy { Style::File { File = ~b_fancy.gvf; } }\n"
              "  Style Plain { Style::File { File = ~b_default.gvf; } }\n"
              "  Style Broken { Style::File { File = ~a.gvf; } Style::File { File = ~other.gvf; } }\n"
              "  Style Lazy { Preload = false; Style::File { File = ~b_fancy.gvf; } }\n"
              "}\n");
    root = new StyRoot;
    gvtest::LogCapture log;
    ASSERT_TRUE(root->setStyleMap(File::registerFilename("map.gvf", true))) << log.text();
    map = root->root.getStyleMap();
    ASSERT_NE(map, nullptr);
  }
  void TearDown() override {
    root->destroy();
    factory->destroy();
    delete gvFactory;
    GvTest::TearDown();
  }
  template <class T>
  T* add(const char* styleName = nullptr) {
    T* o = new T;
    if (styleName) o->target.setStyle(o, styleName);
    EXPECT_TRUE(root->_addChild(o, nullptr));
    return o;
  }
  Style* styleNamed(const char* name) {
    for (objNode* c = map->getChildren(); c; c = c->getNext())
      if (strcmp(c->getName(), name) == 0) return static_cast<Style*>(c);
    return nullptr;
  }

  gvFileFactory* gvFactory = nullptr;
  StyleMapFactory* factory = nullptr;
  StyRoot* root = nullptr;
  StyleMap* map = nullptr;
};

TEST_F(StyleFixture, NearestClassWinsAndDerivedStylesDoNotMatchBases) {
  StylePtr p;
  EXPECT_TRUE(map->findStyle(&StyC::s_typeInfo, nullptr, p));
  EXPECT_EQ(p.getDistance(), 1);  // the style for B
  EXPECT_EQ(p->getStyleClass(), &StyB::s_typeInfo);
  StylePtr pa;
  EXPECT_TRUE(map->findStyle(&StyA::s_typeInfo, nullptr, pa));
  EXPECT_EQ(pa.getDistance(), 0);
  EXPECT_EQ(pa->getStyleClass(), &StyA::s_typeInfo);
  StyC* c = add<StyC>();
  EXPECT_EQ(c->m_colour, 20);
  EXPECT_EQ(c->m_size, 30);
  StyA* a = add<StyA>();
  EXPECT_EQ(a->m_colour, 10);
  EXPECT_EQ(a->m_size, 2);
}

TEST_F(StyleFixture, NamesCompareWithoutCase) {
  StylePtr p;
  EXPECT_TRUE(map->findStyle(&StyB::s_typeInfo, "fANCY", p));
  EXPECT_STREQ(p->getName(), "Fancy");
  StylePtr none;
  EXPECT_FALSE(map->findStyle(&StyB::s_typeInfo, "Unknown", none));
  EXPECT_FALSE(none.hasStyle());
  StyB* b = add<StyB>("FANCY");
  EXPECT_EQ(b->m_colour, 40);
  Style* fancy = b->target.getStyle();
  b->setStyle("fancy");  // same name in another case: nothing happens
  EXPECT_EQ(b->target.getStyle(), fancy);
}

TEST_F(StyleFixture, ConfigurationsFallBackToThePlainStyle) {
  StyB* b = add<StyB>();
  EXPECT_EQ(b->m_size, 30);
  b->target.setStyleConfig(b, "pad");
  EXPECT_TRUE(hxIsA<StyleConfig>(b->target.getStyle()));
  EXPECT_EQ(b->m_size, 50);   // the config's value on top
  EXPECT_EQ(b->m_colour, 20); // the parent style's value
  b->target.setStyleConfig(b, "Other");  // the applied config re-applies: plain style
  EXPECT_FALSE(hxIsA<StyleConfig>(b->target.getStyle()));
  EXPECT_EQ(b->m_size, 30);
  Style* plain = b->target.getStyle();
  b->target.setStyleConfig(b, "Nope");  // a plain style without that config: nothing
  EXPECT_EQ(b->target.getStyle(), plain);
  Style* unnamedB = styleNamed("");
  ASSERT_NE(unnamedB, nullptr);
}

TEST_F(StyleFixture, ValuesAppliedOnlyAtDefaultsAndRemovedOnlyWhileUnchanged) {
  StyB* own = new StyB;
  own->m_colour = 99;  // set by its own data
  ASSERT_TRUE(root->_addChild(own, nullptr));
  EXPECT_EQ(own->m_colour, 99);
  EXPECT_EQ(own->m_size, 30);
  own->m_size = 77;  // changed by the program after styling
  own->setStyle("Unknown");  // no such style: the old one is given back
  EXPECT_EQ(own->m_colour, 99);
  EXPECT_EQ(own->m_size, 77);
  StyB* b = add<StyB>();
  EXPECT_EQ(b->m_size, 30);
  b->setStyle("Fancy");
  EXPECT_EQ(b->m_size, 2);  // unchanged style value reset to the class default
  EXPECT_EQ(b->m_colour, 40);
  // A value a style file sets to its class default is not part of the style.
  Style* plain = styleNamed("Plain");
  ASSERT_NE(plain, nullptr);
  const int colourIndex = StyB::s_typeInfo.getValue("Colour")->getIndex();
  EXPECT_FALSE(plain->setsValue(colourIndex));
}

TEST_F(StyleFixture, TaggedChildObjectsAreCopiedInAndTakenOut) {
  StyB* b = new StyB;
  StyA* mine = new StyA;
  mine->_setName("Mine");
  ASSERT_TRUE(b->_addChild(mine, nullptr));
  ASSERT_TRUE(root->_addChild(b, nullptr));
  ASSERT_EQ(b->taggedChildren(), 1);
  objNode* copy = b->getChildren();
  EXPECT_STREQ(copy->getName(), "Extra");  // ahead of the object's own children
  EXPECT_EQ(copy->getKind(), b->target.getStylePtr().getId());
  EXPECT_EQ(static_cast<StyA*>(copy)->m_colour, 5);
  EXPECT_EQ(copy->getNext(), mine);
  b->setStyle("Fancy");
  EXPECT_EQ(b->taggedChildren(), 0);
  EXPECT_EQ(b->getChildren(), mine);
  b->setStyle(nullptr);
  EXPECT_EQ(b->taggedChildren(), 1);
  // Replacing the map takes every style off the subtree.
  ASSERT_TRUE(root->setStyleMap(kNoFile));
  EXPECT_EQ(b->taggedChildren(), 0);
  EXPECT_EQ(b->m_colour, 1);
  EXPECT_EQ(b->target.getStyle(), nullptr);
}

TEST_F(StyleFixture, UnrelatedFileClassesLeaveTheStyleUnresolved) {
  Style* broken = styleNamed("Broken");
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->getStyleClass(), nullptr);
  StylePtr p;
  EXPECT_FALSE(map->findStyle(&StyA::s_typeInfo, "Broken", p));
  gvtest::LogCapture log;
  broken->markDirty();
  broken->_update();
  EXPECT_TRUE(log.contains("could not be resolved into a single class")) << log.text();
}

// A style file whose class is a service (here the data-file factory) is not
// made into the style's object, which would take over the running service.
TEST_F(StyleFixture, AServiceClassInAStyleFileIsNotMade) {
  writeFile("service.gvf", "gvFileFactory A { }\n");
  writeFile("service_map.gvf", "StyleMap\n{\n  Style Service { Style::File { File = ~service.gvf; } }\n}\n");
  StyRoot* other = new StyRoot;
  gvtest::LogCapture log;
  other->setStyleMap(File::registerFilename("service_map.gvf", true));
  EXPECT_TRUE(log.contains("service.gvf: Class gvFileFactory is a service")) << log.text();
  EXPECT_EQ(g_gvFileFactory, gvFactory);
  other->destroy();
  EXPECT_EQ(g_gvFileFactory, gvFactory);
}

TEST_F(StyleFixture, LazyStyleLoadsOnFirstReferenceAndUnloadsOnLast) {
  Style* lazy = styleNamed("Lazy");
  ASSERT_NE(lazy, nullptr);
  EXPECT_EQ(lazy->getValueObject(), nullptr);
  StyB* b = add<StyB>("Lazy");
  EXPECT_NE(lazy->getValueObject(), nullptr);
  EXPECT_EQ(b->m_colour, 40);
  b->setStyle(nullptr);
  EXPECT_EQ(lazy->getReferenceCount(), 0);
  EXPECT_EQ(lazy->getValueObject(), nullptr);
}

TEST_F(StyleFixture, StyleIdsWrapAndNeverAreZero) {
  const unsigned int saved = Style::_getCurrId();
  Style::_setCurrId(UINT_MAX);
  Style* s1 = new Style;
  Style* s2 = new Style;
  EXPECT_EQ(s1->getId(), UINT_MAX);
  EXPECT_EQ(s2->getId(), 1u);
  s1->destroy();
  s2->destroy();
  Style::_setCurrId(saved);
}

TEST_F(StyleFixture, FindConfigPrefersTheNamedOneThenTheUnnamed) {
  Style* s = new Style;
  StyleConfig* named = new StyleConfig;
  named->_setName("Touch");
  StyleConfig* unnamed = new StyleConfig;
  ASSERT_TRUE(s->_addChild(named, nullptr));
  ASSERT_TRUE(s->_addChild(unnamed, nullptr));
  EXPECT_EQ(s->findConfig(""), unnamed);
  EXPECT_EQ(s->findConfig("tOUCH"), named);
  EXPECT_EQ(s->findConfig("Other"), unnamed);
  EXPECT_EQ(named->findConfig("Touch"), named);
  s->destroy();
}

TEST_F(StyleFixture, MissingStyleMapFileFails) {
  StyRoot* other = new StyRoot;
  EXPECT_FALSE(other->setStyleMap(File::registerFilename("missing.gvf", true)));
  EXPECT_EQ(other->root.getStyleMap(), nullptr);
  EXPECT_TRUE(other->setStyleMap(other->root.getStyleMapFile()));  // same file: true
  other->destroy();
}
}  // namespace

#include "platform/state/StateMachine.h"

namespace {
TEST_F(StyleFixture, StatesTakeTheirStylesFromTheMachinesMap) {
  writeFile("state_style.gvf", "State { UserOwnable = false; }\n");
  writeFile("smap.gvf", "StyleMap { Style { Style::File { File = ~state_style.gvf; } } }\n");
  writeFile("machine.gvf",
            "StateMachine M\n{\n  StyleMap = ~smap.gvf;\n  State A { State B { } }\n  State C { UserOwnable = true; }\n}\n");
  objSerial* loaded = objSerial::_load(File::registerFilename("machine.gvf", true), &StateMachine::s_typeInfo);
  ASSERT_NE(loaded, nullptr);
  StateMachine* m = static_cast<StateMachine*>(loaded);
  State* a = m->findState("A");
  State* b = m->findState("A.B");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(a->isUserOwnable());
  EXPECT_FALSE(b->isUserOwnable());
  EXPECT_NE(a->getStyle(), nullptr);
  // The style's value is the state's default now.
  const ClassValue* v = State::s_typeInfo.getValue("UserOwnable");
  EXPECT_TRUE(a->_isDefault(v, ~0u));
  // Taking the map away gives the values back.
  ASSERT_TRUE(m->setStyleMap(kNoFile));
  EXPECT_TRUE(a->isUserOwnable());
  EXPECT_TRUE(b->isUserOwnable());
  EXPECT_EQ(a->getStyle(), nullptr);
  m->destroy();
}
}  // namespace

namespace {
TEST_F(StyleFixture, ObjectMovedOutOfTheMapGivesItsStyleBack) {
  StyB* b = add<StyB>();
  ASSERT_EQ(b->m_size, 30);
  ASSERT_EQ(b->taggedChildren(), 1);
  objTree* elsewhere = new objTree;
  ASSERT_TRUE(elsewhere->_addChild(b, nullptr));  // no map above: the style is lost
  EXPECT_EQ(b->target.getStyle(), nullptr);
  EXPECT_EQ(b->m_size, 2);
  EXPECT_EQ(b->m_colour, 1);
  EXPECT_EQ(b->taggedChildren(), 0);
  elsewhere->destroy();
}
}  // namespace
