// Meta-data group classes.
#include "platform/serial/META.h"

// (no values)
HX_CLASS_IMPL(META, objTree) {}

// name        member      default
HX_CLASS_IMPL(CONFIG_META, META) {
  REG_VALUE("Configs", m_configs);
  REG_CHILD_FILTER("CONFIG_META", CHILD_FILTER_DENY);
}
