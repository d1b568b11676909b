// Instances of the registered subclasses of a base.
#include "platform/object/objDiscover.h"

#include "platform/log/logServer.h"
#include "platform/object/objNode.h"
#include "platform/reflect/Class.h"

namespace {
// Reaches addClass through the untyped context pointer. The overflow flag is needed because count
// stops at kMaxDiscovered and could not tell 64 classes from 65.
struct ClassList {
  const Class* items[kMaxDiscovered];
  int count;
  bool overflow;
};
void addClass(const Class* c, void* ctx) {
  auto* list = static_cast<ClassList*>(ctx);
  if (list->count < kMaxDiscovered) list->items[list->count++] = c;
  else list->overflow = true;
}
}  // namespace

bool objAddSubclassInstances(objNode* parent, const Class* base, const char* title) {
  TW_LOG_INFO("%s\f", title);
  logServer::s_logPush();
  ClassList list{{}, 0, false};
  base->getDerivedClasses(&addClass, &list);
  // The whole list is gathered before the first allocation, so an overflow ends with no child
  // added.
  bool ok = !list.overflow;
  if (!ok)
    TW_LOG_ERROR("^Rmore than %d classes below ^Y%s^^^^\f", kMaxDiscovered,
                          base->getScopedName());
  for (int i = 0; ok && i < list.count; ++i) {
    const char* scoped = list.items[i]->getScopedName();
    Base* b = list.items[i]->allocate();
    objNode* node = hxCast<objNode>(b);
    if (!node) {
      // An object that was allocated but is no objNode leaves node null with b still set, and is
      // destroyed through Base.
      if (b) b->destroy();
      TW_LOG_ERROR("^Y%s^^: ^Rcould not be allocated^^\f", scoped);
      ok = false;
    } else if (!parent->_addChild(node, parent->getLastChild())) {
      TW_LOG_ERROR("^Y%s^^: ^Rcould not be added as a child^^\f", scoped);
      node->destroy();
      // Ends the loop; children added before the failure stay with the parent.
      ok = false;
    } else {
      TW_LOG_INFO("^Y%s^^\f", scoped);
    }
  }
  logServer::s_logPop();
  return ok;
}
