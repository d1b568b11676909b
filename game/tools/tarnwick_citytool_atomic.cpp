// The crew, tree and ground tools.
#include "game/tools/tarnwick_citytool_atomic.h"

#include "game/building/tarnwick_gopark.h"
#include "game/building/tarnwick_gorewardbuilding.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/land/tarnwick_goflora.h"
#include "game/land/tarnwick_gofloralayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/shell/tarnwick_telemetry.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_gofirelayer.h"
#include "game/sim/tarnwick_gopolicelayer.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "game/window/tarnwick_citywindow.h"
#include "game/window/tarnwick_querywindow.h"
#include "game/zone/tarnwick_gocomzonedeveloper.h"
#include "game/zone/tarnwick_goindzonedeveloper.h"
#include "game/zone/tarnwick_golandfilldeveloper.h"
#include "game/zone/tarnwick_goreszonedeveloper.h"
#include "game/zone/tarnwick_port.h"

namespace Tarnwick {

// Carries out the tools that work on one spot of the city at a time. A pointer position is traced
// to a city coordinate, which is cut to a cell or passed on to the layer that does the work. The
// query and crew tools act when the pointer is released, while the painting tools act on the press
// and go on during the drag. CityTool_Painting decides when a stroke acts and leaves what happens
// to _act, and the two ground tools differ in how _changeGround moves the terrain. Layers are
// looked up on activation or on use, and a missing one makes the tool do nothing.
const cvtEnum<CityTool_DispatchCrew::e_DispatchType> CityTool_DispatchCrew::s_cvt_e_DispatchType_(
    "e_DispatchType", CityTool_DispatchCrew::DISPATCH_POLICE,
    {{"DISPATCH_POLICE", CityTool_DispatchCrew::DISPATCH_POLICE},
     {"DISPATCH_FIRE", CityTool_DispatchCrew::DISPATCH_FIRE}});

HX_CLASS_IMPL_EX(CityTool_Query, "CityTool_Query", &Tarnwick::s_typeInfo, &CityTool_Atomic::s_typeInfo, HX_ALLOC, 0) {}
// name            member          default
HX_CLASS_IMPL_EX(CityTool_DispatchCrew, "CityTool_DispatchCrew", &Tarnwick::s_typeInfo, &CityTool_Atomic::s_typeInfo,
                 HX_ALLOC, 0) {
  REG_ENUM("DispatchType", mDispatchType, s_cvt_e_DispatchType_, CityTool_DispatchCrew::DISPATCH_POLICE);
}
HX_CLASS_IMPL_EX(CityTool_PlaceFlora, "CityTool_PlaceFlora", &Tarnwick::s_typeInfo, &CityTool_Atomic::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(CityTool_RaiseGround, "CityTool_RaiseGround", &Tarnwick::s_typeInfo, &CityTool_Atomic::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(CityTool_LowerGround, "CityTool_LowerGround", &Tarnwick::s_typeInfo, &CityTool_Atomic::s_typeInfo,
                 HX_ALLOC, 0) {}

// ---------------------------------------------------------------------------
// Query

void CityTool_Query::up(const Vec2f& p) {
  if (!mCityView || !mCityWindow) return;
  goOccupant* occupant = nullptr;
  OccupantSprite* sprite = nullptr;
  cTW3CityCoord c;
  goOccupantManager* manager = _getActiveOccMan();
  voOccupantManager* occView = mCityView->getActiveOccupantView();
  // The cell under the pointer is tried first. City coordinates have 256 units to a cell, so the
  // shift by 8 gives the cell: 600 lies in cell 2.
  if (_traceWs(p, c) && manager && occView &&
      manager->GetOccupantAtCell(uint32_t(c.x >> 8), uint32_t(c.z >> 8), &occupant) && occupant &&
      occView->getOccupantSprite(occupant, &sprite) && sprite) {
    _query(occupant, sprite);
    return;
  }
  // The first try may have found an occupant without a sprite, so both are cleared before the
  // trace against the sprites themselves, which can hit something that stands on another cell.
  occupant = nullptr;
  sprite = nullptr;
  if (mCityView->traceOccupantWs(p, occupant, sprite) && occupant && sprite) _query(occupant, sprite);
}

void CityTool_Query::_query(goOccupant* occupant, OccupantSprite* sprite) {
  if (!occupant || !sprite || !mCityWindow) return;
  // The target is set before the window is shown, so the window has it from the start.
  QueryWindow::Target = occupant;
  QueryWindow::TargetSprite = sprite;
  mCityWindow->ShowWindow_Query(nullptr);
  const goOccupant::Data* data = occupant->GetAttribData();
  // HasOwnSound is true only when there is data, so reading its sound here needs no further test.
  if (HasOwnSound(occupant)) _playSoundFile(data->m_sound);
  else _playSound(QuerySound(occupant));
}

bool CityTool_Query::HasOwnSound(const goOccupant* occupant) {
  const goOccupant::Data* data = occupant ? occupant->GetAttribData() : nullptr;
  return data && File::valid(data->m_sound);
}

e_SoundId CityTool_Query::QuerySound(const goOccupant* occupant) {
  if (const goBuilding* b = hxCast<const goBuilding>(occupant)) {
    // The building's state goes before its class, and flag 4 before flag 2, so a home with flag 4
    // set gives the construction sound and not the residential one.
    if (b->GetOccupancyStateFlag(4)) return kBxObGenericConstruction;
    if (b->GetOccupancyStateFlag(2)) return kBxObGenericAbandoned;
  }
  if (hxIsA<Residential>(occupant)) return kBxObGenericResidential;
  if (hxIsA<Commercial>(occupant)) return kBxObGenericCommercial;
  // Tested before Industrial, so an occupant that is both gets the agricultural sound.
  if (hxIsA<IndAgriculture>(occupant)) return kBxObAgriculturalGeneric;
  if (hxIsA<Industrial>(occupant)) return kBxObGenericIndustrial;
  if (hxIsA<goFlora>(occupant)) return kBxObTreeGeneric;
  if (hxIsA<Landfill>(occupant)) return kBxObGenericLandfill;
  if (hxIsA<Seaport>(occupant)) return kBxObGenericSeaport;
  if (hxIsA<Airport>(occupant)) return kBxObGenericAirport;
  if (hxIsA<goLandmark>(occupant)) return kBxObLandmarkGeneric;
  return kRaroUiPlopBuilding;
}

// ---------------------------------------------------------------------------
// Crew dispatch

void CityTool_DispatchCrew::_activate() {
  CityTool_Atomic::_activate();
  if (goCity* city = _getCity())
    if (goDisasterLayer* disasters = city->GetDisasterLayer())
      disasters->addUniqueListener<&CityTool_DispatchCrew::_onDisastersStopped>(this);
}

void CityTool_DispatchCrew::_deactivate() {
  if (goCity* city = _getCity())
    if (goDisasterLayer* disasters = city->GetDisasterLayer())
      disasters->removeListener<&CityTool_DispatchCrew::_onDisastersStopped>(this);
}

e_evResult CityTool_DispatchCrew::_onDisastersStopped(const geDisastersStopped*) {
  // Only the fire crew tool is put away when the disasters stop; the police tool stays in hand.
  if (mDispatchType == DISPATCH_FIRE && mCityWindow) mCityWindow->setActiveTool(nullptr);
  return EV_RESULT_HANDLED;
}

void CityTool_DispatchCrew::up(const Vec2f& p) {
  cTW3CityCoord c;
  if (mCityView && mCityWindow && _traceWs(p, c)) _upAt(c);
}

// Takes a coordinate already traced, so a crew can be sent without a pointer position. If the city
// lacks the layer, nothing happens.
void CityTool_DispatchCrew::_upAt(const cTW3CityCoord& c) {
  const uint32_t x = uint32_t(c.x >> 8), z = uint32_t(c.z >> 8);
  if (mDispatchType == DISPATCH_POLICE) {
    if (goPoliceLayer* police = _findLayer<goPoliceLayer>()) police->DispatchCrew(x, z);
  } else if (mDispatchType == DISPATCH_FIRE) {
    if (goFireLayer* fire = _findLayer<goFireLayer>()) fire->DispatchCrew(x, z);
  }
}

// ---------------------------------------------------------------------------
// Painting tools

void CityTool_Painting::down(const Vec2f& p) {
  // Restarts the wait before the same cell is worked on again, so holding still after a press does
  // not repeat at once.
  mRepeatCountdown = _downRepeat();
  _resetForStroke();
  cTW3CityCoord c;
  if (_traceWs(p, c)) _act(c, true);
}

void CityTool_Painting::drag(const Vec2f& p) {
  cTW3CityCoord c;
  if (_traceWs(p, c)) _dragAt(c);
  else _resetForStroke();
}

// The press for a coordinate that is already known, with the same steps as down.
void CityTool_Painting::_downAt(const cTW3CityCoord& c) {
  mRepeatCountdown = _downRepeat();
  _resetForStroke();
  _act(c, true);
}

void CityTool_Painting::_dragAt(const cTW3CityCoord& c) {
  _resetForStroke();
  // A new cell is worked on at once, while the same cell waits for the countdown. From 3, three
  // calls count down to 0 and the fourth acts, so a held pointer repeats on each fourth drag call.
  if ((c.x >> 8) == (mLastCell.x >> 8) && (c.z >> 8) == (mLastCell.z >> 8) && mRepeatCountdown != 0) {
    --mRepeatCountdown;
    return;
  }
  mRepeatCountdown = 3;
  // Stored before _act, so a cell where the action is refused also has to wait out the countdown.
  mLastCell = c;
  mPainted = true;
  _act(c, false);
}

void CityTool_Painting::cancel() {
  // Only a stroke that acted during a drag is reported; a single press does not set mPainted.
  // Clearing it afterwards keeps the same stroke from being reported twice.
  if (mPainted) TW_MTXTelemetry_EventFingerPainting();
  mPainted = false;
}

// ---------------------------------------------------------------------------
// Trees

void CityTool_PlaceFlora::_activate() {
  CityTool_Atomic::_activate();
  mPainted = false;
  mFloraLayer = _findLayer<goFloraLayer>();
  if (mBudgetLayer) {
    mCost = mBudgetLayer->GetCost(&goFlora::s_typeInfo);
    // Checked on activation so that the lack of funds is known before the first press.
    mNoFunds = _availableFunds() < int64_t(mCost);
  }
}

void CityTool_PlaceFlora::_resetForStroke() {
  // Lets each step of a stroke start without the refusal of the previous cell.
  if (mFloraLayer) mInvalid = mNoFunds = false;
}

void CityTool_PlaceFlora::_act(const cTW3CityCoord& c, bool onDown) {
  (void)onDown;
  if (!mFloraLayer) return;
  // The estimate comes first: it sets both the cost and whether the spot is valid, before the
  // funds check and isPreviewClear below.
  mInvalid = !mFloraLayer->EstimateFloraCost(c, mCost);
  _checkFunds();
  if (!isPreviewClear()) {
    _refuse();
    return;
  }
  // When nothing was planted, the last cell stays as it was and there is no sound.
  if (!mFloraLayer->PlaceFlora(c)) return;
  mLastCell = c;
  if (mBudgetLayer) {
    mCost = mBudgetLayer->GetCost(&goFlora::s_typeInfo);
    // Planting may have used up the money, so the funds are compared again with the price of the
    // next tree.
    mNoFunds = _availableFunds() < int64_t(mCost);
  }
  _playSound(kRaroUiLayTrees);
}

// ---------------------------------------------------------------------------
// Ground

void CityTool_RaiseGround::_activate() {
  CityTool_Atomic::_activate();
  mPainted = false;
  if (_getCity()) {
    mTerrainLayer = _findLayer<goTerrainLayer>();
    mDemolitionLayer = _findLayer<goDemolitionLayer>();
    mOccupantManager = _getActiveOccMan();
  }
  mCost = 0;
  mInvalid = mNoFunds = mOffTutorialArea = false;
}

void CityTool_RaiseGround::_resetForStroke() {
  // Without all three the stroke cannot work, so cost and warnings are left as they are.
  if (!mTerrainLayer || !mDemolitionLayer || !mOccupantManager) return;
  mCost = 0;
  mInvalid = mNoFunds = mOffTutorialArea = false;
}

bool CityTool_RaiseGround::_changeGround(const cTW3CityBounds& a, cTW3CityBounds& changed, bool onDown) {
  (void)onDown;
  uint32_t k = 0;
  // The check also fills in the changed area and k, which the raise below takes over, so it cannot
  // be left out.
  if (!mTerrainLayer->CanRaiseTerrain(a, changed, k)) return false;
  mTerrainLayer->RaiseTerrain(a, changed, k, true, uint8_t(mTerrainLayer->GetGlobalSeaLevel() + 2));
  return true;
}

bool CityTool_LowerGround::_changeGround(const cTW3CityBounds& a, cTW3CityBounds& changed, bool onDown) {
  uint32_t k = 0;
  if (!mTerrainLayer->CanLowerTerrain(a, changed, k)) return false;
  // A press may dig deeper than a drag. The bound is worked out as a signed number and held at 0:
  // at sea level 4 a press gives -1, which would become 255 in 8 bits.
  const int bound = int(mTerrainLayer->GetGlobalSeaLevel()) - (onDown ? 5 : 3);
  mTerrainLayer->LowerTerrain(a, changed, k, true, uint8_t(bound < 0 ? 0 : bound));
  return true;
}

// Adds up the altitudes of the cell's four corners, so _act can tell whether the ground moved by
// comparing the sum before and after. Outside the city it gives 0, which reads as no change.
uint32_t CityTool_RaiseGround::_cellDirt(const cTW3CityCoord& c) const {
  const goCity* city = _getCity();
  if (!city || c.x < 0 || c.z < 0) return 0;
  const uint32_t x = uint32_t(c.x >> 8), z = uint32_t(c.z >> 8);
  if (x >= city->CellCountX() || z >= city->CellCountZ()) return 0;
  uint32_t sum = 0;
  // The two bits of i pick the corner: 0 is (x, z), 1 is (x + 1, z), 2 is (x, z + 1) and 3 is (x +
  // 1, z + 1).
  for (uint32_t i = 0; i < 4; ++i) sum += land::DirtAltitude(city, x + (i & 1), z + (i >> 1));
  return sum;
}

void CityTool_RaiseGround::_act(const cTW3CityCoord& c, bool onDown) {
  if (!mTerrainLayer || !mDemolitionLayer) return;
  // One cell wide and deep, starting at the traced point.
  const cTW3CityBounds a(c, cTW3CityCoord(c.x + 256, c.z + 256, c.altitude));
  cTW3CityBounds changed;
  // Has to be read before _changeGround, as it is the only record of the old height.
  const uint32_t before = _cellDirt(c);
  if (!_changeGround(a, changed, onDown)) return;
  // In a drag _dragAt has already stored the cell; a press stores it here, so that the drag that
  // follows knows where it began.
  if (onDown) mLastCell = c;
  // Ground already at the tool's bound (sea level + 2 up, sea level - 5 or
  // - 3 down) does not move: no sound, and the note says so.
  if (_cellDirt(c) == before) {
    _showNote(_boundNote());
    return;
  }
  // The demolition reads the area while it writes its own changed bounds:
  // it gets a copy of the area.
  const cTW3CityBounds area = changed;
  uint32_t k = 0;
  // Clears what stands on the whole changed area, which can be wider than the cell pressed, and is
  // reached only when the cell's ground really moved.
  mDemolitionLayer->DemolishOccupants(mOccupantManager, area, nullptr, goDemolitionLayer::kPrivilegeUser, true, k,
                                      changed);
  _playSound(kRaroUiLayTrees);
}

}  // namespace Tarnwick
