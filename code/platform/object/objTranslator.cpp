// Registration and one-time set-up of translators.
#include "platform/object/objTranslator.h"

// Ties one-time translator set-up to the class registry: the installed hook passes managed objects
// to initialize, which calls the subclass's _setup.
HX_CLASS_IMPL_EX(objTranslator, "objTranslator", nullptr, &objTree::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("objTranslator::ValueItem", CHILD_FILTER_ALLOW);
}

HX_CLASS_IMPL_EX(objTranslator::ValueItem, "ValueItem", &objTranslator::s_typeInfo, &objNamedTree::s_typeInfo,
                 HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

// Translators registered on classes are set up when the registry finishes.
static bool setupManagedObject(Base* object) {
  // Null and other classes count as success.
  if (!object || !object->getClass()->isA(&objTranslator::s_typeInfo)) return true;
  return static_cast<objTranslator*>(static_cast<Object*>(object))->initialize();
}
static const bool s_managedSetupInstalled = (Class::setManagedObjectSetup(&setupManagedObject), true);

bool objTranslator::initialize() {
  if (m_initialized) return true;
  bool ok = _setup();
  // Set even when _setup fails, so only the first call reports the failure.
  m_initialized = true;
  return ok;
}

