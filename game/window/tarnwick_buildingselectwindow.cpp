// The building catalogue: set-up, the loader thread's records, rows built one
// a frame on the frame thread, the information panel and closing.
#include "game/window/tarnwick_buildingselectwindow.h"

#include <cstdio>

#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiScrollGroup.h"
#include "engine/ui/uiSprite.h"
#include "engine/ui/uiValueText.h"
#include "game/building/tarnwick_gopowerplant.h"
#include "game/building/tarnwick_gowastebuilding.h"
#include "game/building/tarnwick_gowaterbuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/Tarnwick.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/tools/tarnwick_citytools.h"
#include "game/window/tarnwick_buildingsetreader.h"
#include "game/window/tarnwick_citywindow.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/effect/EffectTarget.h"
#include "platform/log/logServer.h"
#include "platform_linux/Platform.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(BuildingSelectWindow, "BuildingSelectWindow", &Tarnwick::s_typeInfo, &uiStyleFrame::s_typeInfo,
                 HX_ALLOC, 0) {
  // SetupBuildings fills the catalogue from a set file; SelectBuilding turns the selected row into
  // the city window's active tool.
  REG_EVENT_FUNC("SetupBuildings", StateEvent, &BuildingSelectWindow::SetupBuildings);
  REG_EVENT_FUNC("SelectBuilding", StateEvent, &BuildingSelectWindow::SelectBuilding);
}

HX_CLASS_IMPL_EX(BuildingSelectWindow::Building, "Building", &BuildingSelectWindow::s_typeInfo,
                 &uiScrollGroupItem::s_typeInfo, HX_ALLOC, 0) {
  //        name            member            default
  REG_VALUE("BuildingName", m_buildingName);
  // The cost is unsigned and stays 0 when there is no budget layer to ask.
  REG_VALUE("BuildingCost", m_buildingCost, 0u);
}

namespace {

// Slept after each node by the loader thread, which spreads the walk out over time.
const float kNodePause = 0.1f;
const char kPlaceBuildingTool[] = "Tarnwick::CityTool_PlaceBuilding";

using GameWindow::show;

// Capacity ("%d,000 MW-h", or a text) and pollution level of a power plant.
struct PlantFacts {
  const Class* cls;
  // In thousands, because the text is printed as "%d,000 MW-h": 3 shows as "3,000 MW-h".
  int capacity;
  // When set, this is shown instead of capacity. The wind plant needs it because 200 is not a
  // whole number of thousands.
  const char* capacityText;
  // Index into kPollutionKeys, so it must stay within 0 to 5.
  int pollution;
};

// Ordered from none to hazardous; the levels in plantFacts and updateInfoPanel are positions in
// this list.
const char* const kPollutionKeys[] = {"T( QI_POLL_NONE )", "T( QI_POLL_LOW )", "T( QI_POLL_AVERAGE )",
                                      "T( QI_POLL_HIGH )", "T( QI_POLL_VERY_HIGH )", "T( QI_POLL_HAZARDOUS )"};

PlantFacts plantFacts(const Class* cls) {
  if (cls->isA(&goWindPowerPlant::s_typeInfo)) return {cls, 0, "200 MW-h", 0};
  const PlantFacts table[] = {
      {&goCoalPowerPlant::s_typeInfo, 3, nullptr, 5},     {&goFusionPowerPlant::s_typeInfo, 50, nullptr, 1},
      {&goGasPowerPlant::s_typeInfo, 7, nullptr, 4},      {&goMicroWavePowerPlant::s_typeInfo, 14, nullptr, 0},
      {&goNuclearPowerPlant::s_typeInfo, 16, nullptr, 1}, {&goOilPowerPlant::s_typeInfo, 4, nullptr, 5},
      {&goSolarPowerPlant::s_typeInfo, 5, nullptr, 0},    {&goWastePowerPlant::s_typeInfo, 5, nullptr, 5},
  };
  // The match is by isA, so a class derived from a listed plant gets its facts, and the first
  // match wins.
  for (const PlantFacts& f : table)
    if (cls->isA(f.cls)) return f;
  // A power plant that is not listed gets capacity 0 and pollution level 0.
  return {cls, 0, nullptr, 0};
}

}  // namespace

// A row's name is copied into MEM_MAIN by _buildItem, while a queued record's name lives in
// MEM_TEMP. Each destructor must free to its own pool.
BuildingSelectWindow::Building::~Building() { MemoryManager::Free(MEM_MAIN, m_buildingName); }

BuildingSelectWindow::QueuedBuilding::~QueuedBuilding() { MemoryManager::Free(MEM_TEMP, name); }

BuildingSelectWindow::BuildingSelectWindow()
    : m_buildingSetFile(-1),
      m_buildingSet(nullptr),
      m_setFrame(nullptr),
      m_budgetLayer(nullptr),
      m_placeOnce(false),
      m_loading(false) {}

// Closing stops the loader thread first, since that thread uses this object.
BuildingSelectWindow::~BuildingSelectWindow() { CloseWindow(); }

e_evResult BuildingSelectWindow::SetupBuildings(const StateEvent* ev) {
  objVariable* setVar = ev && ev->step ? ev->step->getVariable("buildingset") : nullptr;
  HX_FILE_REF file = -1;
  // Without a building set file nothing is changed, and an existing catalogue stays as it is.
  if (!setVar || !setVar->getFile(file)) return EV_RESULT_HANDLED;
  m_placeOnce = false;
  m_buildingSetFile = file;
  bool placeOnce = false;
  if (GameWindow::readBool(ev, "PlaceOnce", placeOnce)) m_placeOnce = placeOnce;

  m_setFrame = GameWindow::find<uiFrame>(this, "...Building_Set");
  if (!m_setFrame) {
    TW_LOG_ERROR("^RFailed to find the building set frame.^^\f");
    return EV_RESULT_HANDLED;
  }
  m_budgetLayer = g_game ? static_cast<goBudgetLayer*>(g_game->_find(&goBudgetLayer::s_typeInfo, g_game, nullptr))
                         : nullptr;
  if (!m_budgetLayer) {
    TW_LOG_ERROR("^RFailed to find the budget layer.^^\f");
    return EV_RESULT_HANDLED;
  }
  // Must come before the load: it ends an earlier walk and destroys the old set and rows, and
  // would destroy the new set if it ran afterwards.
  _empty();

  m_buildingSet = BuildingSetReader::load(m_buildingSetFile);
  if (!m_buildingSet) {
    const char* fileName = File::getFilename(m_buildingSetFile);
    TW_LOG_ERROR("^RFailed to load building set '%s'.^^\f",
                          fileName ? fileName : "");
    return EV_RESULT_HANDLED;
  }

  // Starting state of the panels; _processQueue and _finishLoading switch them as rows arrive or
  // the walk ends empty.
  show(GameWindow::find<uiFrame>(this, "...Loading"), true, true);
  show(GameWindow::find<uiFrame>(this, "...Information"), false, false);
  show(GameWindow::find<uiFrame>(this, "...NoBuildings"), false, false);
  show(GameWindow::find<uiSprite>(this, "...GreenIcon"), false, false);
  // Set before the thread starts, so that _finishLoading can clear it again if the start fails.
  m_loading = true;
  // A thread that cannot be created leaves the catalogue empty.
  if (!m_loader.start(&BuildingSelectWindow::_sc_refreshThreadCb, this)) _finishLoading();
  return EV_RESULT_HANDLED;
}

// Runs on the loader thread. It only reads the set and appends records, and leaves the creation of
// interface objects to _processQueue.
int BuildingSelectWindow::_sc_refreshThreadCb(void* window) {
  BuildingSelectWindow* self = static_cast<BuildingSelectWindow*>(window);
  for (const objNode* n = BuildingSetReader::firstNode(self->m_buildingSet); n; n = BuildingSetReader::nextNode(n)) {
    self->_enqueueBuildingNode(n);
    // The stop request is tested before and after the pause, so a closing window does not wait for
    // another node.
    if (self->m_loader.stopRequested()) break;
    Platform::Sleep(kNodePause);
    if (self->m_loader.stopRequested()) break;
  }
  return 0;
}

void BuildingSelectWindow::_enqueueBuildingNode(const objNode* node) {
  BuildingNodeFacts facts;
  // Nodes that yield no facts are skipped and give no row.
  if (!BuildingSetReader::facts(node, facts)) return;
  QueuedBuilding* record = new QueuedBuilding;
  record->occupantClass = facts.occupantClass;
  record->occupantData = facts.occupantData;
  record->occupantFile = facts.occupantFile;
  record->preview = facts.preview;
  record->effect = facts.effect;
  // The record gets its own copy of the name, which its destructor frees.
  record->name = ValueData::dupUtf16(reinterpret_cast<const unsigned short*>(facts.name), MEM_TEMP);
  // Hands the record to the frame thread, where _processQueue takes and deletes it.
  m_loader.append(record);
}

// Creates the row from a record without keeping any pointer into it, since the caller deletes the
// record right afterwards.
BuildingSelectWindow::Building* BuildingSelectWindow::_buildItem(const QueuedBuilding& r) const {
  uiSprite* picture = new uiSprite;
  picture->setHeight(80.0f);
  picture->setFlag(uiElement::LAYOUT_POS_X_REL | uiElement::LAYOUT_POS_Y_REL | uiElement::LAYOUT_ANCHOR_X_REL |
                       uiElement::LAYOUT_ANCHOR_Y_REL | uiElement::LAYOUT_WIDTH_REL_HEIGHT,
                   true);
  picture->setPosition(Vec3f(-0.5f, 0.25f, 0.0f));
  picture->setAnchorPoint(Vec2f(0.5f, 1.0f));
  picture->setSprite(r.preview);
  // The effect is optional; a record without a valid effect file gives a plain picture.
  if (File::valid(r.effect)) {
    EffectMap* ambient = new EffectMap;
    ambient->_setName("Ambient");
    ambient->setFile(r.effect);
    // A map the picture refuses has no other owner and is deleted here.
    if (!picture->addEffectMap(ambient)) delete ambient;
  }
  Building* item = new Building;
  item->setHeight(128.0f);
  item->_addChild(picture, nullptr);
  item->m_occupantFile = r.occupantFile;
  item->m_occupantClass = r.occupantClass;
  item->m_buildingName = ValueData::dupUtf16(r.name, MEM_MAIN);
  item->m_buildingCost = m_budgetLayer ? m_budgetLayer->GetCost(r.occupantData) : 0u;
  return item;
}

void BuildingSelectWindow::_processQueue() {
  // Records the city does not offer are dropped without ending the loop, but the first available
  // one ends it. With A unavailable and B and C available, this frame takes A and B, and C waits
  // for the next.
  while (QueuedBuilding* record = m_loader.take()) {
    // Whether the city offers the building, asked here on the frame thread.
    const bool available = !g_city || g_city->IsOccupantAvailable(record->occupantClass, record->occupantFile);
    if (available && m_setFrame) {
      m_setFrame->_addChild(_buildItem(*record), nullptr);
      // The notice sits where the first picture is drawn: it goes with it.
      show(GameWindow::find<uiFrame>(this, "...Loading"), false, true);
      show(GameWindow::find<uiFrame>(this, "...Information"), true, true);
      show(GameWindow::find<uiFrame>(this, "...NoBuildings"), false, true);
    }
    delete record;
    if (available) break;
  }
}

void BuildingSelectWindow::_finishLoading() {
  m_loading = false;
  show(GameWindow::find<uiFrame>(this, "...Loading"), false, true);
  // The notice appears only if the set frame holds no row at all, so a walk that gave even one
  // building leaves it hidden.
  if (!m_setFrame || !m_setFrame->_find(&uiScrollGroupItem::s_typeInfo, nullptr))
    show(GameWindow::find<uiFrame>(this, "...NoBuildings"), true, true);
}

bool BuildingSelectWindow::_update(float seconds) {
  // Taken before the end check, so loading can finish in the same frame as the last record. If the
  // thread is joined with three available records left, three more frames build them and the third
  // one finishes.
  _processQueue();
  // The walk is over once its thread is joined and its last record taken.
  if (m_loading && !m_loader.hasThread() && m_loader.isEmpty()) _finishLoading();
  // Joins only a thread that has already finished, so the frame does not wait for the walk.
  if (m_loading) m_loader.joinIfFinished();
  updateInfoPanel();
  return uiStyleFrame::_update(seconds);
}

void BuildingSelectWindow::updateInfoPanel() {
  uiScrollGroup* group = static_cast<uiScrollGroup*>(_find(&uiScrollGroup::s_typeInfo, this, nullptr));
  Building* item = group ? hxCast<Building>(group->getSelection()) : nullptr;
  // With nothing selected the panel keeps what it last showed.
  if (!item || !item->m_occupantClass) return;
  const Class* cls = item->m_occupantClass;
  uiFrame* capacity = GameWindow::find<uiFrame>(this, "...Capacity");
  uiFrame* pollution = GameWindow::find<uiFrame>(this, "...Pollution");
  uiSprite* green = GameWindow::find<uiSprite>(this, "...GreenIcon");
  uiValueText* capacityValue = GameWindow::find<uiValueText>(this, "...CapacityValue");
  uiValueText* pollutionValue = GameWindow::find<uiValueText>(this, "...PollutionValue");
  // Hidden first on each update, so the branches that show no pollution need not deal with it.
  show(green, false, false);
  // Sets the text and shows the green icon only for level 0.
  auto setPollution = [&](int level) {
    if (pollutionValue) pollutionValue->setText(kPollutionKeys[level]);
    show(green, level == 0, false);
  };
  if (cls->isA(&goPowerPlant::s_typeInfo)) {
    show(capacity, true, true);
    show(pollution, true, true);
    const PlantFacts f = plantFacts(cls);
    if (capacityValue) {
      if (f.capacityText) {
        capacityValue->setText(f.capacityText);
      } else {
        char text[32];
        std::snprintf(text, sizeof(text), "%d,000 MW-h", f.capacity);
        capacityValue->setText(text);
      }
    }
    setPollution(f.pollution);
  } else if (cls->isA(&goWasteBuilding::s_typeInfo)) {
    show(capacity, false, true);
    show(pollution, true, true);
    // An incinerator gets level 5, hazardous; other waste buildings get level 0 and with it the
    // green icon.
    setPollution(cls->isA(&goIncineratorBuilding::s_typeInfo) ? 5 : 0);
  } else if (cls->isA(&goWaterPump::s_typeInfo) || cls->isA(&goWaterTower::s_typeInfo) ||
             cls->isA(&goDesalinationPlant::s_typeInfo)) {
    // Water buildings show a capacity but no pollution, the reverse of waste buildings.
    show(capacity, true, true);
    show(pollution, false, true);
    if (capacityValue)
      capacityValue->setText(cls->isA(&goWaterPump::s_typeInfo)    ? "1,500 u-m"
                             : cls->isA(&goWaterTower::s_typeInfo) ? "600 u-m"
                                                                   : "5,000 u-m");
  } else {
    show(capacity, false, true);
    show(pollution, false, true);
  }
}

namespace {
// Sets the tool's registered value of that name from a one-element value.
bool setToolValue(CityTool* tool, const char* name, e_ValueType type, u_ValueData datum) {
  const ClassValue* cv = tool->getClass()->getValue(name);
  // A tool without a value of that name is left unchanged.
  if (!cv) return false;
  Value v;
  ValueType t(type, 1);
  v.setup(&t, MEM_OBJECT);
  // A file value is written through a pointer that setup provides, while other types sit in the
  // datum itself, so the two cannot be copied the same way.
  if (type == VAL_FILE) *v.data.data.file = datum.i32;
  else v.data.data = datum;
  const bool ok = cv->set(tool, &v);
  // Released only after set has read it, and with the same pool that setup was given.
  v.reset(MEM_OBJECT);
  return ok;
}
}  // namespace

// Each failed lookup is logged and answered with EV_RESULT_NONE, and the active tool stays as it
// was.
e_evResult BuildingSelectWindow::SelectBuilding(const StateEvent*) {
  uiHierarchy* h = getHierarchy();
  CityWindow* window = h ? h->findChild<CityWindow>() : nullptr;
  if (!window) {
    TW_LOG_ERROR("^RFailed to find the city window.^^\f");
    return EV_RESULT_NONE;
  }
  uiScrollGroup* group = static_cast<uiScrollGroup*>(_find(&uiScrollGroup::s_typeInfo, this, nullptr));
  if (!group) {
    TW_LOG_ERROR("^RFailed to find the building scroll group.^^\f");
    return EV_RESULT_NONE;
  }
  Building* item = hxCast<Building>(group->getSelection());
  if (!item) {
    TW_LOG_ERROR("^RNo building is selected in the scroll group.^^\f");
    return EV_RESULT_NONE;
  }
  // The placement tool is named as the layouts name tools, and given its
  // building and the place-once flag through its registered values.
  const Class* toolClass = Class::getClass(kPlaceBuildingTool);
  Base* made = toolClass ? toolClass->allocate() : nullptr;
  CityTool* tool = hxCast<CityTool>(made);
  if (!tool) {
    // An object of the wrong class was still allocated, so it is destroyed here if it is a node.
    if (objNode* n = hxCast<objNode>(made)) n->destroy();
    TW_LOG_ERROR("^RNo building placement tool '%s'.^^\f",
                          kPlaceBuildingTool);
    return EV_RESULT_NONE;
  }
  u_ValueData file;
  // The whole word is cleared first because the member written next may cover only part of it;
  // this matters most for the bool below.
  file.word = 0;
  file.i32 = item->m_occupantFile;
  u_ValueData once;
  once.word = 0;
  once.b = m_placeOnce;
  // Both values are set before the tool becomes active, so it starts with its building and its
  // mode.
  setToolValue(tool, "OccupantFile", VAL_FILE, file);
  setToolValue(tool, "PlaceOnce", VAL_BOOL, once);
  window->setActiveTool(tool);
  return EV_RESULT_HANDLED;
}

// Used both before a new load and on closing, and it also works when nothing has been loaded.
void BuildingSelectWindow::_empty() {
  // A walk ends before its set goes.
  m_loader.reset();
  m_loading = false;
  BuildingSetReader::destroy(m_buildingSet);
  m_buildingSet = nullptr;
  if (uiText* name = GameWindow::find<uiValueText>(this, "...Building_Name")) name->setText("");
  uiFrame* frame = GameWindow::find<uiFrame>(this, "...Building_Set");
  if (!frame) return;
  objNode* c = frame->getChildren();
  while (c) {
    // Read before c may be destroyed, as its link cannot be used afterwards.
    objNode* next = c->getNext();
    // Only Building rows are removed; other children of the frame stay.
    if (hxNodeIsA(c, &Building::s_typeInfo)) c->destroy();
    c = next;
  }
}

void BuildingSelectWindow::CloseWindow() {
  // Runs first, so the thread has ended before the fields it could reach through this object are
  // reset.
  _empty();
  // Back to the constructor's values, so a closed window is in the same state as a new one.
  m_buildingSetFile = -1;
  m_setFrame = nullptr;
  m_budgetLayer = nullptr;
  m_placeOnce = false;
}

}  // namespace Tarnwick
