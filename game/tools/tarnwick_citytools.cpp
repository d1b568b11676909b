// The base city tool: registration, life cycle, colouring, validation and
// sounds; the atomic tools' base.
#include "game/tools/tarnwick_citytools.h"

#include "engine/ui/uiButton.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiSprite.h"
#include "engine/ui/uiText.h"
#include "game/core/tarnwick_runtimestyles.h"
#include "game/sim/tarnwick_gobudgetlayer.h"

namespace Tarnwick {

// Bit value 4 of the class flags, as the engine's event and element classes carry it.
static constexpr unsigned short kToolClassFlag = 4;

HX_CLASS_IMPL_EX(evToolConfirmed, "evToolConfirmed", &Tarnwick::s_typeInfo, &Event::s_typeInfo, HX_ALLOC,
                 kToolClassFlag) {}
HX_CLASS_IMPL_EX(CityTool, "CityTool", &Tarnwick::s_typeInfo, &objNamedTree::s_typeInfo, HX_ALLOC, kToolClassFlag) {}
HX_CLASS_IMPL_EX(CityTool_Atomic, "CityTool_Atomic", &Tarnwick::s_typeInfo, &CityTool::s_typeInfo, HX_ALLOC, 0) {}

// Starts unbound. mCityBounds stays at kToolUnset until the first activation with a city, and
// deactivate leaves the bounds as they are.
CityTool::CityTool()
    : EventHandler(this), mCityWindow(nullptr), mCityView(nullptr), mBudgetLayer(nullptr), mActive(false),
      mCityBounds(cTW3CityCoord(kToolUnset, kToolUnset, kToolUnset), cTW3CityCoord(kToolUnset, kToolUnset, kToolUnset)),
      mCost(0), mInvalid(false), mNoFunds(false), mOffTutorialArea(false), mRefusalNote(nullptr),
      mRefusalTime(0.0f) {}

CityTool::~CityTool() {
  mColoredAreas.clear();
  removeListeners(nullptr);
}

uint16_t CityTool::_getCursorColor() const { return isPreviewClear() ? kToolColorValid : kToolColorInvalid; }

// The window and view are stored first because _getCity and _findLayer go through them. The
// _activate hook runs before mActive is set, so isActive() is still false inside it.
void CityTool::activate(CityWindow* window, voCity* view) {
  if (mActive) return;
  mCityWindow = window;
  mCityView = view;
  mBudgetLayer = nullptr;
  goCity* city = _getCity();
  mBudgetLayer = _findLayer<goBudgetLayer>();
  mCost = 0;
  mInvalid = mNoFunds = mOffTutorialArea = false;
  if (city) {
    // The upper corner is the origin of the last cell, not the far edge of the city: 64 cells
    // across give 63 * 256 = 16128.
    mCityBounds = cTW3CityBounds(cTW3CityCoord(0, 0, 0),
                                 cTW3CityCoord(int32_t(city->CellCountX() - 1) * 256,
                                               int32_t(goCity::mCellCountY - 1) * 256, 0));
  }
  mColoredAreas.clear();
  _activate();
  mActive = true;
}

void CityTool::deactivate() {
  if (!mActive) return;
  // The hook and the clearing of colours both need the view, so they come before the pointers are
  // reset. Swapping the order would leave coloured tiles behind.
  _deactivate();
  _clearTerrainColoring(true);
  if (mRefusalNote) {
    mRefusalNote->destroy();
    mRefusalNote = nullptr;
  }
  mRefusalTime = 0.0f;
  mCityWindow = nullptr;
  mCityView = nullptr;
  mBudgetLayer = nullptr;
  mActive = false;
}

void CityTool::update(float dt) {
  if (!mActive) return;
  if (mRefusalNote && mRefusalTime > 0.0f) {
    mRefusalTime -= dt;
    // The note is hidden, not destroyed, so _showNote can use it again. With the time at or below
    // zero the outer test fails, so this happens once per note.
    if (mRefusalTime <= 0.0f) mRefusalNote->setRender(false, true);
  }
  _updateActive(dt);
}

bool CityTool::areOccupantsGhosted(voCity::e_View view) const {
  return view == voCity::VIEW_SURFACE || view == voCity::VIEW_PLUMBING || view == voCity::VIEW_SUBWAY;
}

// An inverted rectangle is dropped whole and not listed. Otherwise both end cells are included: x
// from 256 to 700 colours columns 1 and 2. The rectangle is listed unclipped, which is harmless
// since _colorCell skips cells outside the grid when clearing too.
void CityTool::_addTerrainColoring(const cTW3CityBounds& b, uint16_t colour, bool withOccupants) {
  if (b.min.x > b.max.x || b.min.z > b.max.z || b.min.altitude > b.max.altitude) return;
  for (int32_t x = b.min.x >> 8; x <= (b.max.x >> 8); ++x)
    for (int32_t z = b.min.z >> 8; z <= (b.max.z >> 8); ++z) _colorCell(x, z, colour, withOccupants);
  mColoredAreas.append(b);
}

void CityTool::_clearTerrainColoring(bool withOccupants) {
  cTW3CityBounds b;
  // Each rectangle leaves the list as it is reset, so occupants passed over with withOccupants
  // false cannot be reached by a later clear.
  while (mColoredAreas.removeFirst(&b)) {
    for (int32_t x = b.min.x >> 8; x <= (b.max.x >> 8); ++x)
      for (int32_t z = b.min.z >> 8; z <= (b.max.z >> 8); ++z) _colorCell(x, z, kToolColorNone, withOccupants);
  }
}

int64_t CityTool::_availableFunds() const {
  if (!mBudgetLayer) return 0;
  const int64_t funds = mBudgetLayer->GetTotalFunds();
  return funds < 0 ? 0 : funds;
}

void CityTool::_checkFunds() {
  if (!mBudgetLayer) return;
  // Compared in signed 64 bits, so a cost above 2^31 does not turn negative. A cost equal to the
  // funds is still affordable.
  mNoFunds = int64_t(mCost) > _availableFunds();
}

void CityTool::_playRefusalSound() const {
  if (mOffTutorialArea) _playSound(kRaroUiErrorTopography);
  else if (mNoFunds) _playSound(kRaroUiErrorNoMoney);
  else _playSound(kRaroUiError);
}

void CityTool::_refuse(const char* layerReason) {
  _playRefusalSound();
  // Uses the same priority as the sound, so the two agree. An area that is both invalid and too
  // dear reports the funds, not the layer's reason.
  const char* key = mOffTutorialArea ? "TOOL_REFUSED_AREA" : mNoFunds ? "TOOL_REFUSED_FUNDS" : layerReason;
  // The trace names the tool and the note's key (none when the layer gave
  // no reason), beside the refusal sound's line.
  if (goCity* city = _getCity())
    city->_trace("day %u tool %s refused %s", city->GetSimDate().DayNumber(), getClass()->getScopedName(),
                 key ? key : "none");
  _showNote(key);
}

void CityTool::_showNote(const char* key) {
  objNode* window = _getWindowNode();
  if (!key || !window) return;
  // Created at the first refusal with a window and reused until deactivate destroys it. A further
  // refusal replaces the text and restarts the time.
  if (!mRefusalNote) {
    mRefusalNote = new uiContainer();
    mRefusalNote->_setName("Refusal");
    mRefusalNote->setStyle(RuntimeStyle::kToolRefusal);
    mRefusalNote->setLayerName("Tool_Warning");
    mRefusalNote->setRender(false, false);
    static_cast<objTree*>(window)->_addChild(mRefusalNote, nullptr);
  }
  if (uiText* text = mRefusalNote->find<uiText>("...Message")) text->setText(key);
  mRefusalNote->setRender(true, true);
  mRefusalTime = kRefusalNoteSeconds;
}

void CityTool::_playSound(e_SoundId id) const {
  if (goCity* city = _getCity()) city->playManagedSound(id);
}

void CityTool::_playSoundFile(const HX_FILE_REF& file) const {
  if (goCity* city = _getCity()) city->playManagedSound(file);
}

bool CityTool::_isInDrawGrid(const cTW3CityCoord& c) const {
  if (c.x < 0 || c.z < 0) return false;
  return _isCellInDrawGrid(c.x >> 8, c.z >> 8);
}

// Snaps both corners to cell origins and drops the altitude: an x of 300 lies in cell 1 and
// becomes 256. The corners are clamped separately; without a city they are snapped but not
// clamped.
cTW3CityBounds CityTool::_clampedCellArea(const cTW3CityBounds& area) const {
  int32_t x0 = area.min.x >> 8, z0 = area.min.z >> 8, x1 = area.max.x >> 8, z1 = area.max.z >> 8;
  _clampCellToDrawGrid(x0, z0);
  _clampCellToDrawGrid(x1, z1);
  return cTW3CityBounds(cTW3CityCoord(x0 * 256, z0 * 256, 0), cTW3CityCoord(x1 * 256, z1 * 256, 0));
}

// ---------------------------------------------------------------------------
// Atomic tools

void CityTool_Atomic::_activate() {
  const objNode* bar = _getToolBar();
  if (!bar) return;
  if (uiButton* b = bar->find<uiButton>("...Confirm_Tool")) b->setRender(false, false);
  if (uiButton* b = bar->find<uiButton>("...Cancel_Tool")) b->setRender(false, false);
  if (uiButton* b = bar->find<uiButton>("...Back_Tool")) {
    // Hidden first so that the show with its effect starts from a hidden button, even if it was
    // already up.
    b->setRender(false, false);
    b->setRender(true, true);
  }
  if (uiButton* b = bar->find<uiButton>("...Options_Tool")) b->setRender(false, false);
}

}  // namespace Tarnwick
