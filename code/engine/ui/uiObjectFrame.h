// A frame that shows an object (a search result, a preview): it keeps a
// weak reference to it.
#pragma once

#include "engine/ui/uiContainer.h"
#include "platform/object/ClassRef.h"

class uiObjectFrame : public uiFrame {
  HX_CLASS(uiObjectFrame)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiObjectFrame() {}
  void setObject(objNode* object) { m_object.set(object); }
  objNode* getObject() const { return static_cast<objNode*>(m_object.get()); }

private:
  ClassRef m_object;
};
