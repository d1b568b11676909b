// A frame bound to an object of the tree (a search result, a preview) that it
// publishes to its descendants as the named root "Object". The binding is
// weak: it reads null once the object is destroyed.
#pragma once

#include "engine/ui/uiContainer.h"
#include "platform/object/ClassRef.h"

class uiObjectFrame : public uiFrame {
  HX_CLASS(uiObjectFrame)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiObjectFrame() {}
  // Binds another object and lets the descendants resolve their named roots
  // again; the same object changes nothing.
  void setObject(objNode* object);
  objNode* getObject() const { return static_cast<objNode*>(m_object.get()); }
  // "Object" (any case): the bound object, null when none; other names go up.
  objNode* findNamedRoot(const char* name) const override;

private:
  ClassRef m_object;
};
