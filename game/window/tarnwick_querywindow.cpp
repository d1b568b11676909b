// The query window's set-up from the query tool's target and its closing.
#include "game/window/tarnwick_querywindow.h"

#include "engine/ui/uiMultiValueText.h"
#include "engine/ui/uiScrollFrame.h"
#include "engine/ui/uiSprite.h"
#include "engine/ui/uiStyleFrame.h"
#include "engine/ui/uiText.h"
#include "game/building/tarnwick_gopowerplant.h"
#include "game/building/tarnwick_gowastebuilding.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_runtimestyles.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/zone/tarnwick_gocomzonedeveloper.h"
#include "game/zone/tarnwick_goindzonedeveloper.h"
#include "game/zone/tarnwick_goreszonedeveloper.h"
#include "game/view/tarnwick_visualoccupant.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/effect/EffectTarget.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Fills the query window from two class-wide weak references, Target and TargetSprite, which must
// be set before the "SetupData" event arrives. SetupData gets the occupant through liveTarget,
// looks up four child elements, then sets the preview, the green icon and the title. After that it
// rebuilds the fact rows from what the occupant's GetQueryInfo reports. CloseWindow removes those
// rows again but leaves both references as they are.
HX_CLASS_IMPL_EX(QueryWindow, "QueryWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC, 0) {
  REG_EVENT_FUNC("SetupData", StateEvent, &QueryWindow::SetupData);
}

ClassPtr<goOccupant> QueryWindow::Target;
ClassPtr<OccupantSprite> QueryWindow::TargetSprite;

namespace {

// Each pass searches from the start, because the row just found is gone after destroy(). The loop
// ends only because destroy() takes the row out of the frame.
void destroyRows(uiElement* info) {
  while (objNode* row = info->_find(&uiStyleFrame::s_typeInfo, info, nullptr)) row->destroy();
}

// The title of an occupant whose data gives it no name (zone buildings,
// network pieces, trees): the key of what a player calls it.
const char* titleKey(const goOccupant* o) {
  // The class tests come before the flag tests, so a bridge that also carries a road or rail flag
  // still gets the bridge title.
  if (hxIsA<Residential>(o)) return "QI_TITLE_RESIDENTIAL";
  if (hxIsA<Commercial>(o)) return "QI_TITLE_COMMERCIAL";
  if (hxIsA<Industrial>(o)) return "QI_TITLE_INDUSTRIAL";
  if (hxIsA<goRoadBridge>(o) || hxIsA<goRailBridge>(o) || hxIsA<goPowerBridge>(o)) return "QI_TITLE_BRIDGE";
  if (o->IsGeomFlag(0x400)) return "QI_TITLE_TREE";
  if (o->IsGeomFlag(0x10000)) return "QI_TITLE_HIGHWAY";
  if (o->IsGeomFlag(0x40000)) return "QI_TITLE_SUBWAY";
  // Both flags together must be tested before either one alone: an occupant with 0x8000 and
  // 0x20000 would otherwise return the road title and never reach this case.
  if (o->IsGeomFlag(0x8000) && o->IsGeomFlag(0x20000)) return "QI_TITLE_CROSSING";
  if (o->IsGeomFlag(0x8000)) return "QI_TITLE_ROAD";
  if (o->IsGeomFlag(0x20000)) return "QI_TITLE_RAIL";
  if (o->IsGeomFlag(0x800 | 0x400000)) return "QI_TITLE_POWER_LINE";
  if (o->IsGeomFlag(0x800 | 0x800000)) return "QI_TITLE_PIPE";
  // SetupData turns null into an empty title.
  return nullptr;
}

bool isGreen(const goOccupant* occupant) {
  return hxIsA<goMicroWavePowerPlant>(occupant) || hxIsA<goSolarPowerPlant>(occupant) ||
         hxIsA<goWindPowerPlant>(occupant) || hxIsA<goRecyclingCenterBuilding>(occupant);
}

// The element at the path, or a log line naming what is missing.
template <class T>
bool need(const objNode* root, const char* path, const char* what, T*& out) {
  out = GameWindow::find<T>(root, path);
  if (!out) TW_LOG_ERROR("Failed to find the %s.\f", what);
  return out != nullptr;
}

template <class T>
T* newStyled(const char* style) {
  T* e = new T;
  e->setStyle(style);
  return e;
}

}  // namespace

goOccupant* QueryWindow::liveTarget() {
  // Both references can turn null between two calls, so callers ask again each time instead of
  // keeping the result.
  goOccupant* occupant = Target.get();
  if (!occupant || !TargetSprite.get() || !occupant->IsInCity()) return nullptr;
  return occupant;
}

e_evResult QueryWindow::SetupData(const StateEvent*) {
  goOccupant* target = liveTarget();
  if (!target) {
    TW_LOG_ERROR("Target occupant and / or target sprite are invalid.\f");
    return EV_RESULT_NONE;
  }
  OccupantSprite* sprite = TargetSprite.get();
  uiSprite* preview = nullptr;
  uiText* name = nullptr;
  uiScrollFrame* info = nullptr;
  uiSprite* green = nullptr;
  // The chain stops at the first missing element, so one failed set-up logs one name, and nothing
  // in the window has been changed yet.
  if (!need(this, "...Occ_Preview", "occupant preview sprite '^YOcc_Preview^^'", preview) ||
      !need(this, "...Occ_Name", "occupant name text '^YOcc_Name^^'", name) ||
      !need(this, "...Occ_Info", "occupant info frame '^YOcc_Info^^'", info) ||
      !need(this, "...GreenIcon", "green icon '^YGreenIcon^^'", green))
    return EV_RESULT_HANDLED;

  preview->setSprite(sprite->getSpriteFile());
  // Passing m back continues the search after that child. The first effect map with a valid file
  // settles it.
  for (const EffectMap* m = sprite->findChild<EffectMap>(); m; m = sprite->findChild<EffectMap>(m))
    if (File::valid(m->getFile())) {
      preview->setRender(false, false);
      preview->setRender(true, true);
      break;
    }
  // Hidden first, so the icon of an earlier green target does not stay for one that is not green.
  green->setRender(false, false);
  if (isGreen(target)) green->setRender(true, false);
  // The occupant's own name wins; a null or empty one falls back to the key from titleKey.
  const char16_t* own = target->GetName();
  if (own && *own) name->setText(reinterpret_cast<const unsigned short*>(own));
  else if (const char* key = titleKey(target)) name->setText(key);
  else name->setText("");

  List<QueryInfo, 9> facts;
  target->GetQueryInfo(facts);
  // Old rows go first, otherwise a second SetupData would append its facts below the previous
  // ones.
  destroyRows(info);
  for (QueryInfo& fact : facts) {
    uiStyleFrame* row = newStyled<uiStyleFrame>(RuntimeStyle::kQueryCell);
    uiText* label = newStyled<uiText>(RuntimeStyle::kQueryLabel);
    label->setText(fact.label ? fact.label : "");
    row->_addChild(label, nullptr);
    uiMultiValueText* value = newStyled<uiMultiValueText>(RuntimeStyle::kQueryValue);
    value->setText(fact.text ? fact.text : "");
    // Ownership of each variable passes to the value text, and a refused one is destroyed here.
    // Clearing the pointers and the count keeps FreeList below from freeing them a second time.
    for (unsigned int i = 0; i < fact.variableCount; ++i) {
      if (!value->addVariable(fact.variables[i])) fact.variables[i]->destroy();
      fact.variables[i] = nullptr;
    }
    fact.variableCount = 0;
    row->_addChild(value, nullptr);
    // A refused row has no parent to destroy it later.
    if (!info->_addChild(row, nullptr)) row->destroy();
  }
  QueryInfo::FreeList(facts);
  return EV_RESULT_HANDLED;
}

void QueryWindow::CloseWindow() {
  if (uiScrollFrame* info = GameWindow::find<uiScrollFrame>(this, "...Occ_Info")) destroyRows(info);
}

}  // namespace Tarnwick
