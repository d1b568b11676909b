// The factory of shared style maps ("StyleMapFactory", 163 buckets): the
// application creates one at start-up, updates it every frame and destroys it
// at termination. Style roots request their maps from the current factory.
#pragma once

#include "platform/asset/AssetFactory.h"

class StyleMap;

class StyleMapFactory : public AssetFactory {
  HX_CLASS(StyleMapFactory)
public:
  // Becomes the current factory (the one style roots use) when there is none.
  StyleMapFactory();
  // Stops being the current factory when it is.
  ~StyleMapFactory() override;

  // The factory that style roots use, or null.
  static StyleMapFactory* getCurrent() { return s_current; }

protected:
  // The factory's own update, then StyleMap::update on every map (under the
  // factory's lock), so styles made dirty since the last frame are reloaded.
  bool _update() override;
  bool _destroyOnRelease() override { return true; }

private:
  static StyleMapFactory* s_current;
};
