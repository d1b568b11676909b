// The toxic cloud: score, wait, location, warnings, cloud sprites, acid
// rain and the sounds that follow the clouds on and off the screen.
#include "game/disaster/tarnwick_gotoxicclouddisastermanager.h"

#include <algorithm>
#include <cmath>

#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gobusinessdeal.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_random.h"
#include "game/core/tarnwick_stringgroups.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_gofiredisaster.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/occupant/tarnwick_godynamicoccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goToxicCloudDisasterManager, "goToxicCloudDisasterManager", &Tarnwick::s_typeInfo,
                 &goCountedDisasterManager::s_typeInfo, HX_ALLOC, 0) {
  // The sprite reference is registered under this name, so it can be set before _Init runs; _Init
  // puts in a default when it is unset or names no file.
  REG_FILE("CloudSprite", mCloudSprite);
}
HX_CLASS_IMPL_EX(evToxicCloudRemoved, "evToxicCloudRemoved", &Tarnwick::s_typeInfo, &Event::s_typeInfo, HX_ALLOC,
                 4) {}
HX_CLASS_IMPL_EX(goToxicCloudDisasterInstance, "goToxicCloudDisasterInstance", &Tarnwick::s_typeInfo,
                 &goStagedDisasterInstance::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(goToxicCloudSimulator, "goToxicCloudSimulator", &Tarnwick::s_typeInfo,
                 &goDisasterSimulator::s_typeInfo, HX_ALLOC, 0) {}

typedef goToxicCloudDisasterManager M;
// The statics from here on are the tuning values of the event. Chances are in thousandths, heights
// in 1/256 of an altitude step, and speeds are bounds for a random draw.
uint32_t M::sMaxToxicCloudInstances = 1;
uint32_t M::sMinCloudsPerInstance = 1;
uint32_t M::sMaxCloudsPerInstance = 4;
float M::sMinToxicCloudSpeed = 0.00427f;
float M::sMaxToxicCloudSpeed = 0.01281f;
uint32_t M::sTimeBeforeFirstPremonition = 0;
uint32_t M::sTimeBeforeSecondPremonition = 20;
uint32_t M::sTimeBeforeThirdPremonition = 40;
uint32_t M::sTimeBeforeToxicCloudVisible = 60;
// 256 units make one step of terrain altitude, so a cloud floats between one and seven steps above
// the ground.
int32_t M::sMinHeightAboveTerrain = 256;
int32_t M::sMaxHeightAboveTerrain = 1792;
int32_t M::sMinCloudDuration = 75;
int32_t M::sMaxCloudDuration = 150;
int32_t M::sAverageDurationBetweenOccurrences = 48;
// The weights meet in ComputeToxicScore, and a start needs a score strictly above the threshold of
// 120. Two toxic waste plants alone give 2 * 60 = 120, which is not enough; a third gives 180.
// Pollution alone passes at roughly 18% of the maximum average, since 675 * 0.18 = 121.5, and the
// three ordinances together take 90 off.
int32_t M::sWeightForPollution = 675;
int32_t M::sWeightForCleanIndustryOrdinance = 30;
int32_t M::sWeightForIndPollutantFeeOrdinance = 30;
int32_t M::sWeightForWasteDisposalOrdinance = 30;
int32_t M::sWeightForEachToxicWastePlant = 60;
int32_t M::sThresholdScoreForToxicCloud = 120;
int32_t M::sScorePerLevelIncrement = 20;
int32_t M::sMinTimeForRainStart = 5;
int32_t M::sMaxTimeForRainStart = 10;
int32_t M::sMinRainDuration = 75;
int32_t M::sMaxRainDuration = 175;
int32_t M::sMinGapBetweenRains = 125;
uint32_t M::sAbandonRadiusIncrementPerLevel = 3;
uint32_t M::sDestructionRadiusIncrementPerLevel = 2;
uint32_t M::sDestructionLikelihood = 1000;
uint32_t M::sAbandonLikelihood = 1000;

namespace {
const e_SoundId kRaroDisasterToxicCloud = static_cast<e_SoundId>(78);
const e_SoundId kRaroDisasterToxicRain = static_cast<e_SoundId>(86);
const char* const kDefaultCloudSprite = "data/game/effects/toxic_cloud.spr";
// At this rate a full fade takes 1 / 0.00015, or about 6.7 seconds. kFadeStep holds back changes
// of opacity until they exceed 0.03, which takes about 200 ms.
constexpr float kFadeRate = 0.00015f;  // opacity per millisecond
constexpr float kFadeStep = 0.03f;

// The bounds are inclusive, so a rectangle with x0 == x1 and z0 == z1 still covers one cell. The
// start value used for mCloudRect, with all-ones minimums and zero maximums, counts as empty.
bool isEmpty(const sIGZRectUint32& r) { return r.x0 > r.x1 || r.z0 > r.z1; }

// Starts a held loop, or brings a held one back to full volume.
void raiseLoop(DisasterSound& sound, e_SoundId id) {
  if (!sound.get()) StartDisasterLoop(sound, id);
  else SetDisasterVolume(sound, 1.0f, 0.5f);
}

// Counts one down (never below 0); true when it has just reached 0.
bool countDown(uint32_t& n) { return n > 0 && --n == 0; }

// Draws advance the shared Math::mtState, so adding, removing or reordering one changes the
// results that follow from the same state.
int32_t draw(int32_t lo, int32_t hi) { return RandomSint32RangeUniform(lo, hi, Math::mtState); }
}  // namespace

// ---------------------------------------------------------------------------
// Manager

goToxicCloudDisasterManager::goToxicCloudDisasterManager()
    : mNumShown(0), mNumRaining(0), mNumRainingVisible(0), mNumVisible(0), mMaxCellX(0), mMaxCellZ(0),
      mPollutionLayer(nullptr), mOrdinanceLayer(nullptr), mBuildingLayer(nullptr), mMapSizeX(0), mMapSizeZ(0),
      mCloudSprite(-1) {}

// Takes the map's size and layers from the current city, makes sure there is a sprite, then draws
// the first wait. Without a city the sizes become 0 and the layer pointers null, which the code
// using them checks for.
bool goToxicCloudDisasterManager::_Init(bool) {
  const uint32_t cx = m_city ? m_city->CellCountX() : 0, cz = m_city ? m_city->CellCountZ() : 0;
  // The map size is in 1/256 cell, while the maximum is the index of the last cell: 128 cells give
  // 32768 and 127. The test for zero keeps cx - 1 from wrapping round to a huge unsigned value.
  mMapSizeX = cx * 256;
  mMapSizeZ = cz * 256;
  mMaxCellX = cx ? cx - 1 : 0;
  mMaxCellZ = cz ? cz - 1 : 0;
  _bindCity();
  mOrdinanceLayer = m_city ? m_city->m_ordinanceLayer : nullptr;
  mPollutionLayer = m_city ? m_city->m_pollutionLayer : nullptr;
  mBuildingLayer = m_city ? m_city->m_buildingLayer : nullptr;
  mNumShown = mNumVisible = 0;
  // A reference that names no registered file is as good as none.
  if (!File::valid(mCloudSprite) || !File::getFilename(mCloudSprite)) {
    if (File::valid(mCloudSprite))
      TW_LOG_WARNING("^YThe toxic cloud's CloudSprite names no file: it takes %s.^^\f", kDefaultCloudSprite);
    mCloudSprite = File::registerFilename(kDefaultCloudSprite, true);
  }
  _drawWait();
  return true;
}

// Starts a cloud of random level without looking at the score, and not deferred, so the instance
// skips the warning stages.
bool goToxicCloudDisasterManager::AttemptDisasterStart() {
  return AttemptDisasterStart(RandomUint32Uniform(5, Math::mtState), false);
}

// Looks at the score only when the monthly wait has run out and another instance may start. A
// score that is too low is not an error, so the tick still returns true.
bool goToxicCloudDisasterManager::Tick() {
  if (!_monthlyStartDue(sMaxToxicCloudInstances)) return true;
  const int score = ComputeToxicScore();
  // Each full 20 points above the threshold raise the level by one, up to 5. A score of 185 gives
  // (185 - 120) / 20 = 3, and 121 gives level 0.
  if (score > sThresholdScoreForToxicCloud)
    AttemptDisasterStart(uint32_t(std::min((score - sThresholdScoreForToxicCloud) / sScorePerLevelIncrement, 5)),
                         true);
  return true;
}

// Adds up weighted pollution, ordinances and waste plants. A layer that is null contributes
// nothing. The sum is kept in 64 bits so the multiplications cannot overflow, and is clamped only
// on the way out.
int goToxicCloudDisasterManager::ComputeToxicScore() const {
  const int64_t air = mPollutionLayer ? int64_t(mPollutionLayer->mAverageAir) : 0;
  int64_t score = int64_t(sWeightForPollution) * air / int64_t(goPollutionLayer::kMaxAirPolluteForUI);
  if (mOrdinanceLayer) {
    if (mOrdinanceLayer->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_CleanIndAssoc))
      score -= sWeightForCleanIndustryOrdinance;
    if (mOrdinanceLayer->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_IndPolluteFee))
      score -= sWeightForIndPollutantFeeOrdinance;
    if (mOrdinanceLayer->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_IndWasteDisposal))
      score -= sWeightForWasteDisposalOrdinance;
  }
  if (mBuildingLayer)
    score += int64_t(sWeightForEachToxicWastePlant) * mBuildingLayer->CheckOccupantTracking(&goToxicWastePlant::s_typeInfo);
  return int(std::clamp<int64_t>(score, INT32_MIN, INT32_MAX));
}

// Draws the place, speed and direction, then hands them to StartToxicCloud. The result is true
// only if that returned an instance.
bool goToxicCloudDisasterManager::AttemptDisasterStart(uint32_t level, bool deferred) {
  uint32_t x = 0, z = 0;
  ChooseLocationForCloud(x, z);
  const double speed = RandomDoubleRangeTriangle(sMinToxicCloudSpeed, sMaxToxicCloudSpeed, Math::mtState);
  // The angle is in radians over a full turn. Sine gives the x part and cosine the z part, so the
  // vector keeps the drawn speed in whatever direction it points, and its vertical part stays 0.
  const double angle = RandomDoubleRangeUniform(0.0, 6.2831854820251465, Math::mtState);
  const Vec3f velocity{float(speed * std::sin(angle)), 0.0f, float(speed * std::cos(angle))};
  return StartToxicCloud(x, z, velocity, int(std::min(level, 5u)), 0, 0, deferred) != nullptr;
}

// Rates a cell for ChooseLocationForCloud. Outside the industrial zones the result is 0, which
// ends a walk there. Low density is worth 2, each zone value above it one more, and an occupant
// adds 4, so an occupied low-density cell gives 6.
int goToxicCloudDisasterManager::_industrialWorth(int32_t x, int32_t z) const {
  uint8_t zone = 0;
  if (!mZoneLayer || !mZoneLayer->GetValue(uint32_t(x), uint32_t(z), zone)) return 0;
  if (zone < goZoneLayer::kLowDensityIndustrial || zone > goZoneLayer::kHighDensityIndustrial) return 0;
  const int worth = 2 + (zone - goZoneLayer::kLowDensityIndustrial);
  return mSurfaceManager && mSurfaceManager->DoesOccupantExistAtLocation(uint32_t(x), uint32_t(z)) ? worth + 4
                                                                                                 : worth;
}

// Searches from a random cell for the middle of a large industrial area. It takes the first cell
// whose total is high enough, otherwise the best one seen, and if the map has no industry at all
// it keeps the random cell.
void goToxicCloudDisasterManager::ChooseLocationForCloud(uint32_t& x, uint32_t& z) {
  const int32_t maxX = int32_t(mMaxCellX), maxZ = int32_t(mMaxCellZ);
  const int32_t sx = RandomSint32RangeTriangle(0, maxX, Math::mtState);
  const int32_t sz = RandomSint32RangeTriangle(0, maxZ, Math::mtState);
  const auto onMap = [maxX, maxZ](int32_t cx, int32_t cz) { return cx >= 0 && cz >= 0 && cx <= maxX && cz <= maxZ; };
  int32_t rx = sx, rz = sz;
  int best = 0;
  SpiralIterator it;
  // The bounds are the inclusive last cell indexes, the same limits onMap tests.
  it.SetBounds(0, 0, maxX, maxZ);
  it.Start(sx, sz);
  int32_t cx = 0, cz = 0;
  while (it.Next(cx, cz)) {
    int total = _industrialWorth(cx, cz);
    if (total == 0) continue;
    // Walks -x, -z, +x, +z from the cell while the cells stay industrial.
    static const int32_t dirs[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    int32_t run[4] = {0, 0, 0, 0};
    // The four arms form a cross through the cell, and each stops at the map's edge or at the
    // first cell that is not industrial. run keeps the lengths, and total sums the worth of the
    // cells passed.
    for (int d = 0; d < 4; ++d)
      for (int32_t wx = cx + dirs[d][0], wz = cz + dirs[d][1]; onMap(wx, wz); wx += dirs[d][0], wz += dirs[d][1]) {
        const int w = _industrialWorth(wx, wz);
        if (w == 0) break;
        total += w;
        ++run[d];
      }
    // Half the difference of opposite arms moves the point to the middle of each line. With 2
    // cells towards -x and 6 towards +x, x moves by (6 - 2) / 2 = 2. Both axes move together, so
    // the point may lie off the cross itself.
    const int32_t mx = cx + (run[2] - run[0]) / 2, mz = cz + (run[3] - run[1]) / 2;
    // 80 points are enough to end the search early. With occupied low-density cells worth 6 each,
    // a cross of 14 cells (84) does it, while 13 (78) do not.
    if (total > 79) {
      x = uint32_t(onMap(mx, mz) ? mx : cx);
      z = uint32_t(onMap(mx, mz) ? mz : cz);
      return;
    }
    // The strict comparison keeps the cell found first when totals are equal.
    if (total > best) {
      best = total;
      rx = mx;
      rz = mz;
    }
  }
  x = uint32_t(onMap(rx, rz) ? rx : sx);
  z = uint32_t(onMap(rx, rz) ? rz : sz);
}

// Returns null when _mayStart refuses. Otherwise a new instance is passed to _startHeld together
// with the callback that initializes it.
goToxicCloudDisasterInstance* goToxicCloudDisasterManager::StartToxicCloud(uint32_t x, uint32_t z,
                                                                           const Vec3f& velocity, int level,
                                                                           uint32_t initialCost,
                                                                           uint32_t initialDamaged, bool deferred) {
  if (!_mayStart(sMaxToxicCloudInstances)) return nullptr;
  return _startHeld(new goToxicCloudDisasterInstance, [&](goToxicCloudDisasterInstance* inst) {
    inst->Init(this, x, z, velocity, level, initialCost, initialDamaged, deferred);
  });
}

// ---------------------------------------------------------------------------
// Instance

goToxicCloudDisasterInstance::goToxicCloudDisasterInstance()
    : mbRaining(false), mManager(nullptr), mPosition{0, 0, 0}, mVelocity{0, 0, 0}, mbVisible(false),
      mCloudRect(0xFFFFFFFF, 0xFFFFFFFF, 0, 0), mRainStart(0), mRainTicks(0), mRainDuration(0), mbShown(false),
      mListenCity(nullptr) {
  mLevel = 0;
}

goToxicCloudDisasterInstance::~goToxicCloudDisasterInstance() { Shutdown(); }

// While the event is inactive the caller's rectangle is still overwritten, with a default one, and
// the result is false.
bool goToxicCloudDisasterInstance::GetDirectlyAffectedCells(sIGZRectUint32& cells) {
  cells = mbActive ? mAbandonRect : sIGZRectUint32();
  return mbActive;
}

// Shifting by 8 turns 1/256 cell into whole cells. The coordinates are written in either case, but
// the result is true only once clouds have been placed; until then they are the chosen starting
// point.
bool goToxicCloudDisasterInstance::GetLocation(uint32_t& x, uint32_t& z) {
  x = uint32_t(mPosition[0] >> 8);
  z = uint32_t(mPosition[2] >> 8);
  return !isEmpty(mCloudRect);
}

// Sets up the event but creates no clouds: those come with _strike. A second call on an active
// event changes nothing and returns true.
bool goToxicCloudDisasterInstance::Init(goToxicCloudDisasterManager* manager, uint32_t x, uint32_t z,
                                        const Vec3f& velocity, int level, uint32_t initialCost,
                                        uint32_t initialDamaged, bool deferred) {
  if (mbActive) return true;
  mManager = manager;
  // The altitude stays 0 if there is no terrain layer, so the height is then measured from ground
  // level 0. At altitude 3 the result lies between 768 + 256 = 1024 and 768 + 1792 = 2560.
  uint8_t alt = 0;
  if (manager->mTerrainLayer) manager->mTerrainLayer->GetVertexAltitude(x, z, alt);
  mPosition[0] = int32_t(x) * 256;
  mPosition[1] = int32_t(alt) * 256 + draw(M::sMinHeightAboveTerrain, M::sMaxHeightAboveTerrain);
  mPosition[2] = int32_t(z) * 256;
  mLevel = level;
  mVelocity = velocity;
  // A start that is not deferred enters at stage 3 with the wait for visible clouds already used
  // up, so no premonition comes first. This must be set before _begin.
  mStage = deferred ? 0 : 3;
  mStageTicks = deferred ? 0 : M::sTimeBeforeToxicCloudVisible;
  _begin(initialCost, initialDamaged);
  // The view is listened to only if _begin made the event active. mListenCity remembers which city
  // to leave, so Shutdown removes the listener from that same one.
  if (mbActive && !mListenCity && manager->GetCity()) {
    mListenCity = manager->GetCity();
    mListenCity->addUniqueListener<&goToxicCloudDisasterInstance::_onViewUpdated>(this);
  }
  return true;
}

void goToxicCloudDisasterInstance::ShowNewstickerMessage(int kind) {
  // An id of 0 means there is no news line to show, and nothing is posted.
  const uint32_t id = DrawDisasterNewsId(kNews, kind);
  if (id) _postTickerMessage(kind, 3, StringGroup::kDisasterNews, id);
}

// The stage is used directly as an index and must be 0, 1 or 2.
uint32_t goToxicCloudDisasterInstance::_warningWait(int stage) const {
  const uint32_t waits[3] = {M::sTimeBeforeFirstPremonition, M::sTimeBeforeSecondPremonition,
                             M::sTimeBeforeThirdPremonition};
  return waits[stage];
}

uint32_t goToxicCloudDisasterInstance::_visibleWait() const { return M::sTimeBeforeToxicCloudVisible; }

// One tick of the striking stage. The checks go in order of precedence: when no cloud is left or
// the time is over the clouds leave, even in the middle of rain; otherwise running rain goes on,
// and only then is a new rain considered.
void goToxicCloudDisasterInstance::_tickStriking(uint32_t n) {
  if (mNumLiveSimulators == 0 || n > mDuration) {
    _cloudsLeave();
  } else if (mbRaining) {
    // The counter is raised before the comparison, so a rain with duration 80 does damage on
    // exactly 80 ticks and stops on the 81st.
    if (++mRainTicks <= mRainDuration) AbandonOrDestroyBuildings();
    else _rainStops(n, true);
  } else if (n > mRainStart) {
    _rainStarts();
  }
}

// Brings the clouds in. The display must be made before the visibility update, which needs a
// filled mCloudRect to find the clouds on screen.
void goToxicCloudDisasterInstance::_strike() {
  mRainStart = uint32_t(draw(M::sMinTimeForRainStart, M::sMaxTimeForRainStart));
  CreateCloudDisplay();
  DoVisibilityUpdate();
  mDuration = uint32_t(draw(M::sMinCloudDuration, M::sMaxCloudDuration));
  _report(1);
  // mbShown records that this event is counted in mNumShown, so Shutdown counts it out once, and
  // only if it got this far.
  mbShown = true;
  if (++mManager->mNumShown == 1) raiseLoop(mManager->mCloudSound, kRaroDisasterToxicCloud);
}

// The manager keeps two counts, events raining and events raining on screen, and the sound acts
// only when one of them goes from 0 to 1. The visible count is taken here because
// DoVisibilityUpdate sees only later changes of view.
void goToxicCloudDisasterInstance::_rainStarts() {
  goToxicCloudDisasterManager* m = mManager;
  mRainTicks = 0;
  mbRaining = true;
  mRainDuration = uint32_t(draw(M::sMinRainDuration, M::sMaxRainDuration));
  if (g_city) g_city->_trace("day %u toxic rain for %u", g_city->GetSimDate().DayNumber(), mRainDuration);
  if (++m->mNumRaining == 1) raiseLoop(m->mRainSound, kRaroDisasterToxicRain);
  if (mbVisible && ++m->mNumRainingVisible == 1 && m->mNumRaining) raiseLoop(m->mRainSound, kRaroDisasterToxicRain);
}

// Undoes the counts of _rainStarts. newStart is false when the clouds are leaving or the event
// ends, and then no further rain is planned.
void goToxicCloudDisasterInstance::_rainStops(uint32_t n, bool newStart) {
  goToxicCloudDisasterManager* m = mManager;
  mbRaining = false;
  // The next rain is set relative to the current tick: stopping at tick 90 with a draw of 7 gives
  // 90 + 125 + 7 = 222.
  if (newStart) mRainStart = n + uint32_t(M::sMinGapBetweenRains + draw(M::sMinTimeForRainStart, M::sMaxTimeForRainStart));
  if (g_city) g_city->_trace("day %u toxic rain stops", g_city->GetSimDate().DayNumber());
  // The visible count goes down first, while this event is still part of mNumRaining. The volume
  // drops when no rain is on screen, and the loop stops only when no event rains at all.
  if (mbVisible && countDown(m->mNumRainingVisible) && m->mNumRaining) SetDisasterVolume(m->mRainSound, 0.0f, 0.5f);
  if (countDown(m->mNumRaining)) StopDisasterLoop(m->mRainSound, 0.5f);
}

// Ends the striking stage. The clouds are told to fade but not destroyed: each one reports back
// through ToxicCloudRemoved when its fade is done, and the objects stay in mSimulators until
// Shutdown.
void goToxicCloudDisasterInstance::_cloudsLeave() {
  mStageTicks = 0;
  if (mbRaining) _rainStops(0, false);
  for (goToxicCloudSimulator* s : mSimulators) s->FadeOut();
  mbRaining = false;
  mStage = 5;
  if (g_city) g_city->_trace("day %u toxic clouds leave", g_city->GetSimDate().DayNumber());
}

// Places the clouds around mPosition, then derives from their cells the rectangles for damage and
// abandonment. Fewer clouds than the target may appear if the walk runs out of cells.
void goToxicCloudDisasterInstance::CreateCloudDisplay() {
  goToxicCloudDisasterManager* m = mManager;
  // Multiplying before dividing keeps the fraction until the end. With 1 to 4 clouds, levels 0 to
  // 5 give 1, 2, 2, 3, 4 and 4; at level 3 it is 1 + 4 * 3 / 5 = 3.
  const uint32_t target = M::sMinCloudsPerInstance +
                          uint32_t(mLevel + 1) * (M::sMaxCloudsPerInstance - M::sMinCloudsPerInstance) / 5;
  mCloudRect = sIGZRectUint32(0xFFFFFFFF, 0xFFFFFFFF, 0, 0);
  SpiralIterator it;
  it.SetBounds(0, 0, int32_t(m->mMaxCellX), int32_t(m->mMaxCellZ));
  it.Start(mPosition[0] >> 8, mPosition[2] >> 8);
  int32_t cx = 0, cz = 0, walked = 0;
  int32_t lastX = -1, lastZ = -1;
  while (mSimulators.size() < target && it.Next(cx, cz)) {
    // At least 8 cells are passed over before each cloud, and the limit is drawn anew for each
    // cell. walked returns to 0 only after a cloud is placed, so a rejected position is soon
    // followed by another try.
    if (walked++ < draw(8, 16)) continue;
    // The cloud may lie up to 1536 units, or six cells, from the cell. The lower end is cut at 0:
    // for cell 4 the range is 0 to 2560. The upper end is not cut, so positions past the map are
    // rejected below.
    const int32_t px = draw(cx * 256 > 1536 ? cx * 256 - 1536 : 0, cx * 256 + 1536);
    const int32_t pz = draw(cz * 256 > 1536 ? cz * 256 - 1536 : 0, cz * 256 + 1536);
    if (uint32_t(px) >= m->mMapSizeX || uint32_t(pz) >= m->mMapSizeZ) continue;
    uint8_t alt = 0;
    if (m->mTerrainLayer) m->mTerrainLayer->GetVertexAltitude(uint32_t(px) >> 8, uint32_t(pz) >> 8, alt);
    const int32_t height = int32_t(alt) * 256 + draw(M::sMinHeightAboveTerrain, M::sMaxHeightAboveTerrain);
    goToxicCloudSimulator* sim = new goToxicCloudSimulator;
    // The listener is attached before Init, so the instance hears of the removal of any cloud it
    // keeps. A cloud whose Init fails is destroyed here and enters neither the list nor the live
    // count.
    sim->Events().addUniqueListener<&goToxicCloudDisasterInstance::ToxicCloudRemoved>(this);
    if (!sim->Init(this, px, pz, height)) {
      sim->destroy();
      continue;
    }
    sim->mVelocity = mVelocity;
    mSimulators.push_back(sim);
    ++mNumLiveSimulators;
    lastX = px >> 8;
    lastZ = pz >> 8;
    // The rectangle grows cell by cell around the clouds placed so far; from its empty start, the
    // first cloud sets all four bounds.
    mCloudRect.x0 = std::min(mCloudRect.x0, uint32_t(lastX));
    mCloudRect.z0 = std::min(mCloudRect.z0, uint32_t(lastZ));
    mCloudRect.x1 = std::max(mCloudRect.x1, uint32_t(lastX));
    mCloudRect.z1 = std::max(mCloudRect.z1, uint32_t(lastZ));
    walked = 0;
  }
  // mCloudRect is still empty here and the live count is 0, so the next striking tick sends the
  // event on to its leaving stage.
  if (lastX < 0) return;  // no cloud: nothing to rain on
  // The event's position becomes the cell of the last cloud placed, so GetLocation leads to a
  // place that has one.
  mPosition[0] = lastX * 256;
  mPosition[2] = lastZ * 256;
  if (goDisasterLayer* layer = m->mDisasterLayer) {
    // Abandonment reaches further than destruction, and both margins grow with the level: at level
    // 2 they are 3 * 3 = 9 and 3 * 2 = 6.
    layer->ComputeSurroundRect(mCloudRect, mAbandonRect, uint32_t(mLevel + 1) * M::sAbandonRadiusIncrementPerLevel);
    layer->ComputeSurroundRect(mCloudRect, mDestructionRect,
                               uint32_t(mLevel + 1) * M::sDestructionRadiusIncrementPerLevel);
  }
  if (g_city)
    g_city->_trace("day %u toxic clouds %zu level %d over %u,%u-%u,%u", g_city->GetSimDate().DayNumber(),
                   mSimulators.size(), mLevel, mCloudRect.x0, mCloudRect.z0, mCloudRect.x1, mCloudRect.z1);
}

// Counts this event out of the visible ones as a side effect, so it may be called only when
// mbVisible is set. True means the last visible event has gone and there is a sound to quieten.
bool goToxicCloudDisasterInstance::_cloudVisibleOff() {
  goToxicCloudDisasterManager* m = mManager;
  return countDown(m->mNumVisible) && m->mNumInstances && m->mCloudSound.get();
}

// Acts only when the clouds enter or leave the view. mbVisible is what keeps the manager's counts
// balanced: each step up is matched by one step down, however often the view changes.
void goToxicCloudDisasterInstance::DoVisibilityUpdate() {
  if (!IsActive() || !mManager) return;
  goToxicCloudDisasterManager* m = mManager;
  const bool v = !isEmpty(mCloudRect) && goDisasterLayer::IntersectsVisibleRect(mCloudRect);
  if (v == mbVisible) return;
  if (!v) {
    if (_cloudVisibleOff()) SetDisasterVolume(m->mCloudSound, 0.0f, 0.5f);
    if (mbRaining && countDown(m->mNumRainingVisible) && m->mNumRaining)
      SetDisasterVolume(m->mRainSound, 0.0f, 0.5f);
  } else {
    if (++m->mNumVisible == 1 && m->mNumInstances) raiseLoop(m->mCloudSound, kRaroDisasterToxicCloud);
    if (mbRaining && ++m->mNumRainingVisible == 1 && m->mNumRaining)
      raiseLoop(m->mRainSound, kRaroDisasterToxicRain);
  }
  mbVisible = v;
}

e_evResult goToxicCloudDisasterInstance::_onViewUpdated(const goCity::geViewUpdated*) {
  DoVisibilityUpdate();
  return EV_RESULT_HANDLED;
}

// Each tick of rain picks one random cell for destruction and another for abandonment, each with
// its own chance. The second draw does not depend on the first having hit anything.
void goToxicCloudDisasterInstance::AbandonOrDestroyBuildings() {
  goToxicCloudDisasterManager* m = mManager;
  goOccupantManager* surface = m ? m->mSurfaceManager : nullptr;
  goDisasterLayer* layer = m ? m->mDisasterLayer : nullptr;
  if (!surface || !layer) return;
  const auto cellOf = [](const sIGZRectUint32& r, uint32_t& x, uint32_t& z) {
    x = uint32_t(draw(int32_t(r.x0), int32_t(r.x1)));
    z = uint32_t(draw(int32_t(r.z0), int32_t(r.z1)));
  };
  uint32_t x = 0, z = 0, cost = 0;
  goOccupant* occ = nullptr;
  // Chances are compared with a draw on a scale of 1000, so a likelihood of 250 would pass about
  // one time in four.
  if (mbRaining && RandomUint32Uniform(1000, Math::mtState) < M::sDestructionLikelihood) {
    cellOf(mDestructionRect, x, z);
    if (surface->GetOccupantAtCell(x, z, &occ) && occ) {
      layer->DestroyOccupant(occ, 16, cost);
      mCost += cost;
      ++mNumDamaged;
    }
  }
  if (RandomUint32Uniform(1000, Math::mtState) >= M::sAbandonLikelihood) return;
  cellOf(mAbandonRect, x, z);
  // occ still points to the occupant of the first pick, which may just have been destroyed, so it
  // is cleared before the next lookup.
  occ = nullptr;
  if (!surface->GetOccupantAtCell(x, z, &occ) || !occ) return;
  // The classes are looked up by name once, on first use. A name that is not found gives no match,
  // because the test below skips null entries.
  static const Class* const zoneClasses[3] = {Class::getClass("Tarnwick::Residential"),
                                              Class::getClass("Tarnwick::Commercial"),
                                              Class::getClass("Tarnwick::Industrial")};
  uint8_t zone = 0;
  const Class* cls = occ->getClass();
  // Abandonment is limited to residential, commercial and industrial buildings whose cell has a
  // known zone other than that of plopped buildings.
  if (hxCast<goBuilding>(occ) && m->mZoneLayer && m->mZoneLayer->GetValue(x, z, zone) &&
      zone != goZoneLayer::kPloppedBuilding &&
      std::any_of(std::begin(zoneClasses), std::end(zoneClasses), [cls](const Class* k) { return k && cls->isA(k); }))
    layer->DestroyOccupant(occ, 2, cost);  // the cost of an abandonment is not added
  ++mNumDamaged;
}

// Called from inside the cloud's own Tick, which still uses the object after the event returns. So
// the cloud is only counted out here; destroying it must wait for Shutdown.
e_evResult goToxicCloudDisasterInstance::ToxicCloudRemoved(const evToxicCloudRemoved*) {
  --mNumLiveSimulators;
  return EV_RESULT_HANDLED;
}

// Gives back all that the event holds in the manager and the city. The destructor calls it too, so
// the work is skipped when _beginShutdown says there is nothing left to do.
bool goToxicCloudDisasterInstance::Shutdown() {
  if (!_beginShutdown()) return true;
  // The view listener goes with the event: a dead event must not hear the city.
  if (mListenCity) {
    mListenCity->removeListeners(this);
    mListenCity = nullptr;
  }
  goToxicCloudDisasterManager* m = mManager;
  // The manager is null if Init never ran, and then nothing was counted or created.
  if (!m) return true;
  // Rain must end before mbVisible is cleared, because _rainStops reads it to decide whether to
  // lower the count of visible rains.
  if (mbRaining) _rainStops(mStageTicks, false);
  if (mbVisible) {
    if (_cloudVisibleOff()) SetDisasterVolume(m->mCloudSound, 0.0f, 0.5f);
    mbVisible = false;
  }
  if (mbShown) {
    mbShown = false;
    if (countDown(m->mNumShown)) StopDisasterLoop(m->mCloudSound, 0.5f);
  }
  // Destroying a cloud does not go through _remove, so no removal event comes back while the list
  // is being walked.
  for (goToxicCloudSimulator* s : mSimulators) s->destroy();
  mSimulators.clear();
  // The manager is told last, after the sounds are settled, since _cloudVisibleOff reads its
  // instance count.
  m->_instanceEnded();
  return true;
}

// ---------------------------------------------------------------------------
// Cloud sprite

goToxicCloudSimulator::goToxicCloudSimulator()
    : mAlpha(0.0f), mPosition{0, 0, 0}, mVelocity{0, 0, 0}, mFadeTime(0), mFadeRate(kFadeRate),
      mbRemoveWhenFaded(false), mVisual(nullptr), mInstance(nullptr), mRainTime(0), mRainFrame(-1), m_events(this) {}

// The simulator owns its visual, which must be taken off the display before it is deleted.
goToxicCloudSimulator::~goToxicCloudSimulator() {
  _hideAndUnregister();
  delete mVisual;
}

void goToxicCloudSimulator::_hideAndUnregister() {
  // The registered flag is read before _unregister runs, so the visual is taken down first.
  if (mbRegistered && mVisual && mVisual->IsShown()) mVisual->RemoveVisual();
  _unregister();
}

// Places the cloud and puts it on display, at opacity 0; the ticks then fade it in. Nothing is
// created when the position is outside the map.
bool goToxicCloudSimulator::Init(goToxicCloudDisasterInstance* instance, int x, int z, int height) {
  // Without a city both sizes are 0, so every position is refused. That is why g_city can be used
  // below without another test.
  const uint32_t w = g_city ? g_city->CellCountX() * 256 : 0, d = g_city ? g_city->CellCountZ() * 256 : 0;
  if (uint32_t(x) >= w || uint32_t(z) >= d) {
    TW_LOG_ERROR("^RBeing initialized outside valid bounds.^^\f");
    return false;
  }
  mInstance = instance;
  mPosition = Vec3f{float(x), float(height), float(z)};
  goDisasterLayer* layer = g_city->GetDisasterLayer();
  auto* m = layer ? hxCast<goToxicCloudDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_ToxicCloud)) : nullptr;
  if (!mVisual) mVisual = new goDynamicOccupant;
  mVisual->SetSprite(m ? m->mCloudSprite : HX_FILE_REF(-1));
  mVisual->SetLocation(cTW3CityCoord(x, z, height));
  mVisual->SetAnimInfo(0, 0, 0);
  mVisual->SetAlpha(mAlpha);
  // The visual is shown only if registration succeeds, which matches the condition
  // _hideAndUnregister uses to take it down.
  if (_register(layer)) mVisual->AddVisual();
  return true;
}

// Turns the fade round from the current opacity, so a cloud still fading in leaves from where it
// is. The time collected for the old direction is dropped.
void goToxicCloudSimulator::FadeOut() {
  mFadeRate = -kFadeRate;
  mFadeTime = 0;
  mbRemoveWhenFaded = true;
}

// The event goes out first, with the last position, and then the cloud leaves the display. The
// object itself lives on until its instance destroys it.
void goToxicCloudSimulator::_remove() {
  evToxicCloudRemoved ev;
  ev.mX = mPosition.x;
  ev.mY = mPosition.y;
  ev.mZ = mPosition.z;
  m_events._dispatchEvent(&ev);
  _hideAndUnregister();
}

// Moves the fade along, passes opacity and position to the visual, then runs the rain animation.
bool goToxicCloudSimulator::Tick(uint32_t microseconds) {
  if (mFadeRate != 0.0f) {
    mFadeTime += microseconds;
    // The time is in microseconds and the rate per millisecond, hence the division by 1000. mAlpha
    // is the value last applied: with 0.5 and 250000 microseconds the result is 0.5 + 250 *
    // 0.00015 = 0.5375.
    const float a = mAlpha + float(mFadeTime) * mFadeRate / 1000.0f;
    // Passing either end fixes the opacity there and stops the fade. Only a cloud told to leave is
    // then removed; one that has faded in stays at 1.
    if (a < 0.0f || a > 1.0f) {
      mAlpha = a < 0.0f ? 0.0f : 1.0f;
      mFadeRate = 0.0f;
      if (mbRemoveWhenFaded) {
        _remove();
        return false;
      }
    } else if (std::fabs(a - mAlpha) > kFadeStep) {
      mAlpha = a;
      mFadeTime = 0;
    }
  }
  if (mVisual) {
    mVisual->SetAlpha(mAlpha);
    mVisual->SetLocation(cTW3CityCoord(int32_t(mPosition.x), int32_t(mPosition.z), int32_t(mPosition.y)));
  }
  if (mInstance && mInstance->mbRaining) {
    mRainTime += microseconds;
    // A frame of -1 means no rain is shown, so the first frame appears at once. After that at most
    // one frame passes per tick, however long the tick was.
    if (mRainFrame < 0 || mRainTime >= kRainFrameTime) {
      mRainFrame = mRainFrame < 0 ? 0 : (mRainFrame + 1) % kRainFrames;
      mRainTime = 0;
      _showRain();
    }
  } else if (mRainFrame >= 0) {
    // Resetting the frame to -1 makes this run once when rain ends, and puts the dry picture back.
    mRainFrame = -1;
    _showRain();
  }
  return false;
}

// The second value selects the animation, 0 when dry and 1 in rain. The dry one stays on frame 0.
void goToxicCloudSimulator::_showRain() {
  if (mVisual) mVisual->SetAnimInfo(0, mRainFrame < 0 ? 0 : 1, mRainFrame < 0 ? 0 : mRainFrame);
}

}  // namespace Tarnwick
