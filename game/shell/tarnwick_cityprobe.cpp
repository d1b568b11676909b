// The city as input scripts see it.
#include "game/shell/tarnwick_cityprobe.h"

#include <strings.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "engine/app/enApplication.h"
#include "engine/app/enCoreModule.h"
#include "engine/context/enContext.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/window/WindowState.h"
#include "game/city/tarnwick_gocity.h"
#include "game/disaster/tarnwick_disastertype.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_godisastermanager.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_gofirelayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/tools/tarnwick_tutorialscript.h"
#include "game/view/tarnwick_bgspriteloader.h"
#include "game/view/tarnwick_cityrendertarget.h"
#include "game/view/tarnwick_vocity.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "game/view/tarnwick_voterrainlayer.h"
#include "game/window/tarnwick_loadwindow.h"
#include "game/window/tarnwick_newgamewindow.h"
#include "game/window/tarnwick_newscenariowindow.h"
#include "game/zone/tarnwick_growrun.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxRenderState.h"
#include "gfx/gfxRenderer.h"
#include "platform/app/Application.h"
#include "platform/state/StateLayer.h"
#include "platform/state/StateMachine.h"
#include "street_sim/SSStrtSimLayer.h"

namespace Tarnwick {

// The output point is written only on success, so a caller's old value survives a false. Negative
// coordinates are refused before the comparison with the city's size, and a cell must lie strictly
// below both counts: on a map 64 cells wide, x may be 0 to 63.
bool CityCellPoint(const voCity* view, int x, int z, Vec2f& point) {
  const goCity* city = view ? view->getCity() : nullptr;
  const voTerrainLayer* terrain = view ? view->getTerrainLayer() : nullptr;
  if (!city || !terrain || x < 0 || z < 0 || x >= (int)city->CellCountX() || z >= (int)city->CellCountZ())
    return false;
  Vec3f p[4];
  terrain->getCellVerts(x, z, p[0], p[1], p[2], p[3]);
  // The mean of the four drawn corners, so a sloping cell gives a point on its visible surface.
  // Corners at y 10, 14, 14 and 18 give 14. The depth is left at 0 because only x and y of the
  // transformed point are used.
  const Vec3f centre{(p[0].x + p[1].x + p[2].x + p[3].x) * 0.25f, (p[0].y + p[1].y + p[2].y + p[3].y) * 0.25f, 0.0f};
  const Vec3f w = view->getLsXform().transformPoint(centre);
  point = Vec2f{w.x, w.y};
  return true;
}

// Walks the street simulation's sightings and stops at the first that fits. The cheap text tests
// come first, and the screen position is worked out only when an area was given.
bool CityVehicleSeen(const voCity* view, const std::string& kind, const std::string& state, const float* area) {
  const goCity* city = view ? view->getCity() : nullptr;
  const SSStrtSimLayer* streets = city ? city->GetStreetSimLayer() : nullptr;
  if (!streets) return false;
  for (const SSStrtSimLayer::tSighting& s : streets->Sightings()) {
    // An empty state matches anything, but an empty kind does not: the kind must equal the
    // sighting's exactly, case included.
    if (kind != s.kind || (!state.empty() && state != s.state)) continue;
    if (!area) return true;
    const Vec2f local = voOccupantManager::s_streetPosition(s.at, int(city->CellCountX()), int(city->CellCountZ()));
    const Vec3f w = view->getLsXform().transformPoint(Vec3f{local.x, local.y, 0.0f});
    const Vec2f p{w.x, w.y};
    // The lower edges belong to the area and the upper ones do not. With an area of 0, 0, 480, 320
    // a point at x 0 is inside and one at x 480 is outside, so two areas sharing an edge never
    // both claim a vehicle.
    if (p.x >= area[0] && p.y >= area[1] && p.x < area[2] && p.y < area[3]) return true;
  }
  return false;
}

// Returns the first fitting fire in the order of the disaster layer's active list, not the nearest
// or the largest. The output point is written only when true is returned.
bool CityFireUnattended(const voCity* view, const float* area, float& px, float& py) {
  const goCity* city = view ? view->getCity() : nullptr;
  const goDisasterLayer* layer = city ? city->GetDisasterLayer() : nullptr;
  if (!layer || layer->GetActiveInstances().getCount() == 0) return false;
  // Without a fire layer there are no dispatches to look at, and each located fire then counts as
  // unattended.
  const auto* crews = static_cast<const goFireLayer*>(city->_find(&goFireLayer::s_typeInfo, city, nullptr));
  for (goDisasterInstance* instance : layer->GetActiveInstances()) {
    uint32_t x = 0, z = 0;
    if (!instance || instance->GetDisasterID() != kGZDISASTERID_Fire || !instance->GetLocation(x, z)) continue;
    bool attended = false;
    // The coordinates are widened to signed 64 bits before subtracting, since an unsigned 3 - 5
    // would wrap to a huge number. The test is a square, not a circle: for a fire at (10, 10) a
    // crew at (12, 8) attends it and one at (13, 10) does not.
    if (crews)
      for (const cCoverageLayer::tDispatchInstance* d : crews->GetDispatches())
        if (d && std::abs(int64_t(d->x) - int64_t(x)) <= 2 && std::abs(int64_t(d->z) - int64_t(z)) <= 2) attended = true;
    if (attended) continue;
    Vec2f p;
    if (!CityCellPoint(view, int(x), int(z), p)) continue;
    if (area && !(p.x >= area[0] && p.y >= area[1] && p.x < area[2] && p.y < area[3])) continue;
    px = p.x;
    py = p.y;
    return true;
  }
  return false;
}

// Counts from the first day inclusively, so equal day numbers give 1 and 1 February of the start
// year gives 32. The comparison comes before the subtraction because both numbers are unsigned and
// an earlier date would wrap.
uint32_t CityDay(const goCity* city) {
  if (!city) return 0;
  const Game* game = city->findAncestor<Game>();
  const uint32_t first = cRZDate::DayNumberOf(1u, 1u, game ? game->m_startYear : 1900u);
  const uint32_t today = city->GetSimDate().DayNumber();
  return today >= first ? today - first + 1 : 0u;
}

std::string CityActiveDisasters(const goCity* city) {
  const goDisasterLayer* layer = city ? city->GetDisasterLayer() : nullptr;
  if (!layer) return {};
  static const char kPrefix[] = "kGZDISASTERID_";
  std::string names;
  for (goDisasterInstance* instance : layer->GetActiveInstances()) {
    const char* name = instance ? s_cvt_e_DisasterType_.nameOf(int(instance->GetDisasterID())) : nullptr;
    // A null instance and a type the converter cannot name both become "Unknown", which then
    // appears once however many there are.
    std::string kind = name ? name : "Unknown";
    if (kind.compare(0, sizeof kPrefix - 1, kPrefix) == 0) kind.erase(0, sizeof kPrefix - 1);
    // Both the list and the name are wrapped in commas so that only whole names match. A plain
    // search would take "Fire" as present as soon as a longer name containing it was listed.
    if (("," + names + ",").find("," + kind + ",") != std::string::npos) continue;
    if (!names.empty()) names += ',';
    names += kind;
  }
  return names;
}

bool CityViewIdle(voCity* view) {
  if (!view || !view->getCity() || view->isLocked() || view->isRefreshRequested() ||
      view->isOccupantRefreshRequested() || view->isRefreshPending() || BgSpriteLoader::isBusy())
    return false;
  // Occupants whose sprites wait for a later frame are not on the picture yet.
  if (const voOccupantManager* occupants = view->getActiveOccupantView(); occupants && occupants->isPictureBehindInserts())
    return false;
  // The render targets live beside the view, below the topmost element.
  const objNode* root = view;
  while (root->getParent()) root = root->getParent();
  // Each search continues from the last target found, with the root still as its limit, so one
  // waiting target anywhere in the tree is enough to answer false.
  for (const objNode* n = root->_find(&RenderTarget::s_typeInfo, root, nullptr); n;
       n = n->getParent()->_find(&RenderTarget::s_typeInfo, root, n))
    if (static_cast<const RenderTarget*>(n)->isUpdateRequested()) return false;
  return true;
}

namespace {
// The application's main context (null before it has one).
enContext* mainContext() {
  // Each step may be absent while the program starts, so callers must test the result for null.
  enApplication* app = hxCast<enApplication>(g_platformApp);
  enCoreModule* core = app ? app->getCoreModule() : nullptr;
  return core ? core->findChild<enContext>() : nullptr;
}
}  // namespace

void SkipNextFrameDrawing() {
  enContext* context = mainContext();
  if (gfxInterface* gfx = context ? context->getGfxInterface() : nullptr) gfx->setSkipFrameCounter(1);
}

gfxRenderer* GameRenderer() {
  enContext* context = mainContext();
  gfxInterface* gfx = context ? context->getGfxInterface() : nullptr;
  return gfx ? gfx->getRenderer() : nullptr;
}

double ScreenFill() {
  gfxRenderer* renderer = GameRenderer();
  const gfxRenderState* state = renderer ? renderer->getRenderState() : nullptr;
  // One screen is 153600 pixels. A frame that fills 307200 gives 2.0, so values above 1 mean that
  // pixels were drawn more than once.
  return state ? state->getScreenFill() / (480.0 * 320.0) : 0.0;
}

// A null name skips the context lookup, and the nulls that follow lead to false like any other
// missing piece.
bool ScreenSettled(const char* name) {
  enContext* context = name ? mainContext() : nullptr;
  uiHierarchy* hierarchy = context ? context->getHierarchy() : nullptr;
  StateMachine* machine = hierarchy ? hierarchy->getStateMachine() : nullptr;
  StateLayer* layer = machine ? machine->getTopLayer() : nullptr;
  WindowState* state = layer ? hxCast<WindowState>(layer->getCurrentState()) : nullptr;
  if (!state || strcasecmp(state->getName(), name) != 0 || layer->getNavNodeCount() > 0 || !state->ready())
    return false;
  uiWindow* window = state->getWindow();
  if (!window || !window->isRenderOn() || window->isShowEffectPlaying() || window->isHideEffectPlaying() ||
      !window->areCommandsEnabled() || !window->isInputActive())
    return false;
  // The window is ready at this point, but these three fill a list of their own and must also have
  // finished loading. A window of another type falls through to true.
  if (LoadWindow* list = hxCast<LoadWindow>(window)) return !list->isLoading();
  if (NewGameWindow* list = hxCast<NewGameWindow>(window)) return !list->isLoading();
  if (NewScenarioWindow* list = hxCast<NewScenarioWindow>(window)) return !list->isLoading();
  return true;
}

std::string TutorialStepName() {
  const TutorialScript* script = g_game ? g_game->GetTutorialScript() : nullptr;
  const TutorialBase* step = script ? script->getInnermostStep() : nullptr;
  const char* name = step ? step->getName() : nullptr;
  // A std::string must not be built from a null pointer, so a missing name becomes an empty text.
  return name ? name : "";
}

// A missing layer leaves its figures at their initial zero, so zero can mean either none or no
// such layer.
CityFigures CityFiguresOf(goCity* city) {
  CityFigures f;
  if (!city) return f;
  f.day = CityDay(city);
  unsigned month = 0, day = 0, year = 0;
  city->GetDate(month, day, year);
  char date[32];
  std::snprintf(date, sizeof date, "%04u-%02u-%02u", year, month, day);
  f.date = date;
  if (const goBudgetLayer* budget = city->GetBudgetLayer()) {
    f.funds = budget->GetTotalFunds();
    for (int c = 0; c < goBudgetLayer::kMaxTaxCategory; ++c)
      f.taxes[c] = budget->GetYTDTaxIncome(goBudgetLayer::tTaxType(c));
  }
  if (const goResidentialLayer* homes = city->GetResidentialLayer()) f.population = homes->GetPopulation();
  GrowRun::tCensus census;
  GrowRun::CensusOf(city, census);
  // The census is nested by class and then by state. Classes holding 4 and 1 buildings in two
  // states and 3 in another add up to 8.
  for (const auto& cls : census)
    for (const auto& state : cls.second) f.zoneBuildings += state.second;
  if (const goTransitLayer* transit = city->m_transitLayer) {
    f.roads = transit->RoadCount();
    f.highways = transit->HighwayCount();
    f.subways = transit->SubwayCount();
  }
  return f;
}

std::string CityReport(const CityFigures& f) {
  char line[320];
  // The PRId64 pieces give the right length for 64-bit values on each platform. The arguments must
  // stay in the order of the text, and an overlong line is cut at the buffer's end.
  std::snprintf(line, sizeof line,
                "City: day %u (%s), funds %" PRId64 ", population %u, zone buildings %u, roads %u, highways %u, "
                "subways %u, taxes %" PRId64 " %" PRId64 " %" PRId64,
                f.day, f.date.c_str(), f.funds, f.population, f.zoneBuildings, f.roads, f.highways, f.subways,
                f.taxes[0], f.taxes[1], f.taxes[2]);
  return line;
}

}  // namespace Tarnwick
