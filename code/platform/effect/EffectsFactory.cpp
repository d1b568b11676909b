// The effects asset factory and the pointer through which effect maps reach it.
#include "platform/effect/EffectsFactory.h"

// name         member   default  (no values)
HX_CLASS_IMPL(EffectsFactory, AssetFactory) {}

AssetFactory* EffectsFactory::s_current = nullptr;

EffectsFactory::EffectsFactory() : AssetFactory(sc_name, sc_buckets) {
  if (!s_current) s_current = this;
}

EffectsFactory::~EffectsFactory() {
  if (s_current == this) s_current = nullptr;
}
