// Object frames: the weakly bound object as the named root "Object".
#include "engine/ui/uiObjectFrame.h"

#include <strings.h>

HX_CLASS_IMPL(uiObjectFrame, uiFrame) {}

void uiObjectFrame::setObject(objNode* object) {
  if (object == m_object.get()) return;
  m_object.set(object);
  _onNamedRootChanged();
}

objNode* uiObjectFrame::findNamedRoot(const char* name) const {
  if (name && strcasecmp(name, "Object") == 0) return getObject();
  return uiFrame::findNamedRoot(name);
}
