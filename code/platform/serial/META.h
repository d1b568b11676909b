// Meta-data groups of object files: META, and CONFIG_META which restricts the
// object holding it to some build configurations.
#pragma once

#include "platform/object/objTree.h"

// A plain group class for meta-data children of tree objects.
class META : public objTree {
  HX_CLASS(META)
public:
  META() {}
};

// "Configs": one bool per build configuration id (0..5). An object whose
// CONFIG_META child holds false at the application's configuration is not loaded.
class CONFIG_META : public META {
  HX_CLASS(CONFIG_META)
public:
  static constexpr int kConfigCount = 6;
  CONFIG_META() {}

  bool m_configs[kConfigCount] = {};
};
