// Notifications shown one at a time by a context's manager: overlays loaded
// on a loader thread, placed in the hierarchy, kept for their duration and
// destroyed; missing files, refused initialisers and failed loads.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/context/enContext.h"
#include "engine/notify/Notification.h"
#include "engine/notify/NotificationMgr.h"
#include "engine/ui/uiHierarchy.h"
#include "platform/state/StateMachine.h"
#include "platform/effect/EffectsFactory.h"
#include "platform/gv/GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/object/objNamedNode.h"

namespace {
// Stands in for the context: answers the maps' "Init" functions.
class NotifyTestContext : public objNamedTree {
  HX_CLASS(NotifyTestContext)
public:
  // Counts the call, remembers the notification and answers with initResult, so a test can choose
  // whether the overlay is accepted or refused.
  e_evResult initOverlay(const NotifyEvent* event) {
    ++initCalls;
    lastNotification = event->m_notification;
    return initResult;
  }
  e_evResult initResult = EV_RESULT_HANDLED;
  int initCalls = 0;
  Notification* lastNotification = nullptr;
};
// An overlay with a value that its "Show" and "Hide" effects animate.
class NotifyTestBanner : public uiElement {
  HX_CLASS(NotifyTestBanner)
public:
  float m_alpha = 0.0f;
};
// A class that is no context: its functions must never be called on one.
class NotifyOtherClass : public objTree {
  HX_CLASS(NotifyOtherClass)
public:
  e_evResult foreign(const NotifyEvent*) { return EV_RESULT_NONE; }
};
}  // namespace

HX_CLASS_IMPL(NotifyTestContext, objNamedTree) {
  // The name registered here is the second half of "NotifyTestContext::initOverlay", the form in
  // which the tests and the data files look the function up.
  REG_EVENT_FUNC("initOverlay", NotifyEvent, &NotifyTestContext::initOverlay);
}
// name      member    default
HX_CLASS_IMPL(NotifyTestBanner, uiElement) {
  // Makes m_alpha reachable by the name Alpha, which the Fade effect further down gives as the
  // value to animate.
  REG_VALUE("Alpha", m_alpha, 0.0f);
}
HX_CLASS_IMPL(NotifyOtherClass, objTree) {
  REG_EVENT_FUNC("foreign", NotifyEvent, &NotifyOtherClass::foreign);
}

namespace {
// Sets up the tree a notification works in: a context with a uiHierarchy and a NotificationMgr as
// its children, and a default map that shows overlay.gvf for 0.5 s. Tests add notifications,
// advance them with frame() and wait for the loader thread with finishLoading().
class Notify : public gvtest::GvTest {
protected:
  void SetUp() override {
    GvTest::SetUp();
    factory = new gvFileFactory;
    // Notifications take their context class from this setting. TearDown sets it back to null,
    // which selects enContext again, so the choice does not leak into other tests.
    Notification::setContextClass(&NotifyTestContext::s_typeInfo);
    writeFile("overlay.gvf", "uiElement Banner\n{\n}\n");
    overlay = File::registerFilename("overlay.gvf", true);
    context = new NotifyTestContext;
    context->_setName("Context");
    hierarchy = new uiHierarchy;
    // The interface updates only under a screens' machine: a one-state one.
    StateMachine* screens = new StateMachine;
    State* only = new State;
    only->_setName("Only");
    ASSERT_TRUE(screens->_addChild(only, nullptr));
    ASSERT_TRUE(screens->initialize());
    ASSERT_TRUE(hierarchy->_setStateMachine(screens));
    ASSERT_TRUE(context->_addChild(hierarchy, nullptr));
    mgr = new NotificationMgr;
    ASSERT_TRUE(context->_addChild(mgr, nullptr));
    map = addMap(overlay, 0.5f);
  }
  void TearDown() override {
    // Takes the hierarchy, the manager and its notifications with it. A notification that is still
    // loading joins its loader thread here, so no load is left running when the factory is deleted
    // below.
    context->destroy();
    if (effects) effects->destroy();
    Notification::setContextClass(nullptr);
    delete factory;
    GvTest::TearDown();
  }
  NotificationMap* addMap(HX_FILE_REF file, float duration) {
    NotificationMap* m = new NotificationMap;
    m->m_overlay = file;
    m->m_duration = duration;
    m->m_init = Class::GetEventFunction("NotifyTestContext::initOverlay");
    // EXPECT_TRUE and not ASSERT_TRUE, because a fatal assertion returns without a value and would
    // not compile in a function that has to return one.
    EXPECT_TRUE(mgr->_addChild(m, nullptr));
    return m;
  }
  Notification* addNotification(NotificationMap* m) {
    Notification* n = new Notification;
    n->setMap(m);
    EXPECT_TRUE(mgr->_addChild(n, nullptr));
    return n;
  }
  // One frame of the context's user interface and notifications.
  void frame(float step) {
    // The hierarchy goes first, so the manager sees the elements as they stand after this step.
    ASSERT_TRUE(hierarchy->update(DeltaTime(step)));
    mgr->update(DeltaTime(step));
  }
  // Frames of 0 s until the current notification has left the loading state.
  void finishLoading() {
    // Frames of 0 s let the manager notice a finished load without using up display time. After
    // 2000 rounds of at least 1 ms the test fails instead of hanging.
    for (int i = 0; i < 2000; ++i) {
      Notification* n = mgr->getCurrent();
      // No current notification also ends the wait, as happens when a refused initialiser has
      // destroyed it.
      if (!n || n->getState() != Notification::STATE_LOADING) return;
      frame(0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "the overlay never finished loading";
  }
  int elementCount() const { return hierarchy->getChildCount(&uiElement::s_typeInfo, false); }
  bool alive(Notification* n) const {
    // Only addresses are compared and n is never dereferenced, so the question may be asked about
    // a notification that is already destroyed. A new one placed at the same address would count
    // as alive.
    for (objNode* c = mgr->getChildren(); c; c = c->getNext())
      if (c == n) return true;
    return false;
  }

  gvFileFactory* factory = nullptr;
  EffectsFactory* effects = nullptr;
  HX_FILE_REF overlay = -1;
  NotifyTestContext* context = nullptr;
  uiHierarchy* hierarchy = nullptr;
  NotificationMgr* mgr = nullptr;
  NotificationMap* map = nullptr;
};

TEST_F(Notify, ShowsForItsDurationThenTheNextOneStarts) {
  Notification* first = addNotification(map);
  Notification* second = addNotification(map);
  frame(0.1f);
  EXPECT_EQ(first->getState(), Notification::STATE_LOADING);
  EXPECT_EQ(second->getState(), Notification::STATE_NEW);  // only the first advances
  finishLoading();
  ASSERT_TRUE(alive(first));
  EXPECT_EQ(first->getState(), Notification::STATE_SHOWING);
  uiElement* element = first->getElement();
  ASSERT_NE(element, nullptr);
  EXPECT_STREQ(element->getName(), "Banner");
  EXPECT_EQ(element->getParent(), hierarchy);
  EXPECT_EQ(hierarchy->getLastChild(), element);
  EXPECT_TRUE(element->isRendered());
  EXPECT_EQ(context->initCalls, 1);
  EXPECT_EQ(context->lastNotification, first);

  frame(0.2f);  // showing -> shown in the same frame: 0.2 s counted
  EXPECT_EQ(first->getState(), Notification::STATE_SHOWN);
  EXPECT_FLOAT_EQ(first->getElapsed(), 0.2f);
  // 0.2 + 0.2 = 0.4 s is still below the duration of 0.5 s, so the state does not change yet.
  frame(0.2f);
  EXPECT_EQ(first->getState(), Notification::STATE_SHOWN);
  frame(0.2f);  // 0.6 s >= 0.5 s: hidden (no "Hide" effect: at once)
  EXPECT_EQ(first->getState(), Notification::STATE_HIDING);
  EXPECT_FALSE(element->isRendered());
  // This frame removes the first notification and its overlay. The second starts loading on the
  // frame after it.
  frame(0.1f);
  EXPECT_FALSE(alive(first));
  EXPECT_EQ(elementCount(), 0);  // the overlay went with it
  frame(0.1f);
  EXPECT_EQ(second->getState(), Notification::STATE_LOADING);
  finishLoading();
  EXPECT_EQ(second->getState(), Notification::STATE_SHOWING);
  EXPECT_EQ(context->lastNotification, second);
}

TEST_F(Notify, DurationCountsFromTheEndOfShowAndHideEndsWithItsEffect) {
  effects = new EffectsFactory;
  const char* fade =
      "Effect Fade\n{\n  eiValueAnim\n  {\n    Value = \"Alpha\";\n"
      "    eiKeyframe { DurationIn = [0.5, 0.5]; eiKeyframe::TargetValue { Value = 1.0; } }\n  }\n}\n";
  writeFile("show.gvf", fade);
  writeFile("hide.gvf", fade);
  writeFile("banner.gvf",
            "NotifyTestBanner Banner\n{\n  EffectMap Show { File = ~show.gvf; }\n"
            "  EffectMap Hide { File = ~hide.gvf; }\n}\n");
  // The duration of 0.25 s is shorter than the 0.5 s Show effect. Counted from the start of Show,
  // it would run out before the effect had ended.
  Notification* n = addNotification(addMap(File::registerFilename("banner.gvf", true), 0.25f));
  map->m_overlay = -1;  // the default map's notifications are not used here
  frame(0.0f);
  finishLoading();
  ASSERT_TRUE(alive(n));
  uiElement* element = n->getElement();
  ASSERT_NE(element, nullptr);
  EXPECT_TRUE(element->isShowEffectPlaying());
  int showing = 0;
  // The limit of 20 frames turns a stuck state into a failure instead of an endless loop. Four
  // frames of 0.125 s make 0.5 s, and the upper bound of 6 leaves room for a frame at either end
  // of the effect.
  while (n->getState() == Notification::STATE_SHOWING && showing < 20) {
    frame(0.125f);
    ++showing;
  }
  EXPECT_GE(showing, 4);  // 0.5 s of "Show" at 0.125 s a frame
  EXPECT_LE(showing, 6);
  ASSERT_EQ(n->getState(), Notification::STATE_SHOWN);
  while (n->getState() == Notification::STATE_SHOWN) frame(0.125f);
  EXPECT_EQ(n->getState(), Notification::STATE_HIDING);
  EXPECT_TRUE(element->isRendered());  // drawn while "Hide" plays
  EXPECT_TRUE(element->isHideEffectPlaying());
  int hiding = 0;
  while (alive(n) && hiding < 20) {
    frame(0.125f);
    ++hiding;
  }
  EXPECT_FALSE(alive(n));
  EXPECT_GE(hiding, 4);
  EXPECT_LE(hiding, 7);
  EXPECT_EQ(elementCount(), 0);
}

TEST_F(Notify, NegativeDurationStaysUntilSomethingHidesIt) {
  map->m_duration = -1.0f;
  Notification* n = addNotification(map);
  frame(0.0f);
  finishLoading();
  // Twenty seconds pass without effect, since a negative duration never runs out.
  for (int i = 0; i < 20; ++i) frame(1.0f);
  ASSERT_TRUE(alive(n));
  EXPECT_EQ(n->getState(), Notification::STATE_SHOWN);
  // Drawing is switched off from outside. The manager takes an element that is no longer drawn as
  // hidden and destroys the notification on the next frame, together with its overlay.
  n->getElement()->setRender(false, false);
  frame(0.1f);
  EXPECT_FALSE(alive(n));
  EXPECT_EQ(elementCount(), 0);
}

TEST_F(Notify, UnusableNotificationsAreDestroyedWithoutShowing) {
  struct Case {
    const char* what;
    bool withMap;
    bool validOverlay;
  };
  const Case kCases[] = {{"no map", false, true}, {"no overlay file", true, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    NotificationMap* m = c.withMap ? addMap(c.validOverlay ? overlay : -1, 1.0f) : nullptr;
    Notification* bad = addNotification(m);
    Notification* next = addNotification(map);
    frame(0.1f);
    EXPECT_FALSE(alive(bad));
    EXPECT_EQ(next->getState(), Notification::STATE_NEW);  // starts on the following frame
    frame(0.1f);
    EXPECT_EQ(next->getState(), Notification::STATE_LOADING);
    // Also clears the manager, so the next case's unusable notification is at the front again.
    next->destroy();  // joins the loader thread
    EXPECT_EQ(elementCount(), 0);
  }
}

TEST_F(Notify, InitRefusalDestroysThePlacedOverlay) {
  // The initialiser runs after the overlay has been placed, so a refusal has to take down both the
  // notification and the element. That happens inside finishLoading(), which then finds no current
  // notification.
  context->initResult = EV_RESULT_NONE;
  Notification* n = addNotification(map);
  frame(0.0f);
  finishLoading();
  EXPECT_EQ(context->initCalls, 1);
  EXPECT_FALSE(alive(n));
  EXPECT_EQ(elementCount(), 0);
}

TEST_F(Notify, InitOfAnotherClassIsSkipped) {
  map->m_init = Class::GetEventFunction("NotifyOtherClass::foreign");
  // The lookup must succeed, or the test would only cover a map without an initialiser. The
  // function belongs to a class the context is not an instance of, so it is passed over and the
  // overlay is still shown.
  ASSERT_NE(map->m_init, nullptr);
  Notification* n = addNotification(map);
  frame(0.0f);
  finishLoading();
  ASSERT_TRUE(alive(n));
  EXPECT_EQ(n->getState(), Notification::STATE_SHOWING);
  EXPECT_EQ(context->initCalls, 0);
}

TEST_F(Notify, WithoutHierarchyTheOverlayIsDiscarded) {
  hierarchy->destroy();
  hierarchy = nullptr;
  Notification* n = addNotification(map);
  // The manager is updated directly, because frame() and finishLoading() go through the hierarchy,
  // which is null here.
  mgr->update(DeltaTime(0.0f));
  for (int i = 0; i < 2000 && alive(n); ++i) {
    mgr->update(DeltaTime(0.0f));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(alive(n));
  hierarchy = new uiHierarchy;  // for TearDown's frame-free path
  ASSERT_TRUE(context->_addChild(hierarchy, nullptr));
}

TEST_F(Notify, FailedLoadIsRetriedWithBackoffAndLoggedOnce) {
  // NotifyOtherClass derives from objTree and not from uiElement, so its tree cannot serve as an
  // overlay.
  writeFile("broken.gvf", "NotifyOtherClass Wrong\n{\n}\n");  // not an element tree
  NotificationMap* broken = addMap(File::registerFilename("broken.gvf", true), 1.0f);
  Notification* n = addNotification(broken);
  gvtest::LogCapture log;
  frame(0.0f);
  finishLoading();
  ASSERT_TRUE(alive(n));
  EXPECT_EQ(n->getState(), Notification::STATE_RETRY);
  EXPECT_EQ(n->getLoader().getFailures(), 1);
  // Frames shorter than the back-off start no new load.
  for (int i = 0; i < 10; ++i) frame(0.02f);
  // Ten frames of 0.02 s make 0.2 s, which is less than the first wait of 0.25 s.
  EXPECT_EQ(n->getState(), Notification::STATE_RETRY);
  EXPECT_EQ(n->getLoader().getFailures(), 1);
  // Each further attempt follows a longer wait, until the attempts are used up.
  int frames = 0;
  // finishLoading() settles any load that the frame started and adds no time, so the waits are
  // used up only by the steps of 0.05 s.
  while (alive(n) && frames < 10000) {
    frame(0.05f);
    finishLoading();
    ++frames;
  }
  EXPECT_FALSE(alive(n));
  // (0.5 + 1.0) / 0.05 is 30 frames for the two full waits. Taking off 2 allows for rounding, and
  // what was left of the first wait is not counted.
  EXPECT_GE(frames, (int)((0.5f + 1.0f) / 0.05f) - 2);  // waits of 0.25 (partly spent), 0.5 and 1 s
  size_t count = 0;
  // Each search starts one past the previous match. Several attempts fail, yet the message may
  // appear only once.
  for (size_t at = log.text().find("failed to load"); at != std::string::npos;
       at = log.text().find("failed to load", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << log.text();
  EXPECT_NE(log.text().find("broken.gvf"), std::string::npos) << log.text();
}

TEST_F(Notify, DestroyedWhileLoadingJoinsTheLoader) {
  Notification* n = addNotification(map);
  // One frame is enough to start the loader, and nothing waits for it, so the destroy below falls
  // in the loading state.
  frame(0.0f);
  EXPECT_EQ(n->getState(), Notification::STATE_LOADING);
  n->destroy();  // the loader thread is joined and its result freed (sanitizers check)
  EXPECT_EQ(mgr->getCurrent(), nullptr);
  EXPECT_EQ(elementCount(), 0);
}

TEST_F(Notify, MapValuesLoadFromData) {
  writeFile("mgr.gvf",
            "NotificationMgr Notifications\n{\n"
            "  NotificationMap Banner\n  {\n"
            "    Type = NotifyAchievement;\n"
            "    Overlay = ~overlay.gvf;\n"
            "    Init = NotifyTestContext::initOverlay;\n"
            "    Duration = 2.5;\n"
            "  }\n}\n");
  objSerial* loaded = objSerial::_load(File::registerFilename("mgr.gvf", true), &NotificationMgr::s_typeInfo);
  ASSERT_NE(loaded, nullptr);
  NotificationMgr* other = static_cast<NotificationMgr*>(loaded);
  NotificationMap* m = static_cast<NotificationMap*>(other->_find(&NotificationMap::s_typeInfo));
  ASSERT_NE(m, nullptr);
  // The data names a class, and the map ends up holding that class's type info.
  EXPECT_EQ(m->m_type, &NotifyAchievement::s_typeInfo);
  EXPECT_EQ(m->m_overlay, overlay);
  EXPECT_EQ(m->m_init, Class::GetEventFunction("NotifyTestContext::initOverlay"));
  EXPECT_FLOAT_EQ(m->m_duration, 2.5f);
  // This manager was never added to the fixture's context, so TearDown would not destroy it.
  other->destroy();
  // A map built in code shows the defaults: no time limit and no file, both -1. They differ from
  // the values loaded above, so those must have come from the data.
  NotificationMap fresh;
  EXPECT_FLOAT_EQ(fresh.m_duration, -1.0f);
  EXPECT_EQ(fresh.m_overlay, -1);
}
TEST_F(Notify, AnEngineContextPlacesTheOverlayInItsHierarchy) {
  Notification::setContextClass(nullptr);  // the default: "enContext"
  ASSERT_EQ(Notification::getContextClass(), &enContext::s_typeInfo);
  // A second tree, separate from the fixture's, with its own hierarchy and manager. Its map has no
  // initialiser, so showing the overlay depends on placement alone.
  enContext* engineContext = new enContext;
  uiHierarchy* ui = new uiHierarchy;
  ASSERT_TRUE(engineContext->_addChild(ui, nullptr));
  NotificationMgr* notifications = new NotificationMgr;
  ASSERT_TRUE(engineContext->_addChild(notifications, nullptr));
  EXPECT_EQ(engineContext->getNotificationMgr(), notifications);
  NotificationMap* m = new NotificationMap;
  m->m_overlay = overlay;
  ASSERT_TRUE(notifications->_addChild(m, nullptr));
  Notification* n = new Notification;
  n->setMap(m);
  ASSERT_TRUE(notifications->_addChild(n, nullptr));
  // The comparison relies on STATE_NEW and STATE_LOADING coming before the other states in the
  // enum. Only the manager is updated, as this hierarchy was given no state machine to run under.
  for (int i = 0; i < 2000 && n->getState() <= Notification::STATE_LOADING; ++i) {
    notifications->update(DeltaTime(0.0f));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(n->getState(), Notification::STATE_SHOWING);
  EXPECT_EQ(n->getElement()->getParent(), ui);
  // Takes the hierarchy, the manager and the overlay being shown with it.
  engineContext->destroy();
}
}  // namespace
