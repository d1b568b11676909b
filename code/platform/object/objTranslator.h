// The abstract translator: a tree with a one-time set-up hook, run when the
// registry finishes the translators registered on classes.
#pragma once

#include "platform/object/objNamedNode.h"

// An abstract tree whose set-up hook runs once, when the registry finishes
// the translators registered on classes.
class objTranslator : public objTree {
  HX_CLASS(objTranslator)
public:
  objTranslator() : m_initialized(false) {}
  // True when already initialised; otherwise runs the set-up hook once.
  bool initialize();

  class ValueItem;

protected:
  virtual bool _setup() = 0;

private:
  bool m_initialized;
};

class objTranslator::ValueItem : public objNamedTree {
  HX_CLASS(ValueItem)
public:
  ValueItem() {}
};
