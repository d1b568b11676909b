// Notifications: the per-frame chain new -> loading -> showing -> shown ->
// hiding -> destroyed, with the overlay loaded off the main thread.
#include "engine/notify/Notification.h"

#include "engine/notify/NotificationMgr.h"
#include "engine/ui/uiHierarchy.h"

HX_CLASS_IMPL_EX(Notification, "Notification", nullptr, &objTree::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(NotifyEvent, "NotifyEvent", nullptr, &Event::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(NotifyAchievement, "NotifyAchievement", nullptr, &Notification::s_typeInfo, HX_ALLOC, 4) {}

const Class* Notification::s_contextClass = nullptr;

const Class* Notification::getContextClass() {
  if (!s_contextClass) s_contextClass = Class::getClass("enContext");
  return s_contextClass;
}

Notification::~Notification() {
  if (uiElement* element = m_element.get()) element->destroy();
  m_element = nullptr;
  // m_loader joins its thread and destroys an untaken result.
}

objNode* Notification::_findContext() const {
  const Class* contextClass = getContextClass();
  if (!contextClass) {
    static bool s_logged = false;
    if (!s_logged) {
      s_logged = true;
      TW_LOG_ERROR("^Rno context class is registered yet (not yet wired); "
                            "notifications cannot be placed^^\f");
    }
    return nullptr;
  }
  return _findAncestor(nullptr, contextClass);
}

uiHierarchy* Notification::_findHierarchy(const objNode* context) {
  return context ? static_cast<uiHierarchy*>(context->_find(&uiHierarchy::s_typeInfo)) : nullptr;
}

void Notification::_startLoad() {
  NotificationMap* map = m_map.get();
  if (!map || !File::valid(map->m_overlay)) {
    destroy();
    return;
  }
  // When the thread cannot be created the loader stays idle, and the
  // loading state destroys the notification on the next update.
  if (!m_loader.isBusy()) m_loader.start(map->m_overlay, 0);
  m_state = STATE_LOADING;
}

void Notification::_updateLoading() {
  if (!m_loader.isBusy()) {
    destroy();  // the thread was never started
    return;
  }
  if (!m_loader.poll()) return;  // still loading
  uiElement* element = m_loader.take();
  if (!element) {
    // Retry later rather than at once; the loader logs the first failure only.
    if (m_loader.noteFailure()) m_state = STATE_RETRY;
    else destroy();
    return;
  }
  m_element = element;
  element->setRender(false, false);

  objNode* context = _findContext();
  uiHierarchy* hierarchy = _findHierarchy(context);
  if (!hierarchy || !hierarchy->_addChild(element, nullptr)) {
    destroy();  // destroys the element with the notification
    return;
  }
  element->setRender(true, true);
  element->update(DeltaTime(0.0f, 1.0f));

  NotificationMap* map = m_map.get();
  const EventFunction* init = map ? map->m_init : nullptr;
  if (init && context->getClass()->isA(init->ownerClass) && NotifyEvent::s_typeInfo.isA(init->eventClass)) {
    NotifyEvent event(this);
    if (init->call(context, &event) == 0) {
      destroy();
      return;
    }
  }
  m_state = STATE_SHOWING;
}

void Notification::update(const DeltaTime& dt) {
  switch (m_state) {
    case STATE_NEW:
      _startLoad();
      return;
    case STATE_LOADING:
      _updateLoading();
      return;
    case STATE_RETRY:
      if (m_loader.waitRetry(dt.step)) _startLoad();
      return;
    case STATE_SHOWING: {
      uiElement* element = m_element.get();
      if (!element || !element->isRendered()) {
        destroy();
        return;
      }
      if (element->isShowEffectPlaying()) return;
      m_state = STATE_SHOWN;
      m_elapsed = 0.0f;
      [[fallthrough]];
    }
    case STATE_SHOWN: {
      uiElement* element = m_element.get();
      if (!element) {
        destroy();
        return;
      }
      // Hidden from elsewhere: without this the queue would wait on it forever.
      if (element->isHideEffectPlaying()) {
        m_state = STATE_HIDING;
        return;
      }
      if (!element->isRendered()) {
        destroy();
        return;
      }
      m_elapsed += dt.step;
      NotificationMap* map = m_map.get();
      const float duration = map ? map->m_duration : -1.0f;
      if (duration >= 0.0f && m_elapsed >= duration) {
        element->setRender(false, true);
        m_state = STATE_HIDING;
      }
      return;
    }
    case STATE_HIDING: {
      uiElement* element = m_element.get();
      if (!element || (!element->isRendered() && !element->isHideEffectPlaying())) destroy();
      return;
    }
    default:
      return;
  }
}
