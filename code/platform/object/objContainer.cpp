// Registration of the plain container class.
#include "platform/object/objContainer.h"

HX_CLASS_IMPL(objContainer, objTree) {
  REG_CHILD_FILTER("objNode", CHILD_FILTER_ALLOW);
}
