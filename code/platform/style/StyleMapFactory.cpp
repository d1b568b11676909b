// The style-map factory: shared maps by file, reloaded styles every frame.
#include "platform/style/StyleMapFactory.h"

#include "platform/style/StyleMap.h"

HX_CLASS_IMPL(StyleMapFactory, AssetFactory) {}

StyleMapFactory* StyleMapFactory::s_current = nullptr;

StyleMapFactory::StyleMapFactory() : AssetFactory("StyleMapFactory", 163) {
  if (!s_current) s_current = this;
}

StyleMapFactory::~StyleMapFactory() {
  if (s_current == this) s_current = nullptr;
}

bool StyleMapFactory::_update() {
  if (!AssetFactory::_update()) return false;
  StyleMap::s_updateMapsOf(this);
  return true;
}
