// Style frames (their map reaching the elements below, the same map again,
// a map that cannot be requested) and object frames (the named root
// "Object", its weak binding and the notification of a new binding).
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "engine/ui/uiObjectFrame.h"
#include "engine/ui/uiStyleFrame.h"
#include "platform/file/File.h"
#include "platform/style/StyleMapFactory.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "support/UiHarness.h"

namespace {

// Counts the named-root notifications it receives.
class RootWatcher : public uiElement {
  HX_CLASS(RootWatcher)
public:
  // Counts the call, then passes it on so that the base class still does its own handling.
  void _onNamedRootChanged() override {
    ++changes;
    uiElement::_onNamedRootChanged();
  }
  int changes = 0;
};

}  // namespace

// Stands outside the unnamed namespace, which is closed above and reopened below. The class name
// is still found here because members of an unnamed namespace are visible in the scope around it.
HX_CLASS_IMPL(RootWatcher, uiElement) {}

namespace {

// Each test runs in a fresh working directory with three small files: a plain style, a map that
// refers to it and an empty map. The harness is a member, so it exists before SetUp() and outlives
// TearDown(), and the frame and factory are created and destroyed while its registry is up.
class StyleFrames : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string dir = twtest::freshDir("style_frames");
    char cwd[4096];
    // The old directory is kept for TearDown(), because the relative file names need the test
    // directory to be current.
    oldCwd = getcwd(cwd, sizeof cwd) ? cwd : ".";
    ASSERT_EQ(chdir(dir.c_str()), 0);
    write("wide.gvf", "uiElement { Width = 77.0; }\n");
    write("map.gvf", "StyleMap\n{\n  Style { Style::File { File = ~wide.gvf; } }\n}\n");
    write("other.gvf", "StyleMap\n{\n}\n");
    styles = new StyleMapFactory;
    frame = new uiStyleFrame;
  }
  void TearDown() override {
    // The frame goes before the factory, since it may still hold a map obtained through it.
    frame->destroy();
    styles->destroy();
    if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << oldCwd;
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // anything loads it.
  static void write(const char* name, const char* text) { std::ofstream(name) << text; }
  static HX_FILE_REF file(const char* name) { return File::registerFilename(name, true); }

  twui::Harness h;  // the registry and the file layer
  std::string oldCwd;
  StyleMapFactory* styles = nullptr;
  uiStyleFrame* frame = nullptr;
};

TEST_F(StyleFrames, TheMapReachesTheElementsBelow) {
  uiFrame* middle = new uiFrame;
  ASSERT_TRUE(frame->_addChild(middle, nullptr));
  twtest::LogCapture log;
  ASSERT_TRUE(frame->setStyleMap(file("map.gvf"))) << log.text();
  uiElement* e = new uiElement;
  // Added after the map was set, so the element has to find it through its ancestors and cannot
  // have been told of it when it was set.
  ASSERT_TRUE(middle->_addChild(e, nullptr));
  // No frames run in this test, so the style is applied by hand.
  e->_applyStyle();
  EXPECT_EQ(e->getWidth(), 77.0f) << "the style of the frame's map, two levels down";
}

TEST_F(StyleFrames, TheSameMapAgainChangesNothing) {
  ASSERT_TRUE(frame->setStyleMap(file("map.gvf")));
  StyleMap* map = frame->getStyleMap();
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(frame->setStyleMap(file("map.gvf")));
  // The same pointer shows that the second request kept the map in use.
  EXPECT_EQ(frame->getStyleMap(), map);
  EXPECT_TRUE(frame->setStyleMap(file("other.gvf")));
  EXPECT_NE(frame->getStyleMapFile(), file("map.gvf"));
}

TEST_F(StyleFrames, AMapThatCannotBeRequestedLeavesNoMap) {
  ASSERT_TRUE(frame->setStyleMap(file("map.gvf")));
  twtest::LogCapture log;
  // A failed request does not keep the previous map: the frame ends up without a style, as checked
  // next.
  EXPECT_FALSE(frame->setStyleMap(file("missing.gvf")));
  EXPECT_EQ(frame->getStyle(), nullptr) << "the frame's style was taken off";
  // This file exists and parses as a style, but its top entry is a uiElement where a StyleMap is
  // needed.
  EXPECT_FALSE(frame->setStyleMap(file("wide.gvf"))) << "a file that holds no style map";
}

TEST(ObjectFrames, NamedRootObject) {
  // There is no fixture here, so the test sets up the namespace itself.
  ASSERT_TRUE(Namespace::initialize());
  uiFrame* outer = new uiFrame;  // answers other names through its ancestors
  uiObjectFrame* frame = new uiObjectFrame;
  RootWatcher* watcher = new RootWatcher;
  ASSERT_TRUE(outer->_addChild(frame, nullptr));
  ASSERT_TRUE(frame->_addChild(watcher, nullptr));
  EXPECT_EQ(watcher->findNamedRoot("Object"), nullptr) << "nothing bound";

  objNamedTree* thing = new objNamedTree;
  frame->setObject(thing);
  // Binding notifies the elements below the frame at once, without an update.
  EXPECT_EQ(watcher->changes, 1);
  frame->setObject(thing);
  EXPECT_EQ(watcher->changes, 1) << "the same object sends no notification";
  // The root name is matched without regard to case.
  for (const char* name : {"Object", "object", "OBJECT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(watcher->findNamedRoot(name), thing);
  }
  // Nothing above answers to this name, so the search ends in null and does not return the bound
  // object.
  EXPECT_EQ(watcher->findNamedRoot("Window"), nullptr) << "other names go on to the ancestors";
  EXPECT_EQ(watcher->findNamedRoot(nullptr), nullptr);

  thing->destroy();
  EXPECT_EQ(frame->getObject(), nullptr) << "the binding is weak";
  EXPECT_EQ(watcher->findNamedRoot("Object"), nullptr);
  frame->setObject(nullptr);
  // Neither the object's death nor setting null afterwards was announced: the binding already read
  // as null, so nothing changed.
  EXPECT_EQ(watcher->changes, 1);
  // Of the three elements only the outermost is destroyed by hand.
  outer->destroy();
}

}  // namespace
