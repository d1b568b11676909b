// The effects asset factory ("EffectsFactory", 491 buckets): one shared Effect
// per effect file, handed to the effect maps of every target by reference.
#pragma once

#include "platform/asset/AssetFactory.h"

// The application creates the one factory at start-up (memory category 0) and
// keeps it in Application::ffx:
//     Application::ffx = new EffectsFactory();
// updates it every frame with update(true) and destroys it at termination
// (ffx->destroy()). The factory makes itself current while it lives; effect
// maps load their effects through the current factory and, without one, play
// nothing. A plain AssetFactory can be made current with install() instead.
class EffectsFactory : public AssetFactory {
  HX_CLASS(EffectsFactory)
public:
  static constexpr const char* sc_name = "EffectsFactory";
  static constexpr int sc_buckets = 491;

  // Named "EffectsFactory" with 491 buckets; becomes the current factory
  // when there is none.
  EffectsFactory();
  // Stops being the current factory (when it is) before the assets go.
  ~EffectsFactory() override;

  // The current effects factory, or null before start-up and after termination.
  static AssetFactory* get() { return s_current; }
  // Makes factory the current one (null: none). The caller keeps ownership and
  // must install null (or another) before destroying it.
  static void install(AssetFactory* factory) { s_current = factory; }

private:
  static AssetFactory* s_current;
};
