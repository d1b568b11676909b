// One explosion: a sprite animation at a point of the city that plays its
// frames on a fixed microsecond timetable, lasts 2.4 seconds and then
// removes and destroys itself. Its creator plays the sound.
#pragma once

#include <cstdint>

#include "game/disaster/tarnwick_godisastermanager.h"

namespace Tarnwick {

class goDynamicOccupant;

class goExplosionSimulator : public goDisasterSimulator {
  HX_CLASS(goExplosionSimulator)
public:
  static const uint32_t sFrameTimes[12];  // frame i shows once more than entry i has elapsed

  goExplosionSimulator();
  // Still shown: removed from the view and unregistered; the visual is freed.
  ~goExplosionSimulator() override;

  // Places the explosion at (x, z, altitude) in 1/256-cell units, shows it
  // and registers it with the city's disaster layer. The last three
  // arguments have no effect. True.
  bool Init(int x, int z, int altitude, signed char, signed char, bool);
  // Advances at most one frame; after the last one the explosion removes
  // and destroys itself. False.
  bool Tick(uint32_t microseconds) override;
  // The explosion owns itself: a city that ends mid-blast destroys it.
  void _onLayerShutdown() override;

  uint8_t GetFrame() const { return m_frame; }
  bool IsShown() const { return m_shown; }
  goDynamicOccupant* GetVisual() const { return m_visual; }

private:
  void _hide();

  goDynamicOccupant* m_visual;  // owned
  bool m_shown;
  uint32_t m_elapsed;
  uint8_t m_frame;
  uint8_t m_frameCount;
  float m_position[3];
};

}  // namespace Tarnwick
