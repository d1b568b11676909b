// The disaster starts the tw-sim commands share: from the menu, or with the
// disaster's own warnings where it has them.
#pragma once

#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_goearthquakedisaster.h"
#include "game/disaster/tarnwick_gometeordisaster.h"
#include "game/disaster/tarnwick_gotornadodisaster.h"
#include "game/disaster/tarnwick_gotoxicclouddisastermanager.h"
#include "game/disaster/tarnwick_goufodisastermanager.h"
#include "game/disaster/tarnwick_goweatherdisaster.h"

// The disasters the city window's menu starts, by their tw-sim names.
struct TwSimDisasterType {
  const char* name;
  Tarnwick::e_DisasterType id;
};
inline constexpr TwSimDisasterType kTwSimDisasters[] = {{"fire", Tarnwick::kGZDISASTERID_Fire},
                                                        {"earthquake", Tarnwick::kGZDISASTERID_Earthquake},
                                                        {"tornado", Tarnwick::kGZDISASTERID_Tornado},
                                                        {"meteor", Tarnwick::kGZDISASTERID_Meteor},
                                                        {"blizzard", Tarnwick::kGZDISASTERID_Blizzard},
                                                        {"heatwave", Tarnwick::kGZDISASTERID_HeatWave},
                                                        {"plague", Tarnwick::kGZDISASTERID_InsectPlague},
                                                        {"storm", Tarnwick::kGZDISASTERID_ElectricalStorm},
                                                        {"toxic", Tarnwick::kGZDISASTERID_ToxicCloud},
                                                        {"ufo", Tarnwick::kGZDISASTERID_UFO}};

// A menu start (warn false) or one that warns first (a fire has no warnings
// of its own and starts as from the menu). True when it started.
inline bool twSimStartDisaster(Tarnwick::goDisasterLayer* layer, Tarnwick::e_DisasterType id, bool warn) {
  using namespace Tarnwick;
  if (!warn) return layer->AttemptDisasterStart(id);
  goDisasterManager* m = layer->GetDisasterManager(id);
  if (auto* q = hxCast<goEarthquakeDisasterManager>(m)) return q->StartEarthquake(0.5f, true);
  if (auto* t = hxCast<goTornadoDisasterManager>(m)) return t->AttemptDisasterStart(true);
  if (auto* s = hxCast<goMeteorDisasterManager>(m)) return s->StartMeteor(5, 0, 0, true) != nullptr;
  if (auto* w = hxCast<goWeatherDisasterManager>(m)) return w->Start(5, 0, 0, true) != nullptr;
  if (auto* c = hxCast<goToxicCloudDisasterManager>(m)) return c->AttemptDisasterStart(5u, true);
  if (auto* u = hxCast<goUFODisasterManager>(m)) {
    u->mbStartedByTick = true;  // the monthly start warns first
    const bool started = u->AttemptDisasterStart();
    u->mbStartedByTick = false;
    return started;
  }
  return layer->AttemptDisasterStart(id);
}
