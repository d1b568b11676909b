// The zone and re-zone tools.
#include "game/tools/tarnwick_citytool_zone.h"

#include <vector>

#include "engine/ui/uiContainer.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_runtimestyles.h"
#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/view/tarnwick_cityviewselection.h"

namespace Tarnwick {

// Zones a rectangle, or re-zones one after removing what stands on it. _colorTerrain checks the
// clamped preview area, prices it by doing the work inside the city's temporary mode and undoing
// it, and then colours the cells. _confirmTool repeats that check on the same area, refuses when a
// validation flag is set, and otherwise does the work for real. The inherited flags and mCost
// carry the result of a check to the colouring, the funds test and the refusal. Both tools need
// the zone layer found by _activate, and without it they neither preview nor confirm.
const cvtEnumBase CityTool_PlaceZone::s_cvt_e_ZoneType_(
    "e_ZoneType", goZoneLayer::kUndefinedZone,
    {{"kUndefinedZone", goZoneLayer::kUndefinedZone},
     {"kLowDensityResidential", goZoneLayer::kLowDensityResidential},
     {"kMedDensityResidential", goZoneLayer::kMedDensityResidential},
     {"kHighDensityResidential", goZoneLayer::kHighDensityResidential},
     {"kLowDensityCommercial", goZoneLayer::kLowDensityCommercial},
     {"kMedDensityCommercial", goZoneLayer::kMedDensityCommercial},
     {"kHighDensityCommercial", goZoneLayer::kHighDensityCommercial},
     {"kLowDensityIndustrial", goZoneLayer::kLowDensityIndustrial},
     {"kMedDensityIndustrial", goZoneLayer::kMedDensityIndustrial},
     {"kHighDensityIndustrial", goZoneLayer::kHighDensityIndustrial},
     {"kMilitary", goZoneLayer::kMilitary},
     {"kAirport", goZoneLayer::kAirport},
     {"kSeaport", goZoneLayer::kSeaport},
     {"kSpaceport", goZoneLayer::kSpaceport},
     {"kLandfill", goZoneLayer::kLandfill},
     {"kPloppedBuilding", goZoneLayer::kPloppedBuilding}});

// name        member      default
HX_CLASS_IMPL_EX(CityTool_PlaceZone, "CityTool_PlaceZone", &Tarnwick::s_typeInfo, &CityTool_Resizable::s_typeInfo,
                 HX_ALLOC, 0) {
  REG_ENUM("ZoneType", mZoneType, s_cvt_e_ZoneType_, goZoneLayer::kUndefinedZone);
}
HX_CLASS_IMPL_EX(CityTool_ReZone, "CityTool_ReZone", &Tarnwick::s_typeInfo, &CityTool_PlaceZone::s_typeInfo, HX_ALLOC,
                 0) {}

uint16_t CityTool_PlaceZone::_getCursorColor() const {
  if (!isPreviewClear()) return kToolColorInvalid;
  uint8_t palette = 0;
  // Starts at no colour in case GetZoneColor leaves it unset. The palette is fetched only because
  // the call returns both; the colouring takes the code alone.
  uint16_t code = kToolColorNone;
  goZoneLayer::GetZoneColor(goZoneLayer::e_ZoneType(mZoneType), palette, code);
  return code;
}

void CityTool_PlaceZone::_activate() {
  CityTool_Resizable::_activate();
  mZoneLayer = _findLayer<goZoneLayer>();
}

// The three densities of a kind share one sound. Callers must test for -1 before casting the
// result to e_SoundId.
int32_t CityTool_PlaceZone::ZoneSound(int32_t zoneType) {
  switch (zoneType) {
    case goZoneLayer::kUndefinedZone: return kRaroUiDezone;
    case goZoneLayer::kLowDensityResidential:
    case goZoneLayer::kMedDensityResidential:
    case goZoneLayer::kHighDensityResidential: return kRaroUiZoneResidential;
    case goZoneLayer::kLowDensityCommercial:
    case goZoneLayer::kMedDensityCommercial:
    case goZoneLayer::kHighDensityCommercial: return kRaroUiZoneCommercial;
    case goZoneLayer::kLowDensityIndustrial:
    case goZoneLayer::kMedDensityIndustrial:
    case goZoneLayer::kHighDensityIndustrial: return kRaroUiZoneIndustrial;
    case goZoneLayer::kMilitary:
    case goZoneLayer::kSpaceport:
    case goZoneLayer::kPloppedBuilding: return kRaroUiPlopBuilding;
    case goZoneLayer::kAirport: return kRaroUiZoneAirport;
    case goZoneLayer::kSeaport: return kRaroUiZoneSeaport;
    case goZoneLayer::kLandfill: return kRaroUiZoneLandfill;
    default: return -1;
  }
}

const char* CityTool_PlaceZone::RefusalReason(goZoneLayer::e_ZoneRefusal why) {
  switch (why) {
    case goZoneLayer::kZoneSame: return "TOOL_REFUSED_ZONED";
    case goZoneLayer::kZoneWater: return "TOOL_REFUSED_WATER";
    case goZoneLayer::kZoneSlope: return "TOOL_REFUSED_SLOPE";
    case goZoneLayer::kZoneOccupied: return "TOOL_REFUSED_OCCUPIED";
    default: return nullptr;
  }
}

void CityTool_PlaceZone::_colorTerrain() {
  if (!mZoneLayer) return;
  const cTW3CityBounds z = _clampedCellArea(mPreviewArea);
  std::vector<cTW3CityCoord> unzoned;
  // Has to come before _getCursorColor, which reads the flags that this call sets.
  _estimate(z, &unzoned);
  const uint16_t c = _getCursorColor();
  // Clearing and colouring both leave occupants out. The two must agree, because clearing empties
  // the list and an occupant coloured earlier would then keep its colour.
  _clearTerrainColoring(false);
  // The rectangle in the zone's colour, then each cell that would stay
  // unzoned over it in the invalid one.
  _addTerrainColoring(z, c, false);
  // On a refused area the whole rectangle already has the invalid colour, so single cells need no
  // marking.
  if (isPreviewClear())
    for (const cTW3CityCoord& cell : unzoned)
      _addTerrainColoring(cTW3CityBounds(cell, cell), uint16_t(kToolColorInvalid), false);
  // A refused area keeps its confirm button, which answers with the refusal
  // sound.
  _setupConfirmMenu(true);
}

// Needs mZoneLayer, which both callers test first.
void CityTool_PlaceZone::_estimate(const cTW3CityBounds& z, std::vector<cTW3CityCoord>* unzoned) {
  mInvalid = !mZoneLayer->CanZone(uint8_t(mZoneType), z, mCost);
  goCity* city = _getCity();
  // De-zoning and refused areas skip the trial and keep the cost that CanZone gave.
  if (!mInvalid && city && mZoneType != goZoneLayer::kUndefinedZone) {
    city->BeginTemporaryMode();
    uint32_t cost = 0;
    mZoneLayer->PlaceZone(uint8_t(mZoneType), z, cost, false);
    mCost = cost;
    // The zones must be read before EndTemporaryMode undoes them. Coordinates count 256 to a cell
    // and both ends are included: min.x 512 and max.x 1024 visit cells 2, 3 and 4. Without a list
    // the loop does not run at all.
    for (int32_t x = z.min.x >> 8; unzoned && x <= (z.max.x >> 8); ++x)
      for (int32_t cz = z.min.z >> 8; cz <= (z.max.z >> 8); ++cz) {
        uint8_t zone = 0;
        mZoneLayer->GetValue(uint32_t(x), uint32_t(cz), zone);
        if (zone != mZoneType) unzoned->push_back(cTW3CityCoord::FromCell(x, cz));
      }
    city->EndTemporaryMode();
  }
  _checkFunds();
}

bool CityTool_PlaceZone::_confirmTool() {
  if (!mZoneLayer || !IsValidArea(mPreviewArea)) return false;
  const cTW3CityBounds z = _clampedCellArea(mPreviewArea);
  // Checked again because the city or its funds may have changed since the preview was coloured.
  // No list is passed, as nothing is drawn here.
  _estimate(z, nullptr);
  if (!isPreviewClear()) {
    // _refuse puts the tutorial area and the funds before this reason, so the layer's last refusal
    // shows only when neither of those flags is set.
    _refuse(RefusalReason(mZoneLayer->GetLastZoneRefusal()));
    return false;
  }
  mZoneLayer->PlaceZone(uint8_t(mZoneType), z, mCost, false);
  const int32_t sound = ZoneSound(mZoneType);
  if (sound >= 0) _playSound(e_SoundId(sound));
  return true;
}

// ---------------------------------------------------------------------------
// Re-zoning

uint16_t CityTool_ReZone::_getCursorColor() const {
  return isPreviewClear() ? kToolColorReZone : kToolColorInvalid;
}

void CityTool_ReZone::_activate() {
  // Runs first because it finds mZoneLayer and does the base tools' set-up.
  CityTool_PlaceZone::_activate();
  mDemolitionLayer = _findLayer<goDemolitionLayer>();
  // Taken once per activation; the checks and the real demolition both work on this manager.
  mOccupantManager = _getActiveOccMan();
  objNode* window = _getWindowNode();
  // Without a window mWarning stays null, which is why each later use tests it.
  if (!window) return;
  mWarning = new uiContainer();
  mWarning->_setName("Warning");
  mWarning->setStyle(RuntimeStyle::kReZoneWarning);
  mWarning->setLayerName("Tool_Warning");
  mWarning->setRender(false, false);
  static_cast<objTree*>(window)->_addChild(mWarning, nullptr);
}

void CityTool_ReZone::_deactivate() {
  if (mWarning) {
    mWarning->destroy();
    // Cleared so that later calls do not touch the destroyed element; the next activation creates
    // a new one.
    mWarning = nullptr;
  }
  CityTool_PlaceZone::_deactivate();
}

// Prices the area in two steps: first from the layers' checks, then, if re-zoning is allowed, from
// a trial that replaces the first figure. The count of removed cells comes from the checks alone.
uint32_t CityTool_ReZone::_check() {
  if (!mZoneLayer) return 0;
  const cTW3CityBounds z = _clampedCellArea(mPreviewArea);
  mInvalid = !mZoneLayer->CanReZone(uint8_t(mZoneType), z, mCost);
  uint32_t removed = 0, demolition = 0;
  if (mDemolitionLayer) {
    cTW3CityBounds changed;
    cSLCityViewSelection* s = nullptr;
    mDemolitionLayer->CanReZoneOccupants(mOccupantManager, z, nullptr, goDemolitionLayer::kPrivilegeUser, demolition,
                                         changed, &s);
    if (s) removed = s->Count();
    // The selection is handed over by the call above and must be freed here; it may still be null,
    // which delete accepts.
    delete s;
  }
  // This sum stands only when the trial below is skipped, for a refused area or for de-zoning. A
  // zoning cost of 200 and a demolition cost of 50 then give 250.
  mCost += demolition;
  // The price is what confirming charges: the demolition and the zoning
  // after it, done on trial in the city's temporary mode.
  goCity* city = _getCity();
  if (!mInvalid && city && mZoneType != goZoneLayer::kUndefinedZone) {
    // Demolition comes before zoning, in the same order as in _confirmTool, so that the zoning is
    // priced on ground already cleared.
    city->BeginTemporaryMode();
    uint32_t d = 0, cost = 0;
    cTW3CityBounds changed;
    if (mDemolitionLayer)
      mDemolitionLayer->ReZoneOccupants(mOccupantManager, z, nullptr, goDemolitionLayer::kPrivilegeUser, true, d,
                                        changed);
    mZoneLayer->PlaceZone(uint8_t(mZoneType), z, cost, false);
    mCost = cost + d;
    city->EndTemporaryMode();
  }
  // The funds are compared after the trial has been undone and with the final cost.
  _checkFunds();
  return removed;
}

void CityTool_ReZone::_colorTerrain() {
  if (!mZoneLayer) return;
  const uint32_t removed = _check();
  const uint16_t c = _getCursorColor();
  // Occupants are coloured by this tool, so they have to be reset here too.
  _clearTerrainColoring(true);
  _addTerrainColoring(_clampedCellArea(mPreviewArea), c, true);
  const bool clear = isPreviewClear();
  _setupConfirmMenu(true);
  // Warns only when confirming would go through and would remove something.
  if (mWarning) mWarning->setRender(clear && removed != 0, true);
}

bool CityTool_ReZone::_confirmTool() {
  if (!mZoneLayer || !IsValidArea(mPreviewArea)) return false;
  _check();
  if (!isPreviewClear()) {
    // No layer reason is given, so a note appears only for the tutorial area or the funds; other
    // refusals just play the sound.
    _refuse();
    return false;
  }
  const cTW3CityBounds z = _clampedCellArea(mPreviewArea);
  uint32_t d = 0;
  cTW3CityBounds changed;
  if (mDemolitionLayer)
    mDemolitionLayer->ReZoneOccupants(mOccupantManager, z, nullptr, goDemolitionLayer::kPrivilegeUser, false, d,
                                      changed);
  mZoneLayer->PlaceZone(uint8_t(mZoneType), z, mCost, false);
  // Added last because PlaceZone writes the zoning cost into mCost and would overwrite an earlier
  // sum. With 300 for zoning and 120 for demolition, mCost ends at 420.
  mCost += d;
  _playSound(kRaroUiDezone);
  return true;
}

void CityTool_ReZone::_onToolConfirmed() {
  CityTool_PlaceZone::_onToolConfirmed();
  if (mWarning) mWarning->setRender(false, true);
}

// Hides the warning while the area moves; the next _colorTerrain decides whether it returns.
void CityTool_ReZone::_onMoveStart() {
  CityTool_PlaceZone::_onMoveStart();
  if (mWarning) mWarning->setRender(false, true);
}

}  // namespace Tarnwick
