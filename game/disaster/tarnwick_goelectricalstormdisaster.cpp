// The electrical storm: gathering the plants, the strikes, the lightning
// frames and the damage around a struck cell.
#include "game/disaster/tarnwick_goelectricalstormdisaster.h"

#include <algorithm>

#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gopowerplant.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/disaster/tarnwick_disastereffects.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_gofiredisaster.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/occupant/tarnwick_godynamicoccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/window/tarnwick_citywindow.h"
#include "math/Math.h"

namespace Tarnwick {

// Turns a storm that has become visible into single lightning strikes and works out their damage.
// When the storm shows, the power layer calls the instance back with its plants, which fill
// mPowerPlants; _spawn takes one plant out, creates a simulator on its cell and lets it join the
// disaster layer. The simulator counts its own frames in Tick, then does the damage, reports back
// through evElectricalStormRemoved and unregisters. Tuning values come from the manager's statics,
// while cost and damage totals collect in the instance the simulators point to.
HX_CLASS_IMPL_EX(goElectricalStormDisasterManager, "goElectricalStormDisasterManager", &Tarnwick::s_typeInfo,
                 &goWeatherDisasterManager::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(evElectricalStormRemoved, "evElectricalStormRemoved", &Tarnwick::s_typeInfo,
                 &evWeatherRemoved::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goElectricalStormDisasterInstance, "goElectricalStormDisasterInstance", &Tarnwick::s_typeInfo,
                 &goWeatherDisasterInstance::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(goElectricalStormSimulator, "goElectricalStormSimulator", &Tarnwick::s_typeInfo,
                 &goDisasterSimulator::s_typeInfo, HX_ALLOC, 0) {}

typedef goElectricalStormDisasterManager M;
uint32_t M::sMaxElectricalStormInstances = 1;
// The three premonition times and the visible time rise in equal steps of 20, from 0 to 60.
uint32_t M::sTimeBeforeFirstPremonition = 0;
uint32_t M::sTimeBeforeSecondPremonition = 20;
uint32_t M::sTimeBeforeThirdPremonition = 40;
uint32_t M::sTimeBeforeElectricalStormVisible = 60;
uint32_t M::sTimeBetweenElectricalStorms = 1;
uint32_t M::sMinDuration = 4;
uint32_t M::sAverageDurationBetweenOccurrences = 48;
float M::sAbandonRadiusIncrementPerLevel = 0.6f;
uint32_t M::sElectricalStormImpactSpriteFrameCount = 24;
namespace {
constexpr RGBAf kClear(0.1f, 0.1f, 0.1f, 0.0f), kDark(0.1f, 0.1f, 0.1f, 1.0f);
}  // namespace
// Even entries are transparent and odd ones opaque, so stepping one entry per frame gives the
// flicker. Tick wraps its index at 12 to match this length.
const RGBAf M::sFogColors[12] = {kClear, kDark, kClear, kDark, kClear, kDark,
                                 kClear, kDark, kClear, kDark, kClear, kDark};

// ---------------------------------------------------------------------------
// Manager

goElectricalStormDisasterManager::goElectricalStormDisasterManager() : mLightningSprite(-1), mThunderSoundFile(-1) {}

tWeatherTunables M::Tunables() const {
  // Filled by position, so the order here must follow the field order of tWeatherTunables.
  return {sMaxElectricalStormInstances,
          {sTimeBeforeFirstPremonition, sTimeBeforeSecondPremonition, sTimeBeforeThirdPremonition},
          sTimeBeforeElectricalStormVisible,
          sTimeBetweenElectricalStorms,
          sMinDuration,
          sAverageDurationBetweenOccurrences,
          {244, 247, 250, 253, 256}};
}

bool goElectricalStormDisasterManager::_Init(bool newCity) {
  // Each file is registered only while its reference is invalid, so running _Init again for
  // another city keeps the first registration.
  if (!File::valid(mLightningSprite))
    mLightningSprite = File::registerFilename("data/game/effects/lightning.spr", true);
  goWeatherDisasterManager::_Init(newCity);
  if (!File::valid(mThunderSoundFile))
    mThunderSoundFile = File::registerFilename("data/sound/sfx/disasters/thunder_close.caf", true);
  return true;
}

goWeatherDisasterInstance* M::_newInstance() { return new goElectricalStormDisasterInstance; }

goElectricalStormDisasterInstance* M::StartElectricalStorm(int level, uint32_t cost, uint32_t damaged,
                                                           bool deferred) {
  // The cast relies on the started instance being the one _newInstance makes; a null result stays
  // null.
  return static_cast<goElectricalStormDisasterInstance*>(Start(level, cost, damaged, deferred));
}

// ---------------------------------------------------------------------------
// Instance

void goElectricalStormDisasterInstance::PowerPlant(goPowerPlant* plant) { mPowerPlants.emplace_back(plant); }

void goElectricalStormDisasterInstance::_becameVisible() {
  goCity* city = mManager ? mManager->GetCity() : nullptr;
  if (!city) return;
  city->playManagedSound(mManager->mSoundFile);
  if (CityWindow* window = mManager->getCityWindow()) window->playElectricalStormAnim();
  // Emptied before gathering, so a plant is not listed twice if this runs again. GetPowerPlants
  // then answers through Call on this object.
  mPowerPlants.clear();
  if (city->m_powerLayer) city->m_powerLayer->GetPowerPlants(this);
}

void goElectricalStormDisasterInstance::_spawn() {
  // Plants that left the city since they were gathered are dropped first,
  // the others keeping their order.
  std::erase_if(mPowerPlants, [](const ClassPtr<goPowerPlant>& p) { return !p || !p->IsInCity(); });
  if (mPowerPlants.empty()) return;
  const size_t m = size_t(RandomSint32RangeUniform(0, int32_t(mPowerPlants.size()), Math::mtState));
  uint32_t x = 0, z = 0;
  mPowerPlants[m]->GetLocationInCellCoords(x, z);
  // Taken off the list as soon as its cell is known, which is what keeps a plant from being struck
  // twice.
  mPowerPlants.erase(mPowerPlants.begin() + ptrdiff_t(m));
  goElectricalStormSimulator* sim = new goElectricalStormSimulator;
  // The listener is in place before Init registers the simulator, so the removal event cannot be
  // missed.
  sim->Events().addUniqueListener<&goElectricalStormDisasterInstance::ElectricalStormRemoved>(this);
  sim->Init(this, x, z);
  mSimulators.push_back(sim);
  ++mNumLiveSimulators;
  // The storm's reported location moves to the area around the newest strike.
  mLocationRect = mAffectedRect = sim->mSurroundRect;
}

e_evResult goElectricalStormDisasterInstance::ElectricalStormRemoved(const evElectricalStormRemoved*) {
  _simulatorRemoved();
  return EV_RESULT_HANDLED;
}

// ---------------------------------------------------------------------------
// Simulator

goElectricalStormSimulator::goElectricalStormSimulator()
    : mStrikeCoord{0, 0, 0}, mLightning(nullptr), mInstance(nullptr), mCellX(0), mCellZ(0),
      mFrame(0), m_events(this) {}

goElectricalStormSimulator::~goElectricalStormSimulator() {
  // Leaves the layer before the lightning is freed. A strike cut short still has its visual in the
  // view, so that is removed before the delete.
  _unregister();
  if (mLightning) {
    if (mLightning->IsShown()) mLightning->RemoveVisual();
    delete mLightning;
  }
}

goElectricalStormDisasterManager* goElectricalStormSimulator::_manager() const {
  return mInstance ? hxCast<goElectricalStormDisasterManager>(mInstance->mManager) : nullptr;
}

uint32_t goElectricalStormSimulator::_radius() const {
  const int32_t level = mInstance ? mInstance->mLevel : 5;
  // The product is cut to whole cells: level 5 gives 6 * 0.6 = 3.6, so 3, and level 0 gives 0.6,
  // so 0. With radius 0 only the struck cell itself is damaged.
  return uint32_t(int(float(level + 1) * M::sAbandonRadiusIncrementPerLevel));
}

bool goElectricalStormSimulator::Init(goElectricalStormDisasterInstance* instance, uint32_t x, uint32_t z) {
  mFrame = 0;
  mCellX = x;
  mCellZ = z;
  mInstance = instance;
  goElectricalStormDisasterManager* m = _manager();
  goDisasterLayer* layer = m ? m->mDisasterLayer : nullptr;
  // The single cell serves as the surround rectangle when there is no layer to compute a wider
  // one.
  mSurroundRect = sIGZRectUint32(x, z, x, z);
  if (layer) layer->ComputeSurroundRect(sIGZRectUint32(x, z, x, z), mSurroundRect, _radius());
  uint8_t alt = 0;
  if (m && m->mTerrainLayer) m->mTerrainLayer->GetVertexAltitude(x, z, alt);
  mStrikeCoord[0] = int32_t(x) * 256;
  mStrikeCoord[1] = int32_t(alt) * 256;
  mStrikeCoord[2] = int32_t(z) * 256;
  mLightning = new goDynamicOccupant;
  mLightning->SetSprite(m ? m->mLightningSprite : HX_FILE_REF(-1));
  mLightning->SetAnimInfo(0, 0, 2);
  mLightning->SetAlpha(1.0f);
  // mStrikeCoord holds x, altitude, z but cTW3CityCoord takes x, z, altitude, hence the swapped
  // indices.
  mLightning->SetLocation(cTW3CityCoord(mStrikeCoord[0], mStrikeCoord[2], mStrikeCoord[1]));
  _register(layer);
  return true;
}

bool goElectricalStormSimulator::Tick(uint32_t) {
  // A null mLightning marks a finished strike, so a further tick cannot repeat the damage or the
  // event.
  if (!mLightning) return false;
  goElectricalStormDisasterManager* m = _manager();
  if (mFrame == 0) {
    mLightning->AddVisual();
    if (g_city && m) g_city->playManagedSound(m->mThunderSoundFile);
    if (g_city)
      g_city->_trace("day %u lightning %u,%u", g_city->GetSimDate().DayNumber(), mCellX, mCellZ);
    VibrateForDisaster();
  }
  // Frames 0 to 23 only flicker and count up. The next tick finds mFrame at 24 and falls through
  // to the end of the strike.
  if (mFrame < M::sElectricalStormImpactSpriteFrameCount) {
    if (CityWindow* window = m ? m->getCityWindow() : nullptr)
      window->setElectricalStormColor(RGBAf::White, M::sFogColors[mFrame % 12]);
    ++mFrame;
    return false;
  }
  if (mLightning->IsShown()) mLightning->RemoveVisual();
  delete mLightning;
  mLightning = nullptr;
  AbandonOrDestroyBuildings();
  evElectricalStormRemoved ev;
  ev.mX = float(mStrikeCoord[0]);
  ev.mY = float(mStrikeCoord[1]);
  ev.mZ = float(mStrikeCoord[2]);
  m_events._dispatchEvent(&ev);
  _unregister();
  return false;
}

void goElectricalStormSimulator::AbandonOrDestroyBuildings() {
  goElectricalStormDisasterManager* m = _manager();
  goOccupantManager* surface = m ? m->mSurfaceManager : nullptr;
  goDisasterLayer* layer = m ? m->mDisasterLayer : nullptr;
  // A surface manager can only come from _manager(), which needs mInstance, so past this line
  // mInstance is not null.
  if (!surface || !layer) return;
  goOccupant* struck = nullptr;
  // Whatever occupies the struck cell is destroyed, be it the plant or something else that stands
  // there by now.
  if (surface->GetOccupantAtCell(mCellX, mCellZ, &struck) && struck) {
    uint32_t cost = 0;
    layer->DestroyOccupant(struck, 8, cost);
    mInstance->mCost += cost;
    ++mInstance->mNumDamaged;
  }
  static const Class* const zoneClasses[3] = {Class::getClass("Tarnwick::Residential"),
                                              Class::getClass("Tarnwick::Commercial"),
                                              Class::getClass("Tarnwick::Industrial")};
  const int32_t r = int32_t(_radius()), cx = int32_t(mCellX), cz = int32_t(mCellZ);
  const float r2 = float(r) * float(r);
  // The lower ends are clamped at 0 because the indices are cast to unsigned for the lookups.
  for (int32_t i = std::max(cx - r, 0); i <= cx + r; ++i)
    for (int32_t j = std::max(cz - r, 0); j <= cz + r; ++j) {
      const float dx = float(i - cx), dz = float(j - cz);
      // Cells at exactly the radius are left out. With r = 3 the limit is 9: an offset of (2,2)
      // gives 8 and counts, (3,0) gives 9 and does not, which leaves the 5 by 5 block around the
      // strike.
      if (dx * dx + dz * dz >= r2) continue;
      goOccupant* occ = nullptr;
      if (!surface->GetOccupantAtCell(uint32_t(i), uint32_t(j), &occ) || !occ) continue;
      // The draw comes before the class and zone tests, so it is made for each covered cell that
      // has an occupant.
      if (RandomUint32Uniform(10, Math::mtState) > 1 || !hxCast<goBuilding>(occ)) continue;
      uint8_t zone = 0;
      if (!m->mZoneLayer || !m->mZoneLayer->GetValue(uint32_t(i), uint32_t(j), zone) ||
          zone == goZoneLayer::kPloppedBuilding)
        continue;
      const Class* cls = occ->getClass();
      // Only the three zone classes and classes derived from them can catch fire. A class name
      // that was not found is null and is passed over.
      if (!std::any_of(std::begin(zoneClasses), std::end(zoneClasses),
                       [cls](const Class* k) { return k && cls->isA(k); }))
        continue;
      if (auto* fire = hxCast<goFireDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Fire)))
        fire->SetFire(occ, 0);
      ++mInstance->mNumDamaged;
    }
}

}  // namespace Tarnwick
