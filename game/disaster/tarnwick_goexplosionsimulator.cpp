// The explosion's timetable and its self-removal.
#include "game/disaster/tarnwick_goexplosionsimulator.h"

#include "game/city/tarnwick_gocity.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/occupant/tarnwick_godynamicoccupant.h"
#include "platform/file/File.h"

namespace Tarnwick {

// Runs a blast as a small object that looks after itself. Init puts the sprite in the view and
// joins the city's disaster layer, Tick steps through sFrameTimes, and after the last entry or on
// a layer shutdown the object hides and destroys itself. m_shown stands for both the visual and
// the registration, so the two are undone together.
HX_CLASS_IMPL_EX(goExplosionSimulator, "goExplosionSimulator", &Tarnwick::s_typeInfo,
                 &goDisasterSimulator::s_typeInfo, HX_ALLOC, 0) {}

// The second entry is 20480, not 20000.
const uint32_t goExplosionSimulator::sFrameTimes[12] = {0,       20480,   100000,  150000,  300000,  600000,
                                                        900000,  1200000, 1500000, 1800000, 2100000, 2400000};

namespace {
HX_FILE_REF explosionSprite() {
  static const HX_FILE_REF ref = File::registerFilename("data/game/effects/explosion.spr", true);
  return ref;
}
// The city's disaster layer, which keeps the explosions running.
goDisasterLayer* explosionLayer() { return g_city ? g_city->GetDisasterLayer() : nullptr; }
}  // namespace

goExplosionSimulator::goExplosionSimulator()
    : m_visual(nullptr), m_shown(false), m_elapsed(0), m_frame(0), m_frameCount(11), m_position{0.0f, 0.0f, 0.0f} {}

goExplosionSimulator::~goExplosionSimulator() {
  _hide();
  delete m_visual;
}

void goExplosionSimulator::_hide() {
  // Clearing m_shown makes a second call do nothing. That matters because Tick and
  // _onLayerShutdown hide the explosion before destroy(), and the destructor hides it again.
  if (!m_shown) return;
  m_shown = false;
  if (m_visual) m_visual->RemoveVisual();
  if (goDisasterLayer* layer = explosionLayer()) layer->RemoveDisasterSimulator(this);
}

bool goExplosionSimulator::Init(int x, int z, int altitude, signed char, signed char, bool) {
  m_frameCount = 11;
  m_position[0] = float(x);
  m_position[1] = float(z);
  m_position[2] = float(altitude);
  if (!m_visual) m_visual = new goDynamicOccupant;
  m_visual->SetSprite(explosionSprite());
  m_visual->SetLocation(cTW3CityCoord(x, z, altitude));
  m_visual->SetAnimInfo(0, 0, 0);
  m_visual->SetAlpha(1.0f);
  if (!m_shown) {
    m_shown = true;
    m_visual->AddVisual();
    if (goDisasterLayer* layer = explosionLayer()) layer->AddDisasterSimulator(this);
  }
  return true;
}

void goExplosionSimulator::_onLayerShutdown() {
  _hide();
  destroy();
}

bool goExplosionSimulator::Tick(uint32_t microseconds) {
  m_elapsed += microseconds;
  const uint32_t n = uint32_t(m_frame) + 1u;
  // One tick of 500000 microseconds still shows only frame 1; later ticks catch up one frame at a
  // time. Entry 11 draws nothing: n then equals m_frameCount and the blast ends.
  if (n < 12 && m_elapsed > sFrameTimes[n]) {
    m_frame = uint8_t(n);
    if (n >= m_frameCount) {
      _hide();
      destroy();
      // No member may be touched after destroy(), hence the immediate return.
      return false;
    }
    if (m_visual) m_visual->SetAnimInfo(0, 0, int32_t(n));
  }
  if (m_visual)
    m_visual->SetLocation(cTW3CityCoord(int32_t(m_position[0]), int32_t(m_position[1]), int32_t(m_position[2])));
  return false;
}

}  // namespace Tarnwick
