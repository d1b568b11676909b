// A user-interface element: a scene node that updates with its hierarchy and
// can lock the cursor focus on itself.
#pragma once

#include "engine/scene/enScene.h"

class uiElement : public enScene {
  HX_CLASS(uiElement)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiElement() : m_lockCursorFocus(false) {}

  // Locks or unlocks the cursor focus on this element.
  void _setLockCursorFocus(bool lock) { m_lockCursorFocus = lock; }
  bool isCursorFocusLocked() const { return m_lockCursorFocus; }

private:
  bool m_lockCursorFocus;
};
