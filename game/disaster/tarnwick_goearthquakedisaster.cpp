// Earthquakes: the monthly decision, the fault line, warnings and strike,
// the aftermath along the fault and the shaking of the view.
#include "game/disaster/tarnwick_goearthquakedisaster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/core/tarnwick_stringgroups.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_goexplosionsimulator.h"
#include "game/disaster/tarnwick_gofiredisaster.h"
#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "math/Math.h"
#include "platform/log/logServer.h"
#include "snd/sndModule.h"

namespace Tarnwick {

// Turns a monthly roll or a direct call into an earthquake occurrence. The manager picks a
// magnitude and a line across the map, passes them to a new instance and counts it; Shutdown
// counts it out. The instance's Tick walks through the warnings to the strike (stage 5), where it
// draws the fault cells and starts a shake on the simulator it owns. The end of that shake returns
// as an event that sets stage 6, and the next Tick does the damage and shuts the instance down.
// Positions are in 1/256 of a cell, and the random draws share Math::mtState.
HX_CLASS_IMPL_EX(goEarthquakeDisasterManager, "goEarthquakeDisasterManager", &Tarnwick::s_typeInfo,
                 &goDisasterManager::s_typeInfo, HX_ALLOC, 0) {
  // Keeping the date with the manager carries the spacing between natural quakes over to a loaded
  // city; _Init overwrites it for a new city only.
  REG_VALUE("mLastDisasterDate", mLastDisasterDate, 0u);
  REG_FLAGS(1);
}
HX_CLASS_IMPL_EX(goEarthquakeDisasterInstance, "goEarthquakeDisasterInstance", &Tarnwick::s_typeInfo,
                 &goDisasterInstance::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(evQuakeFinished, "evQuakeFinished", &Tarnwick::s_typeInfo, &Event::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goEarthquakeSimulator, "goEarthquakeSimulator", &Tarnwick::s_typeInfo,
                 &goDisasterSimulator::s_typeInfo, HX_ALLOC, 0) {}

uint32_t goEarthquakeDisasterManager::mMaxEarthquakeInstances = 1;
// Counted as 30 days a month, so 96 gives 2880 days, and a natural quake needs more than that
// since the last one.
uint32_t goEarthquakeDisasterManager::mMinMonthsBetweenEarthquakes = 96;
uint32_t goEarthquakeDisasterManager::mMinEarthquakeMagnitudeTimes10 = 25;
// Must not be below the minimum: StartEarthquake subtracts the two as unsigned numbers before
// scaling by the intensity.
uint32_t goEarthquakeDisasterManager::mMaxEarthquakeMagnitudeTimes10 = 85;
// Hundredths of a percent, compared with a draw from 10000: 40 is 0.4 % for each month in which a
// quake is allowed.
uint32_t goEarthquakeDisasterManager::mPercentageChanceOfEarthquakeEachMonthTimes100 = 40;
// Hundredths of a percent again. The fire chance is rolled only where demolition missed, so at low
// intensity a roll demolishes in 50 % of cases and burns in 30 % of the other half, 15 % overall.
uint32_t goEarthquakeDisasterManager::mDemolitionPercentageAtLowIntensityTimes100 = 5000;
uint32_t goEarthquakeDisasterManager::mDemolitionPercentageAtMediumIntensityTimes100 = 6000;
uint32_t goEarthquakeDisasterManager::mDemolitionPercentageAtHighIntensityTimes100 = 7000;
uint32_t goEarthquakeDisasterManager::mFirePercentageAtLowIntensityTimes100 = 3000;
uint32_t goEarthquakeDisasterManager::mFirePercentageAtMediumIntensityTimes100 = 3000;
uint32_t goEarthquakeDisasterManager::mFirePercentageAtHighIntensityTimes100 = 3000;
uint32_t goEarthquakeDisasterManager::mCellRadiusOfEffectAtLowIntensity = 2;
uint32_t goEarthquakeDisasterManager::mCellRadiusOfEffectAtMediumIntensity = 4;
uint32_t goEarthquakeDisasterManager::mCellRadiusOfEffectAtHighIntensity = 6;
uint32_t goEarthquakeDisasterManager::mShakeTimeAtLowIntensity = 1000;
uint32_t goEarthquakeDisasterManager::mShakeTimeAtMediumIntensity = 3000;
uint32_t goEarthquakeDisasterManager::mShakeTimeAtHighIntensity = 5000;
uint32_t goEarthquakeDisasterManager::mShakePixelDeltaAtLowIntensity = 1;
uint32_t goEarthquakeDisasterManager::mShakePixelDeltaAtMediumIntensity = 2;
uint32_t goEarthquakeDisasterManager::mShakePixelDeltaAtHighIntensity = 4;
uint32_t goEarthquakeDisasterManager::mTremorShakeTimeAtLowIntensity = 100;
uint32_t goEarthquakeDisasterManager::mTremorShakeTimeAtMediumIntensity = 500;
uint32_t goEarthquakeDisasterManager::mTremorShakeTimeAtHighIntensity = 1000;
// A delta of 0 makes _shake return early, so a low quake has no tremor at its second warning.
uint32_t goEarthquakeDisasterManager::mTremorShakePixelDeltaAtLowIntensity = 0;
uint32_t goEarthquakeDisasterManager::mTremorShakePixelDeltaAtMediumIntensity = 1;
uint32_t goEarthquakeDisasterManager::mTremorShakePixelDeltaAtHighIntensity = 1;
// These four times are ticks since the instance started, not lengths of the single stages, because
// mStageTicks is not reset between stages. They should therefore rise from one to the next.
uint32_t goEarthquakeDisasterManager::mTimeBeforeFirstPremonitionMessage = 0;
uint32_t goEarthquakeDisasterManager::mTimeBeforeSecondPremonitionMessage = 60;
uint32_t goEarthquakeDisasterManager::mTimeBeforeThirdPremonitionMessage = 120;
uint32_t goEarthquakeDisasterManager::mTimeBeforeEarthquake = 180;
const signed char goEarthquakeDisasterInstance::mPanicEffect[6] = {100, 80, 60, 30, 10, 0};

namespace {
typedef goEarthquakeDisasterManager Q;
// Marks an empty ticker slot and is also what a post returns when there is no line to remember.
constexpr uint32_t kNoTicker = uint32_t(-1);

// Gives 0 without a terrain or for a negative coordinate; the sign is tested before the cast,
// which would turn -1 into a huge index.
uint8_t altitudeAt(goTerrainLayer* terrain, int32_t x, int32_t z) {
  uint8_t a = 0;
  if (terrain && x >= 0 && z >= 0) terrain->GetVertexAltitude(uint32_t(x), uint32_t(z), a);
  return a;
}
// Without a city the day is 0, which keeps the manager's Tick from ever passing its spacing test.
uint32_t today(const goCity* city) { return city ? city->GetSimDate().DayNumber() : 0; }
// The tunable of an intensity level: low 1, medium 2, high 3 and above.
uint32_t ofLevel(int level, uint32_t low, uint32_t medium, uint32_t high) {
  return level <= 1 ? low : level == 2 ? medium : high;
}
}  // namespace

// ---------------------------------------------------------------------------
// Manager

goEarthquakeDisasterManager::goEarthquakeDisasterManager()
    : mLastDisasterDate(0), mbMonthlyStart(false), mDemolitionLayer(nullptr), mTerrainLayer(nullptr),
      mZoneLayer(nullptr), mSurfaceManager(nullptr), mUnderLevel1Manager(nullptr), mUnderLevel2Manager(nullptr),
      mbEarthquakePrepOn(false), mNumInstances(0) {}

bool goEarthquakeDisasterManager::_Init(bool newCity) {
  mDemolitionLayer = m_city ? m_city->GetDemolitionLayer() : nullptr;
  mTerrainLayer = m_city ? m_city->GetTerrainLayer() : nullptr;
  mZoneLayer = m_city ? m_city->GetZoneLayer() : nullptr;
  mSurfaceManager = m_city ? m_city->m_surface : nullptr;
  mUnderLevel1Manager = m_city ? m_city->m_underLevel1 : nullptr;
  mUnderLevel2Manager = m_city ? m_city->m_underLevel2 : nullptr;
  mNumInstances = 0;
  // A new city counts as having just had a quake, so the full spacing runs from its founding. A
  // loaded city keeps its registered date.
  if (newCity) mLastDisasterDate = today(m_city);
  return true;
}

bool goEarthquakeDisasterManager::_Shutdown() {
  mDemolitionLayer = nullptr;
  mTerrainLayer = nullptr;
  mZoneLayer = nullptr;
  mSurfaceManager = mUnderLevel1Manager = mUnderLevel2Manager = nullptr;
  return true;
}

// Ends the instance without the damage or the change 4 report, which belong to stage 6 of its
// Tick.
void goEarthquakeDisasterManager::StopInstance(goDisasterInstance* inst) {
  if (goEarthquakeDisasterInstance* q = hxCast<goEarthquakeDisasterInstance>(inst)) q->Shutdown();
}

bool goEarthquakeDisasterManager::Tick() {
  if (mNumInstances >= mMaxEarthquakeInstances) return true;
  // The date is compared before subtracting because the difference is unsigned: a last date later
  // than today would wrap to a huge number and look like a long quiet time.
  const uint32_t now = today(m_city);
  // A saved date in the future (untrusted) suppresses natural quakes.
  if (mLastDisasterDate > now || now - mLastDisasterDate <= 30 * mMinMonthsBetweenEarthquakes) return true;
  if (RandomUint32Uniform(10000, Math::mtState) >= mPercentageChanceOfEarthquakeEachMonthTimes100) return true;
  // The flag is how AttemptDisasterStart, which takes no arguments, learns that this start gets
  // warnings. It must be cleared again, since a start from anywhere else strikes at once.
  mbMonthlyStart = true;
  AttemptDisasterStart();
  mbMonthlyStart = false;
  return true;
}

bool goEarthquakeDisasterManager::AttemptDisasterStart() {
  const float intensity = float(RandomDoubleRangeTriangleRight(0.0, 1.0, Math::mtState));
  return StartEarthquake(intensity, mbMonthlyStart);
}

bool goEarthquakeDisasterManager::StartEarthquake(float intensity, bool withWarnings) {
  if (mNumInstances >= mMaxEarthquakeInstances || !m_city) return false;
  // Read once per start and copied by Init, so a change of the ordinance during the warnings does
  // not alter a quake already under way.
  mbEarthquakePrepOn = m_city->m_ordinanceLayer &&
                       m_city->m_ordinanceLayer->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_EarthquakePrep);
  Vec3i start{0, 0, 0}, end{0, 0, 0}, epicentre{0, 0, 0};
  MakeRandomEarthquakePosition(start, end, epicentre);
  // Linear between the two limits: intensity 0.5 gives (25 + 60 * 0.5) / 10 = 5.5, which Init
  // stores as 55 and rates as level 2.
  const float magnitude =
      (float(mMinEarthquakeMagnitudeTimes10) +
       float(mMaxEarthquakeMagnitudeTimes10 - mMinEarthquakeMagnitudeTimes10) * intensity) /
      10.0f;
  goEarthquakeDisasterInstance* inst = new goEarthquakeDisasterInstance;
  inst->AddRef();  // alive across Init whether or not the layer takes it
  inst->Init(this, magnitude, start, end, epicentre, withWarnings);
  m_city->playManagedSound(kRaroStartDisaster);
  // Counted after Init, so a strike without warnings runs while the count does not yet include it.
  // It must still come before the Release below: if nothing else holds the instance, that Release
  // destroys it and Shutdown takes the count down again.
  ++mNumInstances;
  mLastDisasterDate = today(m_city);
  inst->Release();
  return true;
}

// Draws a line from the edge x = 0 towards the opposite edge and cuts it off where it leaves the
// map in z. Without a city a map of 64 by 64 cells is assumed.
bool goEarthquakeDisasterManager::MakeRandomEarthquakePosition(Vec3i& start, Vec3i& end, Vec3i& epicentre) {
  const int32_t cx = m_city ? int32_t(m_city->CellCountX()) : 64, cz = m_city ? int32_t(m_city->CellCountZ()) : 64;
  // R is three quarters of the map's depth: with 64 cells D is 16384 and R is 12288, which limits
  // how steeply the line can run.
  const int32_t W = cx * 256, D = cz * 256, R = 192 * cz;
  // Redrawn until the ends lie at least 1024 units, or 4 cells, apart in z. This also keeps the
  // divisor of the slope below away from 0.
  do {
    start.z = RandomSint32RangeUniform(0, D, Math::mtState);
    end.z = RandomSint32RangeUniform(start.z - R, start.z + R, Math::mtState);
  } while (std::abs(end.z - start.z) < 1024);
  start.x = 0;
  end.x = W - 1;
  // Change of x per unit of z, taken before the end is cut off so that the line keeps its
  // direction.
  const float slope = float(end.x - start.x) / float(end.z - start.z);
  // Moves the end back to the border. With W = D = 16384, start.z 8192 and end.z 18432 the slope
  // is 16383 / 10240, so end.x becomes 13106 and end.z 16383.
  if (end.z >= D) {
    end.x = int32_t(float(D - start.z) * slope);
    end.z = D - 1;
  } else if (end.z < 0) {
    // The slope is negative here because end.z lies below start.z, so the minus sign makes x
    // positive.
    end.x = int32_t(-(slope * float(start.z)));
    end.z = 0;
  }
  start.x = std::clamp(start.x, 0, W - 1);
  end.x = std::clamp(end.x, 0, W - 1);
  start.y = int32_t(altitudeAt(mTerrainLayer, start.x / 256, start.z / 256)) * 256;
  end.y = int32_t(altitudeAt(mTerrainLayer, end.x / 256, end.z / 256)) * 256;
  epicentre.z = end.z > start.z ? RandomSint32RangeUniform(start.z, end.z, Math::mtState) : start.z;
  // x follows from z through the same slope, and start.x is 0, so the epicentre lies on the
  // straight line; the sideways wandering added in GetFaultLineCells does not move it.
  epicentre.x = start.x + std::abs(int32_t(float(epicentre.z - start.z) * slope));
  epicentre.y = int32_t(altitudeAt(mTerrainLayer, epicentre.x / 256, epicentre.z / 256)) * 256;
  return true;
}

// Unzones empty cells whose four corners differ in height and returns how many it changed. It runs
// after the damage, because cells emptied by the quake qualify only then.
uint32_t goEarthquakeDisasterManager::MakeSureNoTilesAreImproperlyZoned() {
  if (!m_city || !mSurfaceManager || !mZoneLayer || !mTerrainLayer) return 0;
  uint32_t count = 0;
  const uint32_t cx = m_city->CellCountX(), cz = m_city->CellCountZ();
  for (uint32_t x = 0; x < cx; ++x)
    for (uint32_t z = 0; z < cz; ++z) {
      uint8_t zone = 0;
      if (mSurfaceManager->GetOccupantAtCell(x, z, nullptr) || !mZoneLayer->GetValue(x, z, zone) || zone == 0)
        continue;
      uint8_t a = 0, b = 0, c = 0, d = 0;
      mTerrainLayer->GetVertexAltitude(x, z, a);
      // Corners are vertices, so the last column and row of cells read vertex index cx and cz, one
      // beyond the last cell index.
      mTerrainLayer->GetVertexAltitude(x + 1, z, b);
      mTerrainLayer->GetVertexAltitude(x, z + 1, c);
      mTerrainLayer->GetVertexAltitude(x + 1, z + 1, d);
      if (a == b && a == c && a == d) continue;
      const uint8_t none = 0;
      mZoneLayer->SetValue(x, z, none);
      ++count;
    }
  return count;
}

// ---------------------------------------------------------------------------
// Instance

goEarthquakeDisasterInstance::goEarthquakeDisasterInstance()
    : mbActive(false), mWarningTimes{0, 0, 0, 0}, mbSoundPlaying(false),
      mTickerIds{kNoTicker, kNoTicker, kNoTicker, kNoTicker, kNoTicker}, mLevel(1), mEffectiveLevel(1),
      mDemolitionChanceTimes100(0), mFireChanceTimes100(0), mStart{0, 0, 0}, mEnd{0, 0, 0}, mEpicentre{0, 0, 0},
      mbAlongX(true), mFaultCells{}, mNumLineCells(0), mNumFaultCells(0), mManager(nullptr), mSimulator(nullptr),
      mMagnitudeTimes10(0), mNumDamaged(0), mCost(0), mbEarthquakePrep(false), mStage(0), mStageTicks(0) {}

// Covers an instance released while still active, so the manager's count, the sound and the
// simulator do not outlive it.
goEarthquakeDisasterInstance::~goEarthquakeDisasterInstance() {
  Shutdown();
  delete mSimulator;
}

goDisasterLayer* goEarthquakeDisasterInstance::_layer() const { return mManager ? mManager->GetLayer() : nullptr; }

// Reports the whole map while active, not the fault. The rectangle's far corner is inclusive,
// hence the - 1; when inactive it is left default-constructed and the result is false.
bool goEarthquakeDisasterInstance::GetDirectlyAffectedCells(sIGZRectUint32& rect) {
  rect = sIGZRectUint32();
  const goCity* city = mManager ? mManager->GetCity() : nullptr;
  if (!mbActive || !city) return false;
  rect = sIGZRectUint32(0, 0, city->CellCountX() - 1, city->CellCountZ() - 1);
  return true;
}

bool goEarthquakeDisasterInstance::GetLocation(uint32_t& x, uint32_t& z) {
  x = uint32_t(mEpicentre.x) >> 8;
  z = uint32_t(mEpicentre.z) >> 8;
  return true;
}

// Panic exists from the strike on, not during the warnings; ring indexes the table, and the bound
// keeps it within the six entries.
int goEarthquakeDisasterInstance::PanicEffect(uint32_t ring) {
  return (mStage == 5 || mStage == 6) && ring < 6 ? mPanicEffect[ring] : 0;
}

bool goEarthquakeDisasterInstance::Init(goEarthquakeDisasterManager* manager, float magnitude, const Vec3i& start,
                                        const Vec3i& end, const Vec3i& epicentre, bool withWarnings) {
  // A second call on a running instance changes nothing and still answers true.
  if (mbActive) return true;
  mManager = manager;
  mbActive = true;
  mStart = start;
  mEnd = end;
  mEpicentre = epicentre;
  mbAlongX = std::abs(end.x - start.x) > std::abs(end.z - start.z);
  mWarningTimes[0] = Q::mTimeBeforeFirstPremonitionMessage;
  mWarningTimes[1] = Q::mTimeBeforeSecondPremonitionMessage;
  mWarningTimes[2] = Q::mTimeBeforeThirdPremonitionMessage;
  mWarningTimes[3] = Q::mTimeBeforeEarthquake;
  mMagnitudeTimes10 = uint32_t(int(magnitude * 10.0f));  // single precision: 4.1 gives 41
  mNumDamaged = mCost = 0;
  mbEarthquakePrep = manager->mbEarthquakePrepOn;
  mStage = 1;
  mStageTicks = 0;
  // Starting at stage 4 with all times 0 lets the Tick at the end of Init strike immediately, with
  // no warning lines and no tremor.
  if (!withWarnings) {
    mStage = 4;
    for (uint32_t& t : mWarningTimes) t = 0;
  }
  const float m = float(mMagnitudeTimes10) / 10.0f;
  // The limits belong to the lower level: 4.0 is still low and 6.0 still medium.
  const signed char level = m <= 4.0f ? 1 : m <= 6.0f ? 2 : 3;
  mLevel = mEffectiveLevel = level;
  mDemolitionChanceTimes100 =
      ofLevel(level, Q::mDemolitionPercentageAtLowIntensityTimes100, Q::mDemolitionPercentageAtMediumIntensityTimes100,
              Q::mDemolitionPercentageAtHighIntensityTimes100);
  mFireChanceTimes100 = ofLevel(level, Q::mFirePercentageAtLowIntensityTimes100,
                                Q::mFirePercentageAtMediumIntensityTimes100, Q::mFirePercentageAtHighIntensityTimes100);
  // Preparation narrows the fault and the radius by one level, while the demolition and fire
  // chances above keep the real one. A high quake then reaches 4 cells instead of 6, and a low one
  // falls to level 0 and does no damage.
  if (mbEarthquakePrep) --mEffectiveLevel;
  if (!mSimulator) {
    mSimulator = new goEarthquakeSimulator;
    // The instance owns the simulator and deletes it in Shutdown, so the simulator cannot send its
    // event to an instance that is gone.
    mSimulator->Events().addUniqueListener<&goEarthquakeDisasterInstance::OnQuakeFinished>(this);
  }
  // Must precede the immediate Tick below, so that the layer hears of the start (0) before the
  // strike (1).
  if (goDisasterLayer* layer = _layer()) layer->DisasterInstanceChange(this, 0);
  if (!withWarnings) Tick();
  return true;
}

void goEarthquakeDisasterInstance::ShowNewstickerMessage(int stage) {
  // Stages 2 to 4 are the three warnings and use ticker slots 0 to 2; the remaining slots stay at
  // kNoTicker.
  if (stage < 2 || stage > 4) return;
  const uint32_t id = DrawDisasterNewsId(kNews, stage);
  const uint32_t uid = PostDisasterTickerMessage(StringGroup::kCityNews, id, kNoTicker);
  if (uid != kNoTicker) mTickerIds[stage - 2] = uid;
}

// Takes at most one stage step per call. With the default times the warnings come at ticks 1, 60
// and 120 and the strike at tick 180.
bool goEarthquakeDisasterInstance::Tick() {
  const uint32_t n = ++mStageTicks;
  goCity* city = mManager ? mManager->GetCity() : nullptr;
  switch (mStage) {
    case 1:
      if (n >= mWarningTimes[0]) {
        mStage = 2;
        ShowNewstickerMessage(2);
      }
      break;
    case 2:
      if (n >= mWarningTimes[1]) {
        mStage = 3;
        ShowNewstickerMessage(3);
        _shake(ofLevel(mLevel, Q::mTremorShakeTimeAtLowIntensity, Q::mTremorShakeTimeAtMediumIntensity,
                       Q::mTremorShakeTimeAtHighIntensity),
               ofLevel(mLevel, Q::mTremorShakePixelDeltaAtLowIntensity, Q::mTremorShakePixelDeltaAtMediumIntensity,
                       Q::mTremorShakePixelDeltaAtHighIntensity));
      }
      break;
    case 3:
      if (n >= mWarningTimes[2]) {
        mStage = 4;
        ShowNewstickerMessage(4);
      }
      break;
    case 4:
      if (n >= mWarningTimes[3]) {
        mStage = 5;
        // Emptied first because GetFaultLineCells returns early when cells are already there.
        mNumFaultCells = 0;
        GetFaultLineCells();
        // The count is 1 for a warned quake and still 0 for one striking inside Init, so both get
        // the loop; with more instances running it is not started again.
        if (mManager && mManager->mNumInstances <= 1) {
          StartDisasterLoop(mSound, kRaroDisasterEarthquake);
          // Louder with magnitude: 5.5 is stored as 55 and gives 0.55 + 0.25 = 0.8.
          SetDisasterVolume(mSound, float(mMagnitudeTimes10) / 100.0f + 0.25f, 0.0f);
          mbSoundPlaying = true;
        }
        uint32_t ex = 0, ez = 0;
        GetLocation(ex, ez);
        TW_LOG_INFO("Earthquake occurred: Magnitude %.1f, SimEffectLevel %d, Epicenter: %d,%d.\f",
                                    double(mMagnitudeTimes10) / 10.0, int(mLevel), int(ex), int(ez));
        if (city)
          city->_trace("day %u quake magnitude %u level %d effective %d epicentre %u,%u", today(city),
                       mMagnitudeTimes10, int(mLevel), int(mEffectiveLevel), ex, ez);
        if (!mSimulator) {
          TW_LOG_ERROR("Couldn't make earthquake effect.\f");
          // With no simulator no finishing event can arrive, so the stage is set here and the next
          // Tick does the damage.
          mStage = 6;
        } else {
          _shake(ofLevel(mLevel, Q::mShakeTimeAtLowIntensity, Q::mShakeTimeAtMediumIntensity,
                         Q::mShakeTimeAtHighIntensity),
                 ofLevel(mLevel, Q::mShakePixelDeltaAtLowIntensity, Q::mShakePixelDeltaAtMediumIntensity,
                         Q::mShakePixelDeltaAtHighIntensity));
        }
        if (goDisasterLayer* layer = _layer()) layer->DisasterInstanceChange(this, 1);
      }
      break;
    case 6: {
      if (!mbActive) break;  // ended already
      // Has to run before Shutdown, which clears the manager that the damage reaches the city, the
      // occupants and the layer through.
      DoPostEarthquakeDamage();
      if (mManager) mManager->MakeSureNoTilesAreImproperlyZoned();
      if (mManager && mManager->mNumInstances == 1) _stopRumble();
      for (uint32_t& id : mTickerIds) RemoveDisasterTickerMessage(id, kNoTicker);
      // Fetched now because _layer() gives null once Shutdown has cleared the manager, and the end
      // (4) still has to be reported.
      goDisasterLayer* layer = _layer();
      Shutdown();
      if (layer) layer->DisasterInstanceChange(this, 4);
      break;
    }
    default:
      break;
  }
  return true;
}

// A shake whose time or delta is 0 is skipped, vibration included.
void goEarthquakeDisasterInstance::_shake(uint32_t ms, uint32_t pixels) {
  if (!ms || !pixels || !mSimulator) return;
  VibrateForDisaster();
  mSimulator->StartShake(ms, int32_t(pixels));
}

e_evResult goEarthquakeDisasterInstance::OnQuakeFinished(const evQuakeFinished*) {
  // A tremor from the second warning ends here too, in an earlier stage, and must not trigger the
  // damage. The handler only sets the stage: it runs inside the simulator's Tick, which goes on
  // using the simulator afterwards, so shutting down here would delete it too early.
  if (mStage == 5) mStage = 6;
  return EV_RESULT_HANDLED;
}

void goEarthquakeDisasterInstance::_stopRumble() {
  if (mSound.get()) StopDisasterLoop(mSound, 0.25f);
  mSound = nullptr;
  mbSoundPlaying = false;
}

// Harmless to repeat: mbActive guards the whole body, so StopInstance, stage 6 and the destructor
// can each call it and the count drops once.
bool goEarthquakeDisasterInstance::Shutdown() {
  if (!mbActive) return true;
  // The test for 0 keeps the unsigned count from wrapping.
  if (mManager && mManager->mNumInstances) --mManager->mNumInstances;
  delete mSimulator;  // a registered one unregisters and takes its offset back
  mSimulator = nullptr;
  if (mbSoundPlaying || mSound.get()) _stopRumble();
  mManager = nullptr;
  mbActive = false;
  return true;
}

void goEarthquakeDisasterInstance::_appendFaultCell(int32_t x, int32_t z) {
  // Cells past the limit are dropped silently, so a long, wide fault may lose part of its
  // widening, which is appended after the line itself.
  if (mNumFaultCells >= kMaxFaultCells) return;  // the array's room is the bound
  mFaultCells[mNumFaultCells][0] = x;
  mFaultCells[mNumFaultCells][1] = z;
  ++mNumFaultCells;
}

// Builds the cells in three passes: a straight line, a sideways wander, then copies beside it for
// effective levels above 1.
bool goEarthquakeDisasterInstance::GetFaultLineCells() {
  if (mNumFaultCells != 0) return true;
  const goCity* city = mManager ? mManager->GetCity() : nullptr;
  const int32_t cx = city ? int32_t(city->CellCountX()) : 0, cz = city ? int32_t(city->CellCountZ()) : 0;
  if (cx <= 0 || cz <= 0) return true;
  const int32_t sx = mStart.x / 256, sz = mStart.z / 256, ex = mEnd.x / 256, ez = mEnd.z / 256;
  const int32_t dx = std::abs(ex - sx), dz = std::abs(ez - sz);
  // One cell per step along the longer axis, both ends included.
  const uint32_t n = std::min<uint32_t>(uint32_t(std::max(dx + 1, dz + 1)), kMaxFaultCells);
  double stepX = 1.0, stepZ = 0.0;
  if (sz == ez) {
    stepX = 1.0, stepZ = 0.0;
  } else if (sx == ex) {
    stepX = 0.0, stepZ = 1.0;
  } else if (dz < dx) {
    stepX = 1.0, stepZ = double(dz) / double(dx);
  } else {
    stepX = double(dx) / double(dz), stepZ = 1.0;
  }
  if (ex < sx) stepX = -stepX;
  if (ez < sz) stepZ = -stepZ;
  // Starting from cell centres makes floor round to the nearest cell. From (0,10) to (4,12) the
  // steps are 1 and 0.5, and z runs 10.5, 11, 11.5, 12, 12.5, giving rows 10, 11, 11, 12, 12.
  double x = sx + 0.5, z = sz + 0.5;
  for (uint32_t i = 0; i < n; ++i) {
    _appendFaultCell(int32_t(std::floor(x)), int32_t(std::floor(z)));
    x += stepX;
    z += stepZ;
  }
  // Remembers where the line ends, because the widening below appends to the same array while
  // looping over it.
  mNumLineCells = mNumFaultCells;
  int32_t s = 0;
  for (uint32_t i = 0; i < mNumLineCells; ++i) {
    // The shift accumulates, so the line wanders instead of scattering: steps 1, 1, -1 turn
    // columns 10, 11, 12 into 11, 13, 13. The clamp limits the stored column, not the shift.
    s += RandomSint32RangeUniform(-1, 2, Math::mtState);
    mFaultCells[i][0] = std::clamp(mFaultCells[i][0] + s, 0, cx - 1);
  }
  const int L = mEffectiveLevel;
  if (L > 1)
    for (uint32_t i = 0; i < mNumLineCells; ++i)
      for (int k = 1; k < L; ++k)
        for (const int off : {k, -k}) {
          const int32_t x2 = mbAlongX ? mFaultCells[i][0] : mFaultCells[i][0] + off;
          const int32_t z2 = mbAlongX ? mFaultCells[i][1] + off : mFaultCells[i][1];
          if (x2 >= 0 && x2 < cx && z2 >= 0 && z2 < cz) _appendFaultCell(x2, z2);
        }
  return true;
}

bool goEarthquakeDisasterInstance::DoPostEarthquakeDamage() {
  if (mEffectiveLevel <= 0) return true;
  if (mNumFaultCells == 0) GetFaultLineCells();
  const goCity* city = mManager ? mManager->GetCity() : nullptr;
  if (!city) return true;
  const int32_t cx = int32_t(city->CellCountX()), cz = int32_t(city->CellCountZ());
  const int32_t R = int32_t(ofLevel(mEffectiveLevel, Q::mCellRadiusOfEffectAtLowIntensity,
                                    Q::mCellRadiusOfEffectAtMediumIntensity, Q::mCellRadiusOfEffectAtHighIntensity));
  // Each fault cell spreads R cells both ways along z, whatever the fault's direction.
  // Neighbouring bands overlap, so one map cell can be rolled several times: at effective level 2
  // along x, rows z - 1 to z + 1 each reach 4 cells, and the middle rows get three rolls.
  for (uint32_t i = 0; i < mNumFaultCells; ++i) {
    const int32_t x = mFaultCells[i][0], z = mFaultCells[i][1];
    // z needs no such test, since every zz is checked on its own.
    if (x < 0 || x >= cx) continue;
    for (int32_t zz = z - R; zz <= z + R; ++zz) {
      if (zz < 0 || zz >= cz) continue;
      if (RandomUint32Uniform(10000, Math::mtState) < mDemolitionChanceTimes100)
        DestoryOrBurnOccupantWithPossibleVisualEffects(x, zz, true);
      else if (RandomUint32Uniform(10000, Math::mtState) < mFireChanceTimes100)
        DestoryOrBurnOccupantWithPossibleVisualEffects(x, zz, false);
    }
  }
  return true;
}

int goEarthquakeDisasterInstance::DestoryOrBurnOccupantWithPossibleVisualEffects(int x, int z, bool destroy) {
  goOccupantManager* surface = mManager ? mManager->mSurfaceManager : nullptr;
  goOccupant* occ = nullptr;
  // A cell without a surface occupant ends here, so a quake reaches the underground levels only
  // below the anchor cell of something on the surface.
  if (!surface || !surface->GetOccupantAtCell(uint32_t(x), uint32_t(z), &occ) || !occ) return 0;
  uint32_t ax = 0, az = 0;
  occ->GetLocationInCellCoords(ax, az);
  if (ax != uint32_t(x) || az != uint32_t(z)) return 0;  // hit only through its anchor
  const uint32_t geom = occ->GetGeomFlag();
  if (!destroy) {
    if (geom & 0x400) return 0;
    goDisasterLayer* layer = _layer();
    if (goFireDisasterManager* fire =
            layer ? hxCast<goFireDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Fire)) : nullptr)
      fire->SetFire(occ, 0);
    return 0;
  }
  // A blast needs both draws, 1 in 50 and 1 in 15, so about one demolition in 750 has one, fewer
  // where the flags rule it out.
  if (RandomUint32Uniform(50, Math::mtState) == 0) {
    const bool thinPower = (geom & 0x400000) && occ->SizeInCellsX() == 1;
    if (!thinPower && !(geom & 0x800) && !(geom & 0x400) && RandomUint32Uniform(15, Math::mtState) == 0) {
      const uint8_t alt = altitudeAt(mManager->mTerrainLayer, x, z);
      goExplosionSimulator* blast = new goExplosionSimulator;
      blast->Init(x * 256, z * 256, int(alt) * 256, 0, 0, false);
    }
  }
  DestoryOccupantIfPresent(x, z, true, false, true);
  return 0;
}

// Returns whether anything stood on one of the three levels beforehand, not whether it was
// destroyed. With destroy false it removes nothing, but can still clear the zone of an empty cell
// when clearZone is set.
bool goEarthquakeDisasterInstance::DestoryOccupantIfPresent(int x, int z, bool destroy, bool clearZone,
                                                            bool asDestroyed) {
  if (!mManager) return false;
  goOccupantManager* levels[3] = {mManager->mSurfaceManager, mManager->mUnderLevel1Manager,
                                  mManager->mUnderLevel2Manager};
  const uint32_t ux = uint32_t(x), uz = uint32_t(z);
  bool present = false;
  for (goOccupantManager* m : levels)
    if (m && m->DoesOccupantExistAtLocation(ux, uz)) {
      present = true;
      break;
    }
  goZoneLayer* zones = mManager->mZoneLayer;
  auto clear = [&] {
    uint8_t v = 0;
    if (clearZone && zones && zones->GetValue(ux, uz, v) && v != 0) {
      const uint8_t none = 0;
      zones->SetValue(ux, uz, none);
    }
  };
  if (!destroy) {
    if (!present) clear();
    return present;
  }
  goDisasterLayer* layer = _layer();
  goOccupant* occ = nullptr;
  if (levels[0] && levels[0]->GetOccupantAtCell(ux, uz, &occ) && occ && layer) {
    uint32_t cost = 0;
    // A refusal by the layer stops here, leaving the underground levels and the zone untouched.
    if (!layer->DestroyOccupant(occ, asDestroyed ? 8 : 0, cost)) return present;
    ++mNumDamaged;
    mCost += cost;
  }
  for (int level = 1; level <= 2; ++level) {
    goOccupantManager* m = levels[level];
    goOccupant* under = nullptr;
    if (!m || !mManager->mDemolitionLayer || !m->GetOccupantAtCell(ux, uz, &under) || !under) continue;
    // Asked before the demolition, while the occupant still exists.
    const uint32_t cost = layer ? uint32_t(layer->GetDemolitionCost(under)) : 0;
    const cTW3CityBounds cell(cTW3CityCoord(x * 256, z * 256, 0), cTW3CityCoord(x * 256, z * 256, 0));
    uint32_t spent = 0;
    cTW3CityBounds changed;
    if (mManager->mDemolitionLayer->DemolishOccupants(m, cell, nullptr, goDemolitionLayer::kPrivilegeSimulation, true, spent,
                                                      changed)) {
      ++mNumDamaged;
      mCost += cost;
    }
  }
  clear();
  return present;
}

// ---------------------------------------------------------------------------
// Simulator

goEarthquakeSimulator::goEarthquakeSimulator()
    : m_events(this), m_registered(false), m_elapsed(0), m_durationMs(5000), m_pixelDelta(0), m_offset{0, 0} {
  m_durationMs = 1000;
}

goEarthquakeSimulator::~goEarthquakeSimulator() { _unregister(); }

void goEarthquakeSimulator::_unregister() {
  // Ends the walk and moves the view back by the offset still applied. The flag makes a second
  // call do nothing, as when the destructor follows a finished shake.
  if (!m_registered) return;
  m_registered = false;
  if (g_city) {
    if (goDisasterLayer* layer = g_city->GetDisasterLayer()) layer->RemoveDisasterSimulator(this);
    if (m_offset != Vec2i{0, 0}) g_city->ShakeCity(-m_offset);
  }
  m_offset = {0, 0};
}

// Also restarts a shake in progress: the strike may replace a tremor, whose finishing event is
// then not sent. m_offset is kept so that the next Tick moves the view on from where it stands.
void goEarthquakeSimulator::StartShake(uint32_t ms, int32_t pixels) {
  if (!m_registered && g_city)
    if (goDisasterLayer* layer = g_city->GetDisasterLayer()) {
      m_registered = true;
      layer->AddDisasterSimulator(this);
    }
  m_elapsed = 0;
  // Shorter times are raised to a second, so a medium tremor of 500 ms lasts 1000 ms.
  m_durationMs = std::max<uint32_t>(ms, 1000);
  m_pixelDelta = pixels;
}

bool goEarthquakeSimulator::Tick(uint32_t us) {
  m_elapsed += us;
  // Elapsed time is in microseconds and the duration in milliseconds; the 64-bit product cannot
  // wrap.
  if (uint64_t(m_elapsed) >= uint64_t(m_durationMs) * 1000u) {
    evQuakeFinished ev;
    // Listeners run while the simulator is still registered. A shake started from one would be
    // ended at once by the _unregister that follows.
    m_events._dispatchEvent(&ev);
    _unregister();
    return false;
  }
  Vec2i next{0, 0};
  // Each axis gets its own sign and a size from 0 to m_pixelDelta, so a delta of 4 gives offsets
  // from -4 to 4.
  for (int* c : {&next.x, &next.y}) {
    const uint32_t r = mt_rand(Math::mtState) % 101;
    const int32_t mag = m_pixelDelta ? int32_t(mt_rand(Math::mtState) % uint32_t(m_pixelDelta + 1)) : 0;
    *c = r > 50 ? mag : -mag;
  }
  // ShakeCity is given the difference, not the position: going from (2,-1) to (-3,4) passes
  // (-5,5). The moves thus add up to m_offset, which is what _unregister takes back.
  if (g_city) g_city->ShakeCity(next - m_offset);
  m_offset = next;
  return false;
}

}  // namespace Tarnwick
