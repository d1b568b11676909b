// Windows, top-level windows, fonts and the window manager: stored values,
// realisation order, the minimised and maximised states, activation and the
// deferred close through the event queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/event/EventQueue.h"
#include "platform/wx/Font.h"
#include "platform/wx/TopLevel.h"
#include "platform/wx/WindowMgr.h"

namespace {

// A frame that records the platform calls it receives.
class RecordingFrame : public wx::Frame {
public:
  // Tests compare the whole vector, so an extra, missing or reordered platform call fails as well.
  std::vector<std::string> calls;
  // Points to a counter owned by the test, because the frame itself cannot be asked once it is
  // deleted. Null means nobody counts.
  int* destroyed = nullptr;
  ~RecordingFrame() override {
    if (destroyed) ++*destroyed;
  }
  // None of these overrides calls the base version, so the state that the tests read comes from
  // the public methods alone.
  void _minimize() override { calls.push_back("minimize"); }
  void _maximize() override { calls.push_back("maximize"); }
  void _restore() override { calls.push_back("restore"); }
  void _setAlpha(float) override { calls.push_back("alpha"); }
  void _setVisible(bool) override { calls.push_back("visible"); }
  void _setPosition(Vec2f) override { calls.push_back("position"); }
  bool _realize() override {
    // Recorded before the result is returned, so a refused realisation leaves its entry too.
    calls.push_back("realize");
    return realizeResult;
  }
  bool realizeResult = true;
};

// Answers the commands posted to a window with a fixed result.
class CommandListener : public Object {
  HX_CLASS(CommandListener)
public:
  e_evResult answer = EV_RESULT_NONE;
  std::vector<std::string> names;
  // The name is copied into a string, so it can be compared after the command is gone. The answer
  // decides the fate of a window that asks to close.
  e_evResult onCommand(const Command* c) {
    names.push_back(c->getName());
    return answer;
  }
};

// Installs an application queue for the duration of a test.
class QueueScope {
public:
  // m_old takes the previous queue before the body replaces it. The destructor puts it back before
  // m_queue is destroyed, so the global pointer never refers to a dead queue.
  QueueScope() : m_old(EventQueue::s_appQueue) { EventQueue::s_appQueue = &m_queue; }
  ~QueueScope() { EventQueue::s_appQueue = m_old; }
  void flush() { m_queue.flushEvents(); }

private:
  EventQueue m_queue;
  EventQueue* m_old;
};

}  // namespace

HX_CLASS_IMPL(CommandListener, Object) {}

TEST(wxWindow, CaptionAndWindowText) {
  wx::Frame* frame = new wx::Frame();
  frame->_setName("Main");
  // With no caption set, the window text falls back to the object's name.
  EXPECT_STREQ(frame->_getWindowText(), "Main");
  frame->setWindowCaption("First");
  frame->setWindowCaption("Second");
  EXPECT_STREQ(frame->getWindowCaption(), "Second");
  EXPECT_STREQ(frame->_getWindowText(), "Second");
  // The argument is the frame's own stored caption, so the setter must not release or overwrite
  // the old text before it has read it.
  frame->setWindowCaption(frame->getWindowCaption());  // its own text
  EXPECT_STREQ(frame->_getWindowText(), "Second");
  frame->destroy();
}

TEST(wxWindow, RestoreClearsMinimisedBeforeMaximised) {
  RecordingFrame* f = new RecordingFrame();
  f->maximize();
  f->minimize();
  EXPECT_TRUE(f->isMinimized());
  EXPECT_TRUE(f->isMaximized());
  // Each restore undoes one state, minimised before maximised. With both set, three calls to
  // restore give two platform calls, since the third finds no state to clear.
  f->restore();
  EXPECT_FALSE(f->isMinimized());
  EXPECT_TRUE(f->isMaximized());
  f->restore();
  EXPECT_FALSE(f->isMaximized());
  f->restore();  // nothing left to restore
  EXPECT_EQ(f->calls, (std::vector<std::string>{"maximize", "minimize", "restore", "restore"}));
  f->destroy();
}

TEST(wxWindow, LoadedMinimisedGoesThroughMinimizeAndAgainAtRealisation) {
  RecordingFrame* f = new RecordingFrame();
  // Sets the state through the registered class value, not by calling minimize directly.
  const ClassValue* minimized = f->getClass()->getValue("Minimized");
  ASSERT_NE(minimized, nullptr);
  u_ValueData on;
  // word gets a value before the bool is set, so the setter is not handed an otherwise
  // uninitialised value.
  on.word = 0;
  on.b = true;
  EXPECT_TRUE(minimized->set(f, on));
  EXPECT_TRUE(f->isMinimized());
  EXPECT_EQ(f->calls, (std::vector<std::string>{"minimize"}));
  f->calls.clear();
  ASSERT_TRUE(f->realize());
  // The minimize made before realisation is repeated as the last step, after the window has been
  // realised, given its alpha and shown.
  EXPECT_EQ(f->calls, (std::vector<std::string>{"realize", "alpha", "visible", "minimize"}));
  EXPECT_TRUE(f->isRealized());
  f->destroy();
}

TEST(wxWindow, SettersStoreAndForwardOnlyOnceRealised) {
  RecordingFrame* f = new RecordingFrame();
  f->setPosition({3.0f, 4.0f});
  EXPECT_TRUE(f->calls.empty());
  EXPECT_EQ(f->getPosition(), (Vec2f{3.0f, 4.0f}));
  // The registered two-float value reaches the setter too.
  const float xy[2] = {7.0f, 8.0f};
  // Position is passed as a pointer to two floats, so xy has to stay alive during the set call.
  // The cast is needed because p is not a pointer to const.
  u_ValueData d;
  d.word = 0;
  d.p = const_cast<float*>(xy);
  EXPECT_TRUE(f->getClass()->getValue("Position")->set(f, d));
  EXPECT_EQ(f->getPosition(), (Vec2f{7.0f, 8.0f}));
  ASSERT_TRUE(f->realize());
  // Realisation makes platform calls of its own. Clearing them leaves the one that setPosition
  // forwards.
  f->calls.clear();
  f->setPosition({1.0f, 2.0f});
  EXPECT_EQ(f->calls, (std::vector<std::string>{"position"}));
  f->destroy();
}

TEST(wxWindow, FailedRealisationLeavesChildrenUnrealised) {
  RecordingFrame* parent = new RecordingFrame();
  RecordingFrame* child = new RecordingFrame();
  ASSERT_TRUE(parent->_addChild(child, nullptr));
  // The parent realises itself first and goes on to its children if that succeeded. A failure is
  // not final: the second realize succeeds and reaches the child as well.
  parent->realizeResult = false;
  EXPECT_FALSE(parent->realize());
  EXPECT_FALSE(parent->isRealized());
  EXPECT_FALSE(child->isRealized());
  parent->realizeResult = true;
  EXPECT_TRUE(parent->realize());
  EXPECT_TRUE(child->isRealized());
  parent->destroy();
}

TEST(wxWindow, ActivationPostsCommandsAndIsRefusedWhileMinimised) {
  QueueScope queue;
  CommandListener* listener = new CommandListener();
  wx::Frame* f = new wx::Frame();
  f->addListener<&CommandListener::onCommand>(listener);
  // A new frame counts as active, which is why this call is a change and posts "Deactivate".
  f->_setActiveFlag(false);
  f->minimize();
  f->_setActiveFlag(true);  // refused: minimised
  EXPECT_FALSE(f->isActive());
  queue.flush();
  EXPECT_EQ(listener->names, (std::vector<std::string>{"Deactivate"}));
  // Restoring lifts the refusal, and the next activation posts "Activate". The refused attempt was
  // not remembered or posted later.
  f->restore();
  f->_setActiveFlag(true);
  f->_setActiveFlag(true);  // no change, nothing posted
  queue.flush();
  EXPECT_EQ(listener->names, (std::vector<std::string>{"Deactivate", "Activate"}));
  f->destroy();
  listener->destroy();
}

TEST(wxWindow, CloseAnsweredHandledKeepsTheWindowOtherwiseItGoes) {
  QueueScope queue;
  CommandListener* listener = new CommandListener();
  int destroyed = 0;
  RecordingFrame* f = new RecordingFrame();
  f->destroyed = &destroyed;
  f->addListener<&CommandListener::onCommand>(listener);

  listener->answer = EV_RESULT_HANDLED;
  // close answers false because the window is still there: it has just posted a "Close" command.
  // The second call posts no other, so the listener later sees a single name.
  EXPECT_FALSE(f->close());
  EXPECT_FALSE(f->close());  // one request at a time
  EXPECT_TRUE(f->update());  // not dispatched yet: stays pending
  EXPECT_TRUE(f->hasPendingClose());
  queue.flush();
  EXPECT_EQ(listener->names, (std::vector<std::string>{"Close"}));
  // The command has now been answered as handled, so update drops the request and keeps the
  // window. A new close can be made afterwards.
  EXPECT_TRUE(f->update());
  EXPECT_FALSE(f->hasPendingClose());
  EXPECT_EQ(destroyed, 0);

  listener->answer = EV_RESULT_NONE;
  f->close();
  queue.flush();
  // Nobody handled the command this time, so update destroys the window and answers false. The
  // frame must not be used after this, which is why the test has no destroy call for it.
  EXPECT_FALSE(f->update());
  EXPECT_EQ(destroyed, 1);
  listener->destroy();
}

TEST(wxWindow, WindowDestroyedWithPendingCloseIsNotDelivered) {
  QueueScope queue;
  CommandListener* listener = new CommandListener();
  wx::Frame* f = new wx::Frame();
  f->addListener<&CommandListener::onCommand>(listener);
  f->close();
  // Destroying the window has to withdraw its posted command. Otherwise the flush would deliver a
  // command for a deleted window.
  f->destroy();
  queue.flush();
  EXPECT_TRUE(listener->names.empty());
  listener->destroy();
}

TEST(wxWindowMgr, ClosesAllWindowsAndStopsWhenNoneIsLeft) {
  QueueScope queue;
  wx::WindowMgr* mgr = new wx::WindowMgr();
  EXPECT_STREQ(mgr->getName(), "WindowManager");
  mgr->closeAllWindows();  // none: nothing happens
  // False tells the caller that no window is left.
  EXPECT_FALSE(mgr->_execute(0.0f));

  int destroyed = 0;
  RecordingFrame* a = new RecordingFrame();
  RecordingFrame* b = new RecordingFrame();
  a->destroyed = b->destroyed = &destroyed;
  // The second argument asks for realisation at once: a is realised here, while b is managed but
  // stays unrealised.
  ASSERT_TRUE(mgr->manage(a, true));
  ASSERT_TRUE(mgr->manage(b, false));
  EXPECT_TRUE(a->isRealized());
  EXPECT_FALSE(b->isRealized());
  EXPECT_FALSE(mgr->manage(nullptr, true));
  EXPECT_TRUE(mgr->_execute(0.0f));

  mgr->closeAllWindows();
  EXPECT_TRUE(mgr->_execute(0.0f));  // requests not dispatched yet
  EXPECT_EQ(destroyed, 0);
  queue.flush();
  // No listener handles the commands, so both windows go. The answer is still true in the frame in
  // which they leave and turns false in the next one.
  EXPECT_TRUE(mgr->_execute(0.0f));  // both accept and leave during this frame
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(mgr->getChildren(), nullptr);
  EXPECT_FALSE(mgr->_execute(0.0f));
  mgr->destroy();
}

TEST(wxFont, StoresValuesAndCutsLongNames) {
  wx::Font* font = new wx::Font();
  EXPECT_EQ(font->getHeight(), 16.0f);
  EXPECT_TRUE(font->isAntialiased());
  // Of the 70 characters 63 are kept and 7 are dropped.
  const std::string longName(70, 'f');
  EXPECT_TRUE(font->setFontName(longName.c_str()));
  EXPECT_EQ(std::string(font->getFontName()), longName.substr(0, 63));
  // Source and destination are the same buffer here, so the copy must leave the text as it was.
  EXPECT_TRUE(font->setFontName(font->getFontName()));  // its own buffer
  EXPECT_EQ(std::string(font->getFontName()), longName.substr(0, 63));
  EXPECT_TRUE(font->setFontName(nullptr));
  EXPECT_STREQ(font->getFontName(), "");
  EXPECT_TRUE(font->setHeight(12.0f));
  // create answers true even though there is no platform font behind it, so callers must not take
  // success to mean a non-null getPlatformFont.
  EXPECT_TRUE(font->create());
  EXPECT_EQ(font->getPlatformFont(), nullptr);
  font->destroy();
}

TEST(wxWindow, ClientRectIsTheScreen) {
  wx::Frame* f = new wx::Frame();
  Rectf r{};
  f->getClientRect(r);
  EXPECT_EQ(r, (Rectf{0.0f, 0.0f, 480.0f, 320.0f}));
  f->destroy();
}

TEST(wxWindow, TopLevelSettingsAreFlagged) {
  const Class* c = &wx::TopLevel::s_typeInfo;
  struct Case {
    const char* name;
    bool setting;
  };
  // The two false rows matter as much as the others: they catch a flag that is given to every
  // value.
  static const Case kCases[] = {
      {"Maximized", true}, {"Position", true}, {"Dimensions", true}, {"Resizable", false}, {"Minimized", false}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    // Flags are looked up by index, so the name is first searched for in the value table. A
    // missing name leaves -1, and the assertion stops the test before that is used as an index.
    int index = -1;
    for (int i = 0; i < c->getValueCount(); ++i)
      if (std::string(c->getValueTable()[i].value->getName()) == k.name) index = i;
    ASSERT_GE(index, 0);
    EXPECT_EQ((c->getValueFlags(index) & VALUE_FLAG_SETTING) != 0, k.setting);
  }
}
