// The city window: HUD binding, the tool protocol, overlay windows, dialogs,
// touch gestures, the HUD's frame work and the season and weather effects.
#include "game/window/tarnwick_citywindow.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "config/hxLang.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiMenu.h"
#include "engine/ui/uiSprite.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiTooltip.h"
#include "engine/ui/uiTrigger.h"
#include "engine/ui/uiValueControl.h"
#include "engine/ui/uiVisualElement.h"
#include "game/advisor/tarnwick_advicequeue.h"
#include "game/advisor/tarnwick_goadvisor.h"
#include "game/advisor/tarnwick_petitionerqueue.h"
#include "game/advisor/tarnwick_goadvisorfortransportation.h"
#include "game/advisor/tarnwick_ticker.h"
#include "game/advisor/tarnwick_tickerstrip.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_layouteffects.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_goweatherdisaster.h"
#include "game/shell/tarnwick_application.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_session.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/tools/tarnwick_citytool_building.h"
#include "game/tools/tarnwick_citytools.h"
#include "game/tools/tarnwick_tutorialscript.h"
#include "game/view/tarnwick_uicitylinkedcontainer.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "game/view/tarnwick_voterrainlayer.h"
#include "game/window/tarnwick_buildingselectwindow.h"
#include "game/window/tarnwick_gamewindow.h"
#include "game/window/tarnwick_mapdatawindow.h"
#include "game/window/tarnwick_querywindow.h"
#include "gfx/sg/sgGridSorter.h"
#include "math/RGBAf.h"
#include "platform/event/GlobalEventManager.h"
#include "platform/input/inpDevice.h"
#include "platform/log/logServer.h"
#include "platform/state/StateMachine.h"

namespace Tarnwick {

// Runs the main game screen around a city view: binds the HUD, turns controls into tools, routes
// touches and mouse to the active tool or the camera, and steps counters, date, menus and effect
// frames once a frame. setCity comes first, since it finds the elements, hooks listeners and loads
// the overlay windows. Controls record themselves in m_armingControl and hand a new tool to
// setActiveTool, which owns it until the next change. m_toolInputActive marks a tool stroke in
// progress, m_viewMoved a camera change, and m_overlayWindowOpen blocks panning and zooming by
// input.
HX_CLASS_IMPL_EX(CityWindow, "CityWindow", &Tarnwick::s_typeInfo, &uiGameWindow::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("Tarnwick::CityTool", CHILD_FILTER_ALLOW);
  //        name                   member                 default
  REG_VALUE("TotalFunds",          m_totalFunds,          0ll);
  // Like the funds and the cost, this holds the number as currently displayed;
  // _updateAnimatedValues moves it step by step towards m_targetPopulation.
  REG_VALUE("Population",          m_population,          0);
  REG_VALUE("CurrentCost",         m_currentCost,         0ll);
  // The four overlay files are read by _loadOverlays. A file that is not valid leaves its window
  // pointer null, and the functions that open or play that overlay then do nothing.
  REG_FILE ("SeasonOverlayFile",   m_seasonOverlayFile);
  REG_FILE ("BuildingOverlayFile", m_buildingOverlayFile);
  REG_FILE ("QueryOverlayFile",    m_queryOverlayFile);
  REG_FILE ("MapDataOverlayFile",  m_mapDataOverlayFile);
  REG_EVENT_FUNC("SetActiveTool", StateEvent, &CityWindow::SetActiveTool);
  REG_EVENT_FUNC("View_Layer_Toggle", StateEvent, &CityWindow::View_Layer_Toggle);
  REG_EVENT_FUNC("View_Grid_Toggle", StateEvent, &CityWindow::View_Grid_Toggle);
  REG_EVENT_FUNC("View_ShowGraph_ResPopHistory", StateEvent, &CityWindow::View_ShowGraph_ResPopHistory);
  REG_EVENT_FUNC("View_ShowDemand_RCI", StateEvent, &CityWindow::View_ShowDemand_RCI);
  REG_EVENT_FUNC("View_ShowScenarioInfo", StateEvent, &CityWindow::View_ShowScenarioInfo);
  REG_EVENT_FUNC("ShowWindow_BuildingSelect", StateEvent, &CityWindow::ShowWindow_BuildingSelect);
  REG_EVENT_FUNC("ShowWindow_MapData", StateEvent, &CityWindow::ShowWindow_MapData);
  REG_EVENT_FUNC("CleanUp_CityWindow", StateEvent, &CityWindow::CleanUp_CityWindow);
}

HX_INPUT_CONTEXT_IMPL(CityWindow, inp_cursor, "uiWindow::inp_cursor")
HX_INPUT_CONTEXT_IMPL(CityWindow, inp_window, "uiWindow::inp_window")

void CityWindow::s_setupContext_inp_window(inpContext* c) {
  c->addItem("Accelerate", &CityWindow::_inp_Accelerate);
  c->addItemBinding("iPhone.Accelerometer", 1, 0xffff);
  c->addItem("EnableCheats", &CityWindow::_inp_EnableCheats);
  c->addItemBinding("Keyboard.Ctrl+Keyboard.Shift+Keyboard.C", 1, 1);
}

void CityWindow::s_setupContext_inp_cursor(inpContext* c) {
  c->addItem("SelectCell", &CityWindow::_inp_SelectCell);
  c->addItemBinding("Mouse.ButtonLeft", 1, 0xffff);
  c->addItem("MoveCursor", &CityWindow::_inp_MoveCursor);
  c->addItemBinding("Mouse.Axes", 1, 0xffff);
  c->addItem("AutoZoom", &CityWindow::_inp_AutoZoomCity);
  c->addItemBinding("Mouse.ButtonLeft", 1, 4);
  c->addItem("PanCity", &CityWindow::_inp_PanCity);
  // Panning needs the right button together with mouse movement; plain movement goes to
  // MoveCursor, which pans with the left button after a press on the city.
  c->addItemBinding("Mouse.ButtonRight+Mouse.Axes", 1, 0xffff);
  c->addItem("ZoomCity", &CityWindow::_inp_ZoomCity);
  c->addItemBinding("Mouse.Wheel", 1, 0xffff);
  c->addItem("TouchScreen", &CityWindow::_inp_TouchScreen);
  c->addItemBinding("iPhone.Screen", 1, 0xffff);
}

// The same two values for three control classes that have different bases. The handlers allocate
// the tool from ToolClass, and setActiveTool switches the view to DefaultView.
#define TW_TOOL_CONTROL_VALUES()                                                                   \
  REG_CUSTOM("ToolClass", m_toolClass, cvt_Class, nullptr);                                         \
  REG_ENUM("DefaultView", m_defaultView, voCity::s_cvt_e_View_, voCity::VIEW_SURFACE)

HX_CLASS_IMPL_EX(CityToolItem, "CityToolItem", &Tarnwick::s_typeInfo, &uiListItem::s_typeInfo, HX_ALLOC, 0) {
  TW_TOOL_CONTROL_VALUES();
}
HX_CLASS_IMPL_EX(CityToolButton, "CityToolButton", &Tarnwick::s_typeInfo, &uiButton::s_typeInfo, HX_ALLOC, 0) {
  TW_TOOL_CONTROL_VALUES();
}
HX_CLASS_IMPL_EX(CityToolToggle, "CityToolToggle", &Tarnwick::s_typeInfo, &uiToggle::s_typeInfo, HX_ALLOC, 0) {
  TW_TOOL_CONTROL_VALUES();
}
// Adds no values of its own; _hookToolControls finds these buttons by their class, and the
// disaster to start is read from the button's control value.
HX_CLASS_IMPL_EX(CityDisasterButton, "CityDisasterButton", &Tarnwick::s_typeInfo, &uiButton::s_typeInfo, HX_ALLOC,
                 0) {}
HX_CLASS_IMPL_EX(CityRotateButton, "CityRotateButton", &Tarnwick::s_typeInfo, &uiButton::s_typeInfo, HX_ALLOC, 0) {}

namespace {

// A trace filter that answers visual elements only.
class VisualFilter : public ::ObjectFilter<uiElement> {
public:
  bool accept(const uiElement* e) const override { return e && hxNodeIsA(e, &uiVisualElement::s_typeInfo); }
};

using GameWindow::show;

// Reads the element's own render flag, which is what CleanUp_CityWindow and _onWindowContinue use
// to decide which overlay window is open.
bool shown(const uiElement* e) { return e && e->isRenderOn(); }

// Accepts null, so a layout that lacks one of the toggles needs no test at the call.
void toggle(uiToggle* t, bool on) {
  if (t) t->setToggled(on, nullptr);
}

template <class T>
T* findIn(const objNode* root, const char* path) {
  return GameWindow::find<T>(root, path);
}

// Applies fn to every node of the class below root, depth first.
template <class T, class Fn>
void forEach(const objNode* root, Fn fn) {
  // The next node is looked up from the current one after fn has run, so fn must not remove or
  // destroy the node it is given.
  for (objNode* n = uiWindow::_nextOfClass(root, nullptr, &T::s_typeInfo); n;
       n = uiWindow::_nextOfClass(root, n, &T::s_typeInfo))
    fn(static_cast<T*>(n));
}

// The sweeps that enable and disable the HUD's controls leave the news
// ticker's lines alone: the ticker decides whether a line takes a tap (once
// a line, never after its message is withdrawn, never a plain news line).
bool sweeps(const uiControl* c) {
  return !hxNodeIsA(c, &uiMenu::s_typeInfo) && !hxNodeIsA(c->getParent(), &TickerStrip::s_typeInfo);
}

// Tools the HUD treats apart, named as layouts name tool classes.
const char kQueryTool[] = "Tarnwick::CityTool_Query";
const char kDispatchCrewTool[] = "Tarnwick::CityTool_DispatchCrew";

bool isTool(const CityTool* tool, const char* scopedName) {
  // A scoped name that resolves to no class answers false, as does a null tool; classes derived
  // from the named one count as that tool.
  const Class* cls = Class::getClass(scopedName);
  return tool && cls && tool->getClass()->isA(cls);
}

const RGBAf kHalfWhite(1.0f, 1.0f, 1.0f, 0.5f);
const RGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// Indexed by the window's FRAME_ constants, so the order here must follow that enumeration; a
// swapped pair would show the wrong season or weather.
const char* const kEffectFramePaths[CityWindow::FRAME_COUNT] = {
    "...Autumn_Frame",   "...Winter_Frame",          "...Spring_Frame",      "...Summer_Frame",
    "...Blizzard_Frame", "...ElectricalStorm_Frame", "...InsectPlague_Frame"};

const e_DisasterType kWeatherDisasters[] = {kGZDISASTERID_Blizzard, kGZDISASTERID_HeatWave,
                                            kGZDISASTERID_ElectricalStorm, kGZDISASTERID_InsectPlague};

}  // namespace

// ---------------------------------------------------------------------------
// Construction.

CityWindow::CityWindow()
    : m_totalFunds(0),
      m_population(0),
      m_currentCost(0),
      m_seasonOverlayFile(-1),
      m_buildingOverlayFile(-1),
      m_queryOverlayFile(-1),
      m_mapDataOverlayFile(-1),
      m_cityView(nullptr),
      m_hud(nullptr),
      m_toolActive(nullptr),
      m_currentToolIcon(nullptr),
      m_toolInactive(nullptr),
      m_basicTools(nullptr),
      m_moveToggle(nullptr),
      m_gameSpeedMenu(nullptr),
      m_speedItems(nullptr),
      m_adjustReviewMenu(nullptr),
      m_miniToggle(nullptr),
      m_maxiToggle(nullptr),
      m_gridToggle(nullptr),
      m_undergroundToggle(nullptr),
      m_powerOverlayToggle(nullptr),
      m_waterOverlayToggle(nullptr),
      m_queryToggle(nullptr),
      m_bottomButtons(nullptr),
      m_rciPanel(nullptr),
      m_tooltipSlot(nullptr),
      m_buildCostPanel(nullptr),
      m_dateContainer(nullptr),
      m_goToDisaster(nullptr),
      m_rotateRight(nullptr),
      m_rotateLeft(nullptr),
      m_warningSystem(nullptr),
      m_tickerWarning(nullptr),
      m_directionIcons{nullptr, nullptr, nullptr, nullptr},
      m_powerLines(nullptr),
      m_landfill(nullptr),
      m_scenarioInfoButton(nullptr),
      m_scenarioInfo(nullptr),
      m_tutorialExitButton(nullptr),
      m_rootHierarchy(nullptr),
      m_overlayWindowOpen(false),
      m_seasonOverlay(nullptr),
      m_effectFrames{},
      m_fogSprite(nullptr),
      m_buildingSelectWindow(nullptr),
      m_queryWindow(nullptr),
      m_mapDataWindow(nullptr),
      m_airportItem(nullptr),
      m_busStopItem(nullptr),
      m_colorKey(nullptr),
      m_keyOverlay(voCity::OVERLAY_NONE),
      m_pausedByInput(false),
      m_activeTool(nullptr),
      m_armingControl(nullptr),
      m_toolInputActive(false),
      m_mousePanActive(false),
      m_lastMousePosition(0.0f, 0.0f),
      m_viewMoved(false),
      m_touchPanned(false),
      m_gestureActive(false),
      m_disasterActive(false),
      m_shakeDetected(false),
      m_shakeCount(0),
      m_shakeTimer(0.25f),
      m_targetFunds(0),
      m_targetPopulation(0),
      m_targetCost(0),
      m_fundsStepTime(0.0f),
      m_populationStepTime(0.0f),
      m_costStepTime(0.0f),
      m_seasonOverlayTime(0.0f),
      m_shownDate(0),
      m_shownSpeed(kNoSpeedShown),
      m_focusReleaseTime(0.0f),
      m_rotationSum(0.0f),
      m_rotationDone(0),
      m_graphRequest(false) {}

// The tool is normally gone by now, dropped by destroy(), and the second call then does nothing.
// The pause is taken back only if this window made it, so that a pause held for another reason
// survives.
CityWindow::~CityWindow() {
  _dropActiveTool();
  if (m_pausedByInput && g_city) g_city->InternalUnpause();
  m_pausedByInput = false;
}

// Deactivates the tool before destroying it and clears the pointer last. Calling it again is
// harmless because of the null test.
void CityWindow::_dropActiveTool() {
  if (!m_activeTool) return;
  m_activeTool->deactivate();
  m_activeTool->destroy();
  m_activeTool = nullptr;
}

void CityWindow::destroy() {
  // The tool's handles and panels live among the window's elements: the tool
  // lets go of them before they go with the element tree.
  _dropActiveTool();
  uiGameWindow::destroy();
}

// Caches the hierarchy on first success. While the window is not yet in a hierarchy the result
// stays null and the next call asks again; setCity refreshes the cached pointer.
uiHierarchy* CityWindow::_rootHierarchy() {
  if (!m_rootHierarchy) m_rootHierarchy = getRootHierarchy();
  return m_rootHierarchy;
}

// Tutorials and scenarios share one script type, told apart by IsScenario. With no game or no
// script both this and _isScenario answer false, which means an ordinary city.
bool CityWindow::_isTutorial() const {
  const TutorialScript* s = g_game ? g_game->GetTutorialScript() : nullptr;
  return s && !s->IsScenario();
}

bool CityWindow::_isScenario() const {
  const TutorialScript* s = g_game ? g_game->GetTutorialScript() : nullptr;
  return s && s->IsScenario();
}

// ---------------------------------------------------------------------------
// Binding the HUD.

void CityWindow::setCity(voCity* view) {
  // Leaving the listener on the old view would let a view no longer shown keep setting m_viewMoved
  // here.
  if (m_cityView && m_cityView != view) m_cityView->getEventHandler().removeListeners(this);
  m_cityView = view;
  if (view) view->getEventHandler().addUniqueListener<&CityWindow::_onCityViewMoved>(this);
  goCity* city = g_city;
  if (g_game && city) {
    // The manager's own id is compared with the type asked for, so a manager that stands for
    // another disaster is not given this window.
    if (goDisasterLayer* disasters = city->GetDisasterLayer())
      for (e_DisasterType type : kWeatherDisasters)
        if (goWeatherDisasterManager* m = hxCast<goWeatherDisasterManager>(disasters->GetDisasterManager(type)))
          if (m->GetDisasterId() == type) m->setCityWindow(this);
  }
  m_rootHierarchy = getRootHierarchy();
  if (TutorialScript* script = g_game ? g_game->GetTutorialScript() : nullptr) {
    // In a tutorial a control starts enabled only if it has a TutorialEnabled variable that reads
    // true; a missing or unreadable variable disables it. endTutorial enables again the controls
    // without a true variable.
    if (!script->IsScenario()) {
      forEach<uiControl>(this, [](uiControl* c) {
        if (!sweeps(c)) return;
        objVariable* v = findIn<objVariable>(c, "...TutorialEnabled");
        bool on = false;
        c->setEnabled(v && v->get(on) && on);
      });
      if (city) {
        // Both flags are cleared for the length of the tutorial and set to 1 by endTutorial.
        city->m_tutorialFlag1 = 0;
        city->m_tutorialFlag2 = 0;
      }
    }
    // Comes after the tutorial sweep, so a script that forbids the landfill wins even when the
    // control is marked TutorialEnabled.
    if (!script->m_enableLandfill)
      if (uiControl* landfill = findIn<uiControl>(this, "...Landfill")) landfill->setEnabled(false);
    script->setCityWindow(this);
  }
  // With a null view the HUD keeps its earlier bindings; tool controls, global listeners and
  // overlays are still handled below.
  if (view) _bindHud();
  _hookToolControls();
  if (city) city->addUniqueListener<&CityWindow::_onShakeCity>(this);
  if (GlobalEventManager* mgr = GlobalEventManager::get()) {
    mgr->addUniqueListener<&CityWindow::_onShowAdviceDialog>(this);
    mgr->addUniqueListener<&CityWindow::_onShowPetitionerDialog>(this);
    mgr->addUniqueListener<&CityWindow::_onMoveViewToCell>(this);
  }
  m_airportItem = findIn<uiListItem>(this, "...Transit.Airport");
  m_busStopItem = findIn<uiListItem>(this, "...Transit.BusStop");
  m_overlayWindowOpen = false;
  // Safe to reach on each setCity, because an overlay window that already exists is not loaded a
  // second time.
  _loadOverlays();
}

void CityWindow::_bindHud() {
  const bool tutorial = _isTutorial();
  m_hud = findIn<uiContainer>(this, "...Hud");
  m_toolActive = findIn<uiContainer>(this, "...Tool_Active");
  m_currentToolIcon = findIn<uiSprite>(this, "...Current_Tool");
  // A tool may still be active when the HUD is bound again, so the two tool panels start from
  // m_activeTool and not from a fixed state.
  show(m_toolActive, m_activeTool != nullptr, false);
  m_toolInactive = findIn<uiContainer>(this, "...Tool_Inactive");
  show(m_toolInactive, m_activeTool == nullptr, false);
  for (const char* path : {"...Cancel_Tool", "...Back_Tool"})
    GameWindow::listenOnce<&CityWindow::_onCancelToolSelected>(findIn<uiControl>(this, path), this);
  m_moveToggle = findIn<uiToggle>(this, "...Move");
  toggle(m_moveToggle, false);
  if (uiControl* speedMenu = findIn<uiControl>(this, "...Speed_Menu"))
    for (uiListItem* item = speedMenu->findChild<uiListItem>(); item; item = speedMenu->findChild<uiListItem>(item)) {
      item->addUniqueListener<&CityWindow::_onGameSpeedChanged>(this);
      if (tutorial) item->enableSelectedEffect(false);
    }
  m_gameSpeedMenu = findIn<uiMenu>(this, "...Game_Speed");
  m_speedItems = findIn<uiMenu>(this, "...Speed_Menu");
  // Marks the menu as showing no speed, so the next _updateGameSpeed compares unequal and draws
  // the city's current speed.
  m_shownSpeed = kNoSpeedShown;
  m_adjustReviewMenu = findIn<uiMenu>(this, "...Adjust_Review");
  m_basicTools = findIn<uiMenu>(this, "...Hud.Tools.Basic");
  show(m_basicTools, false, false);
  show(m_basicTools, true, false);
  m_colorKey = findIn<uiContainer>(this, "...Hud.Color_Key");
  show(m_colorKey, false, false);
  // Matches the hidden key just above. If the view already has an overlay, _updateColorKey sees a
  // difference on the next frame and fills the key in.
  m_keyOverlay = voCity::OVERLAY_NONE;
  m_bottomButtons = findIn<uiContainer>(this, "...Hud.Bottom...Buttons");
  // The terrain editor's layout keeps its bottom bar under another path, so that one is tried when
  // the city HUD's bar is missing.
  if (!m_bottomButtons) m_bottomButtons = findIn<uiContainer>(this, "...TerrainHud...Bottom");
  // The city is in terrain editing exactly when the layout has no city bottom buttons. The search
  // is repeated here because m_bottomButtons may by now hold the terrain bar.
  if (g_city) g_city->SetTerrainEditing(!findIn<uiContainer>(this, "...Hud.Bottom...Buttons"));

  m_miniToggle = findIn<uiToggle>(this, "...Hud...View...Mini");
  GameWindow::listenOnce<&CityWindow::_onMiniToggleChanged>(m_miniToggle, this);
  // Mini on and Maxi off is the full HUD; the two toggles are kept opposite by their handlers from
  // here on.
  toggle(m_miniToggle, true);
  m_maxiToggle = findIn<uiToggle>(this, "...Maxi");
  GameWindow::listenOnce<&CityWindow::_onMaxiToggleChanged>(m_maxiToggle, this);
  toggle(m_maxiToggle, false);
  show(m_maxiToggle, false, false);
  m_tutorialExitButton = findIn<uiButton>(this, "...TutorialExitButton");
  if (tutorial) show(m_tutorialExitButton, true, true);
  else show(m_tutorialExitButton, false, false);
  m_gridToggle = findIn<uiToggle>(this, "...Hud...View...Grid");
  GameWindow::listenOnce<&CityWindow::_onGridToggleChanged>(m_gridToggle, this);
  toggle(m_gridToggle, true);
  m_rotateRight = findIn<uiButton>(this, "...Hud...RotateRight");
  GameWindow::listenOnce<&CityWindow::_onRotateRightButtonSelected>(m_rotateRight, this);
  m_rotateLeft = findIn<uiButton>(this, "...Hud...RotateLeft");
  GameWindow::listenOnce<&CityWindow::_onRotateLeftButtonSelected>(m_rotateLeft, this);
  m_undergroundToggle = findIn<uiToggle>(this, "...Hud...View...Underground");
  GameWindow::listenOnce<&CityWindow::_onUndergroundToggleChanged>(m_undergroundToggle, this);
  toggle(m_undergroundToggle, false);
  m_powerOverlayToggle = findIn<uiToggle>(this, "...Hud...View...PowerOverlay");
  GameWindow::listenOnce<&CityWindow::_onPowerOverlayToggleChanged>(m_powerOverlayToggle, this);
  toggle(m_powerOverlayToggle, false);
  m_waterOverlayToggle = findIn<uiToggle>(this, "...Hud...View...WaterOverlay");
  GameWindow::listenOnce<&CityWindow::_onWaterOverlayToggleChanged>(m_waterOverlayToggle, this);
  toggle(m_waterOverlayToggle, false);
  m_queryToggle = findIn<uiToggle>(this, "...Hud...Query");
  GameWindow::listenOnce<&CityWindow::_onQueryToggleChanged>(m_queryToggle, this);
  toggle(m_queryToggle, false);

  m_rciPanel = findIn<uiContainer>(this, "...Hud.Top.RCI");
  m_tooltipSlot = findIn<uiTooltipSlot>(this, "...Hud...Tooltips");
  m_buildCostPanel = findIn<uiContainer>(this, "...Hud.Bottom...BuildCost");
  show(m_buildCostPanel, false, false);
  m_dateContainer = findIn<uiContainer>(this, "...Hud.Bottom...Date_Container");
  show(m_dateContainer, false, false);
  // Forgets the last date written, so _updateDate fills the new container's texts even if the day
  // has not changed.
  m_shownDate = 0;

  m_goToDisaster = findIn<uiButton>(this, LayoutEffect::kGoToDisaster);
  show(m_goToDisaster, false, false);
  GameWindow::listenOnce<&CityWindow::_onGotoDisasterButtonSelected>(m_goToDisaster, this);
  m_warningSystem = findIn<uiControl>(this, "...Disaster_Warning");
  GameWindow::listenOnce<&CityWindow::_onEWSSelected>(m_warningSystem, this);

  m_tickerWarning = findIn<uiSprite>(this, "...ticker_warning");
  if (m_tickerWarning) {
    show(m_tickerWarning, false, false);
    Ticker::SetTickerWarningSprite(m_tickerWarning);
    // Without a city the ticker is given -1 as its sound file.
    HX_FILE_REF alert = g_city ? g_city->GetSoundFile(kRaroWarningAlert) : HX_FILE_REF(-1);
    Ticker::SetTickerWarningSoundFile(alert);
  }
  static const char* const kIcons[4] = {"...DirectionIcon1", "...DirectionIcon2", "...DirectionIcon3",
                                        "...DirectionIcon4"};
  for (int i = 0; i < 4; ++i) {
    m_directionIcons[i] = findIn<uiSprite>(this, kIcons[i]);
    // Half transparent until the first _updateCompass, which makes the icon for the current
    // rotation opaque.
    if (m_directionIcons[i]) m_directionIcons[i]->setColor(kHalfWhite);
  }
  m_powerLines = findIn<uiControl>(this, "...Powerlines");
  // The power-line control is off while the game lays lines automatically. Tutorials are left out
  // because the TutorialEnabled sweep in setCity has already decided this control.
  if (m_powerLines && !tutorial && g_game) m_powerLines->setEnabled(!g_game->m_autoPowerLine);
  m_landfill = findIn<uiControl>(this, "...Landfill");
  // _isScenario answers true only when both g_game and its script exist, which is why neither is
  // tested again on this line.
  if (m_landfill && _isScenario()) m_landfill->setEnabled(g_game->GetTutorialScript()->m_enableLandfill);
  show(findIn<uiText>(this, "...Scenario_TextDateLabel"), false, false);
  m_scenarioInfo = findIn<uiFrame>(this, "...ScenarioInfo");
  show(m_scenarioInfo, false, false);
  m_scenarioInfoButton = findIn<uiButton>(this, LayoutEffect::kScenarioInfoButton);
  if (m_scenarioInfoButton) {
    if (g_game && g_game->GetTutorialScript()) {
      show(m_scenarioInfoButton, true, false);
      // Earlier effects are cleared before the flash is added, so binding the HUD again does not
      // stack effects on the button.
      m_scenarioInfoButton->removeAllEffects(false);
      m_scenarioInfoButton->addEffect(LayoutEffect::kFlash);
    } else {
      show(m_scenarioInfoButton, false, false);
    }
  }
  if (goCity* city = g_city) {
    city->addUniqueListener<&CityWindow::_onDisasterStateChanged>(this);
    city->addUniqueListener<&CityWindow::_onNewDay>(this);
    city->addUniqueListener<&CityWindow::_onNewWeek>(this);
    city->addUniqueListener<&CityWindow::_onNewMonth>(this);
    city->addUniqueListener<&CityWindow::_onNewYear>(this);
    city->addUniqueListener<&CityWindow::_onNewSeason>(this);
    const goBudgetLayer* budget = city->GetBudgetLayer();
    // Target and displayed value start equal, so the counter opens on the real funds instead of
    // counting up from zero.
    m_targetFunds = m_totalFunds = budget ? budget->GetTotalFunds() : 0;
    const Session::GameData* data =
        city->getSession() ? hxCast<Session::GameData>(city->getSession()->getGameData()) : nullptr;
    m_targetPopulation = m_population = data ? data->m_population : 0;
  }
  m_targetCost = m_currentCost = 0;
}

// Walks the whole window by class, so a tool control works wherever the layout puts it. The
// handlers later allocate the tool from the control that sent the event.
void CityWindow::_hookToolControls() {
  forEach<CityToolItem>(this, [this](CityToolItem* c) { c->addUniqueListener<&CityWindow::_onToolItemSelected>(this); });
  forEach<CityToolButton>(this,
                          [this](CityToolButton* c) { c->addUniqueListener<&CityWindow::_onToolButtonSelected>(this); });
  forEach<CityToolToggle>(this,
                          [this](CityToolToggle* c) { c->addUniqueListener<&CityWindow::_onToolToggleChanged>(this); });
  forEach<CityDisasterButton>(
      this, [this](CityDisasterButton* c) { c->addUniqueListener<&CityWindow::_onDisasterButtonSelected>(this); });
  forEach<uiTrigger>(this, [this](uiTrigger* c) {
    // The null test must stay first, since strncmp may not be given null. The length 10 covers the
    // prefix with its underscore: \"Catalogue_Power\" matches, \"Catalogue\" alone does not.
    if (c->getCommand() && std::strncmp(c->getCommand(), "Catalogue_", 10) == 0)
      c->addUniqueListener<&CityWindow::_onCatalogueControlSelected>(this);
  });
}

// Remembers which control opened the catalogue, so that when a tool is armed from the catalogue,
// setActiveTool can copy that control's values and icon. While a tool is active the control that
// armed it is kept.
e_evResult CityWindow::_onCatalogueControlSelected(const ceSelected* ev) {
  if (!m_activeTool && ev) m_armingControl = hxCast<uiControl>(ev->source);
  return EV_RESULT_NONE;  // the control's command opens the catalogue
}

void CityWindow::_loadOverlays() {
  // Returns a hidden child of this window, or null when the file is not valid, does not load or is
  // refused as a child. The callers cast the result to the class they passed, so the two must
  // agree.
  auto load = [this](HX_FILE_REF file, const Class* cls) -> uiElement* {
    if (!File::valid(file)) return nullptr;
    uiElement* e = static_cast<uiElement*>(objSerial::_load(file, cls));
    if (!e) return nullptr;
    if (!_addChild(e, nullptr)) {
      // A refused element has no parent that would release it, so it is destroyed here.
      e->destroy();
      return nullptr;
    }
    e->setRender(false, false);
    return e;
  };
  if (!m_seasonOverlay) {
    m_seasonOverlay = static_cast<uiFrame*>(load(m_seasonOverlayFile, &uiFrame::s_typeInfo));
    if (m_seasonOverlay) {
      for (int i = 0; i < FRAME_COUNT; ++i) {
        // The frames belong to the overlay's tree; the table only points into it. An absent frame
        // stays null, and _showFrame and _updateSeasonOverlay test for that.
        m_effectFrames[i].frame = findIn<uiFrame>(m_seasonOverlay, kEffectFramePaths[i]);
        m_effectFrames[i].time = 0.0f;
        show(m_effectFrames[i].frame, false, false);
      }
      m_fogSprite = findIn<uiSprite>(m_effectFrames[FRAME_BLIZZARD].frame, "...white_FOG");
    }
  }
  if (!m_buildingSelectWindow) {
    // Loaded once and kept for the window's life; opening and closing the catalogue later only
    // shows, fills, empties and hides it.
    m_buildingSelectWindow =
        static_cast<BuildingSelectWindow*>(load(m_buildingOverlayFile, &BuildingSelectWindow::s_typeInfo));
    if (m_buildingSelectWindow) {
      // Continue confirms the selection and Cancel leaves without one. The query window below has
      // just a Continue listener.
      GameWindow::listenOnce<&CityWindow::_onWindowContinue>(findIn<uiButton>(m_buildingSelectWindow, "...Continue"), this);
      GameWindow::listenOnce<&CityWindow::_onWindowBack>(findIn<uiButton>(m_buildingSelectWindow, "...Cancel"), this);
    }
  }
  if (!m_queryWindow) {
    m_queryWindow = static_cast<QueryWindow*>(load(m_queryOverlayFile, &QueryWindow::s_typeInfo));
    if (m_queryWindow)
      GameWindow::listenOnce<&CityWindow::_onWindowContinue>(findIn<uiButton>(m_queryWindow, "...Continue"), this);
  }
  if (!m_mapDataWindow) {
    m_mapDataWindow = static_cast<MapDataWindow*>(load(m_mapDataOverlayFile, &MapDataWindow::s_typeInfo));
    if (m_mapDataWindow) {
      GameWindow::listenOnce<&CityWindow::_onWindowContinue>(findIn<uiButton>(m_mapDataWindow, "...Continue"), this);
      GameWindow::listenOnce<&CityWindow::_onWindowBack>(findIn<uiButton>(m_mapDataWindow, "...Cancel"), this);
    }
  }
}

// ---------------------------------------------------------------------------
// The active tool.

void CityWindow::setActiveTool(CityTool* tool) {
  // Takes ownership of tool, or returns to the idle HUD when it is null. A stroke in progress is
  // forgotten first. The view is set, the old tool is ended, the new one is activated, and the HUD
  // is then arranged from what the new tool answers about itself.
  m_toolInputActive = false;
  if (m_cityView) {
    if (voTerrainLayer* terrain = m_cityView->getTerrainLayer()) terrain->refreshForTool(tool == nullptr);
    if (tool && m_armingControl) {
      // Done before activate, so the tool starts with the values its control carries.
      _copyToolValues(m_armingControl, tool);
      voCity::e_View view = voCity::VIEW_UNKNOWN;
      // Stays true for the three tool control classes. A catalogue trigger is none of them and
      // leaves the view as it is.
      bool isToolControl = true;
      if (CityToolItem* i = hxCast<CityToolItem>(m_armingControl)) view = i->m_defaultView;
      else if (CityToolButton* b = hxCast<CityToolButton>(m_armingControl)) view = b->m_defaultView;
      else if (CityToolToggle* t = hxCast<CityToolToggle>(m_armingControl)) view = t->m_defaultView;
      else isToolControl = false;
      if (isToolControl) {
        // VIEW_UNKNOWN on a control means no preference: the present view is kept, but its
        // ghosting is still set for this tool.
        if (view == voCity::VIEW_UNKNOWN) view = m_cityView->getActiveView();
        m_cityView->setActiveView(view, tool->areOccupantsGhosted(view));
      }
    } else if (m_undergroundToggle) {
      // Ending a tool returns to the layer the underground toggle shows, so a view that a tool
      // control switched to does not outlast its tool.
      const voCity::e_View view = m_undergroundToggle->isToggled() ? voCity::VIEW_PLUMBING : voCity::VIEW_SURFACE;
      if (!m_undergroundToggle->isToggled()) {
        toggle(m_powerOverlayToggle, false);
        toggle(m_waterOverlayToggle, false);
      }
      m_cityView->setActiveView(view, tool ? tool->areOccupantsGhosted(view) : false);
    }
  }
  if (m_activeTool) {
    CityTool* old = m_activeTool;
    // Cleared before deactivate, so code that runs while the old tool shuts down finds no active
    // tool instead of one about to be destroyed.
    m_activeTool = nullptr;
    old->deactivate();
    old->destroy();
  }
  m_activeTool = tool;
  // m_activeTool is already set here, so the window knows the tool as active while activate runs.
  if (tool) tool->activate(this, m_cityView);

  // The bottom buttons stay for no tool and for tools that ask to keep them. When they are hidden,
  // the city is put on tool hold, and the hold is lifted when they return; without a button bar
  // the hold is left alone.
  const bool bottom = !tool || tool->showBottomButtons();
  if (m_bottomButtons) {
    show(m_bottomButtons, bottom, true);
    if (g_city) g_city->SetToolHold(!bottom);
  }
  show(m_rciPanel, !tool || tool->showRCI(), true);
  if (m_tooltipSlot) {
    // The tooltips and the build cost panel take turns: a tool that shows its cost hides the slot,
    // otherwise the slot is emptied and shown.
    if (tool && tool->showBuildCost()) {
      show(m_tooltipSlot, false, true);
    } else {
      m_tooltipSlot->clear(true);
      show(m_tooltipSlot, true, true);
    }
  }
  show(m_buildCostPanel, tool && tool->showBuildCost(), true);
  const bool query = isTool(tool, kQueryTool);
  toggle(m_queryToggle, query);
  if (m_adjustReviewMenu) {
    m_adjustReviewMenu->setEnabled(!query);
    // Removed before it may be added, so one query tool following another does not put the effect
    // on twice.
    m_adjustReviewMenu->removeEffect(LayoutEffect::kQueryGreyed);
    if (query) m_adjustReviewMenu->addEffect(LayoutEffect::kQueryGreyed);
  }
  // This panel is for tools that hide the bottom buttons. A tool that keeps them shows neither
  // this panel nor the inactive one below.
  show(m_toolActive, tool && !tool->showBottomButtons(), true);
  show(m_toolInactive, tool == nullptr, true);
  toggle(m_moveToggle, false);
  if (m_basicTools) {
    // The last choice is cleared on each change, so that the same item can be picked afresh when
    // the menu comes back.
    m_basicTools->clearSelection();
    show(m_basicTools, tool == nullptr, true);
  }
  // While a tool is active the menus this search reaches are disabled; ending the tool enables
  // them.
  for (objNode* n = uiWindow::_nextControlOfClass(this, nullptr, &uiMenu::s_typeInfo); n;
       n = uiWindow::_nextControlOfClass(this, n, &uiMenu::s_typeInfo))
    static_cast<uiMenu*>(n)->setEnabled(tool == nullptr);
  // The tool's picture in the HUD is the idle picture of the control that armed it; without such a
  // sprite the tool's own setting stands.
  if (tool && m_armingControl)
    if (uiSprite* idle = findIn<uiSprite>(m_armingControl, "...Idle")) tool->setCurrentToolAnim(idle->getAnim());
  _updateGoToDisasterButton();
}

// Treats the control's direct variable children as settings for the tool: each is matched by name
// to a registered value of the tool's class. Names the class does not have are skipped, and a
// value that is refused is logged while the rest are still copied.
void CityWindow::_copyToolValues(uiControl* control, CityTool* tool) {
  for (objNode* c = control->getChildren(); c; c = c->getNext()) {
    objVariable* v = hxCast<objVariable>(c);
    if (!v) continue;
    const ClassValue* value = tool->getClass()->getValue(v->getName());
    if (!value) continue;
    if (!value->set(tool, &v->value()))
      TW_LOG_WARNING("^YThe tool value '%s' of %s does not take the control's value.^^\f",
                              v->getName(), tool->getClass()->getName());
  }
}

// Allocates a tool of the class named on the control and returns it to the caller, who hands it to
// setActiveTool. The control is recorded first, because setActiveTool reads it for values, view
// and icon.
CityTool* CityWindow::_makeTool(uiControl* control, const Class* toolClass) {
  m_armingControl = control;
  if (!toolClass) return nullptr;
  Base* made = toolClass->allocate();
  CityTool* tool = hxCast<CityTool>(made);
  // The layout may name a class that is not a tool. The object is then released in the way its
  // kind needs, destroy for nodes and delete for the rest, and null is returned.
  if (!tool && made) {
    if (objNode* n = hxCast<objNode>(made)) n->destroy();
    else delete made;
  }
  return tool;
}

// Arms the button's tool and closes the menus afterwards. If no tool can be made, the active tool
// and the menus stay as they are.
e_evResult CityWindow::_onToolButtonSelected(const ceSelected* ev) {
  CityToolButton* b = ev ? hxCast<CityToolButton>(ev->source) : nullptr;
  if (!b) return EV_RESULT_NONE;
  CityTool* tool = _makeTool(b, b->m_toolClass);
  if (!tool) return EV_RESULT_NONE;
  setActiveTool(tool);
  closeMenus();
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::_onToolItemSelected(const ceSelected* ev) {
  CityToolItem* i = ev ? hxCast<CityToolItem>(ev->source) : nullptr;
  if (!i) return EV_RESULT_NONE;
  CityTool* tool = _makeTool(i, i->m_toolClass);
  if (!tool) return EV_RESULT_NONE;
  setActiveTool(tool);
  return EV_RESULT_HANDLED;
}

// Switching on arms the toggle's tool; switching off ends a tool only if this toggle armed it.
e_evResult CityWindow::_onToolToggleChanged(const ceValueChanged* ev) {
  CityToolToggle* t = ev ? hxCast<CityToolToggle>(ev->source) : nullptr;
  if (!t) return EV_RESULT_NONE;
  if (t->isToggled()) {
    CityTool* tool = _makeTool(t, t->m_toolClass);
    if (!tool) return EV_RESULT_NONE;
    setActiveTool(tool);
    return EV_RESULT_HANDLED;
  }
  // When another control has armed a tool since, this toggle going off must not end that tool.
  if (m_activeTool && m_armingControl == t) {
    m_armingControl = nullptr;
    setActiveTool(nullptr);
  }
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::_onCancelToolSelected(const ceSelected*) {
  if (m_activeTool) {
    // cancel must come before setActiveTool, which deactivates and destroys the tool.
    m_activeTool->cancel();
    // Cleared so that a later tool made without a control does not take over the old control's
    // values.
    m_armingControl = nullptr;
    setActiveTool(nullptr);
  }
  return EV_RESULT_HANDLED;
}

// ---------------------------------------------------------------------------
// Overlay windows.

void CityWindow::SetOverlayVisible(bool open, bool touchControls, bool keepQuery) {
  // Records whether an overlay window covers the city. While it is set, panning, pinching, wheel
  // zoom and automatic zoom are ignored.
  m_overlayWindowOpen = open;
  if (open) _hideEffectFrames();
  // A tutorial chooses its own set of enabled controls, and a blanket sweep here would undo that
  // choice when the window closes.
  if (g_game && !_isTutorial() && touchControls && m_hud)
    forEach<uiControl>(m_hud, [open](uiControl* c) {
      if (sweeps(c)) c->setEnabled(!open);
    });
  // Closing an overlay normally ends the query toggle too; keepQuery leaves it on, as when the
  // player continues from the query window.
  if (!open && !keepQuery) toggle(m_queryToggle, false);
}

// Common opening path: Setup is the window's own filling function, and it runs once the overlay is
// marked open and the window is shown. A missing window counts as handled and leaves the HUD
// enabled.
template <class W, e_evResult (W::*Setup)(const StateEvent*)>
e_evResult CityWindow::_openOverlay(W* overlayWindow, const StateEvent* ev) {
  if (!overlayWindow) return EV_RESULT_HANDLED;
  SetOverlayVisible(true, true, false);
  show(overlayWindow, true, true);
  (overlayWindow->*Setup)(ev);
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::ShowWindow_BuildingSelect(const StateEvent* ev) {
  return _openOverlay<BuildingSelectWindow, &BuildingSelectWindow::SetupBuildings>(m_buildingSelectWindow, ev);
}

e_evResult CityWindow::ShowWindow_Query(const StateEvent* ev) {
  return _openOverlay<QueryWindow, &QueryWindow::SetupData>(m_queryWindow, ev);
}

e_evResult CityWindow::ShowWindow_MapData(const StateEvent* ev) {
  return _openOverlay<MapDataWindow, &MapDataWindow::Init>(m_mapDataWindow, ev);
}


// Hides the first overlay window found open and lets the catalogue and the query window release
// their contents; the map data window has no such call. It does not enable the HUD again:
// _onWindowBack does that with SetOverlayVisible.
e_evResult CityWindow::CleanUp_CityWindow(const StateEvent*) {
  if (shown(m_buildingSelectWindow)) {
    show(m_buildingSelectWindow, false, true);
    m_buildingSelectWindow->CloseWindow();
  } else if (shown(m_queryWindow)) {
    show(m_queryWindow, false, true);
    m_queryWindow->CloseWindow();
  } else if (shown(m_mapDataWindow)) {
    show(m_mapDataWindow, false, true);
  }
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::_onWindowBack(const ceSelected* ev) {
  CleanUp_CityWindow(nullptr);
  (void)ev;
  SetOverlayVisible(false, true, false);
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::_onWindowContinue(const ceSelected*) {
  if (shown(m_buildingSelectWindow)) {
    show(m_buildingSelectWindow, false, true);
    // Must come before CloseWindow, which destroys the items and with them the selected building
    // this call arms a tool for.
    m_buildingSelectWindow->SelectBuilding(nullptr);
    m_buildingSelectWindow->CloseWindow();
    SetOverlayVisible(false, true, false);
  } else if (shown(m_queryWindow)) {
    show(m_queryWindow, false, true);
    m_queryWindow->CloseWindow();
    // The last argument keeps the query toggle on, so the player can go on to query another cell.
    SetOverlayVisible(false, true, true);
  } else if (shown(m_mapDataWindow)) {
    show(m_mapDataWindow, false, true);
    // Applies the chosen overlay; leaving by Cancel skips this step.
    m_mapDataWindow->SetDataOverlay(nullptr);
    SetOverlayVisible(false, true, false);
  } else {
    // No window is showing, but the flag and the HUD controls are still put back, so the screen
    // cannot stay locked.
    SetOverlayVisible(false, true, false);
  }
  return EV_RESULT_HANDLED;
}

// ---------------------------------------------------------------------------
// State functions and dialogs.

e_evResult CityWindow::SetActiveTool(const StateEvent* ev) {
  // The step's "tool" text names no tool this program arms: the function
  // only ends the active one.
  (void)GameWindow::readText(ev, "tool");
  setActiveTool(nullptr);
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::View_Layer_Toggle(const StateEvent*) {
  if (!m_cityView) return EV_RESULT_HANDLED;
  // Only the surface view leads to plumbing; from plumbing or another view the toggle returns to
  // the surface.
  const voCity::e_View next =
      m_cityView->getActiveView() == voCity::VIEW_SURFACE ? voCity::VIEW_PLUMBING : voCity::VIEW_SURFACE;
  // Carries the present ghosting over to the new view, and uses none when there is no occupant
  // view.
  m_cityView->setActiveView(next, m_cityView->getActiveOccupantView() && m_cityView->getActiveOccupantView()->getGhosting());
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::View_Grid_Toggle(const StateEvent*) {
  if (m_cityView) m_cityView->setShowGrid(!m_cityView->getShowGrid());
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::View_ShowGraph_ResPopHistory(const StateEvent*) {
  m_graphRequest = true;
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::View_ShowDemand_RCI(const StateEvent*) {
  evShowAdviceDialog advice(315, g_city ? g_city->getAdvisor(kAdvisor_CityPlanning) : nullptr);
  GlobalEventManager::Dispatch(&advice);
  return EV_RESULT_HANDLED;
}

// Shows or hides the scenario text, with the button pressed while the text is open and flashing
// while it is closed. Without a script both are hidden, and a tutorial brings up its own dialog
// instead.
e_evResult CityWindow::View_ShowScenarioInfo(const StateEvent*) {
  if (!m_scenarioInfo || !m_scenarioInfoButton) return EV_RESULT_HANDLED;
  TutorialScript* script = g_game ? g_game->GetTutorialScript() : nullptr;
  if (!script) {
    show(m_scenarioInfo, false, false);
    show(m_scenarioInfoButton, false, false);
  } else if (!script->IsScenario()) {
    // A tutorial's button brings its dialog back.
    script->_onMaximize();
  } else if (shown(m_scenarioInfo)) {
    show(m_scenarioInfo, false, true);
    m_scenarioInfoButton->removeAllEffects(false);
    m_scenarioInfoButton->addEffect(LayoutEffect::kFlash);
  } else {
    show(m_scenarioInfo, true, true);
    m_scenarioInfoButton->removeAllEffects(false);
    m_scenarioInfoButton->addEffect(LayoutEffect::kPressed);
  }
  return EV_RESULT_HANDLED;
}

// Opens the petitioner dialog as a state layer of the root hierarchy's state machine and passes
// the petitioner's id as a global. Without a machine or an event nothing is pushed.
e_evResult CityWindow::_onShowPetitionerDialog(const evShowPetitionerDialog* ev) {
  uiHierarchy* h = _rootHierarchy();
  StateMachine* machine = h ? h->getStateMachine() : nullptr;
  if (!machine || !ev) return EV_RESULT_NONE;
  machine->pushStateLayer("VIEW_PETITIONER", _getUser());
  GameWindow::setGlobalUInt(machine, "PetitionerId", ev->petitionerID);
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::_onShowAdviceDialog(const evShowAdviceDialog* ev) {
  uiHierarchy* h = _rootHierarchy();
  StateMachine* machine = h ? h->getStateMachine() : nullptr;
  // The event's advisor is checked before the layer is pushed, so an event without a usable
  // advisor does not open an empty dialog.
  goAdvisor* advisor = ev ? hxCast<goAdvisor>(ev->advisor) : nullptr;
  if (!machine || !advisor) return EV_RESULT_NONE;
  machine->pushStateLayer("VIEW_ADVICE", _getUser());
  GameWindow::setGlobalEnum(machine, "AdvisorId", s_cvt_e_AdvisorId_, static_cast<int>(advisor->GetAdvisorID()));
  GameWindow::setGlobalEnum(machine, "AdviceType", s_cvt_e_AdviceType_, 0);
  GameWindow::setGlobalUInt(machine, "MessageID", ev->messageID);
  GameWindow::setGlobalBool(machine, "ShowTopicsButton", false);
  return EV_RESULT_HANDLED;
}

void CityWindow::returnToMenuState(const char* state) {
  uiHierarchy* h = _rootHierarchy();
  StateMachine* machine = h ? h->getStateMachine() : nullptr;
  if (state && machine) machine->navigate(state, 0, nullptr);
}

// Returns the HUD to ordinary play by undoing what setCity and _bindHud did for the tutorial:
// enabling, the speed items' selected effect, the script's buttons and the city's two flags.
void CityWindow::endTutorial() {
  forEach<uiControl>(this, [](uiControl* c) {
    if (!sweeps(c)) return;
    objVariable* v = findIn<objVariable>(c, "...TutorialEnabled");
    bool on = false;
    // Controls marked TutorialEnabled were not disabled by the tutorial sweep and keep whatever
    // state they have now.
    if (!(v && v->get(on) && on)) c->setEnabled(true);
  });
  if (uiControl* speedMenu = findIn<uiControl>(this, "...Speed_Menu"))
    for (uiListItem* item = speedMenu->findChild<uiListItem>(); item; item = speedMenu->findChild<uiListItem>(item)) {
      item->enableSelectedEffect(true);
      int speed = 0;
      // The selected effect was off during the tutorial, so the item matching the running speed is
      // given it here by hand.
      if (g_city && GameWindow::readEnum(item->getValue(), s_cvt_tGameSpeed_, speed) &&
          speed == static_cast<int>(g_city->GetSimSpeed()))
        item->addEffect("Selected", "SelectItem");
    }
  show(m_scenarioInfo, false, false);
  show(m_scenarioInfoButton, false, false);
  show(m_tutorialExitButton, false, true);
  if (g_city) {
    g_city->m_tutorialFlag1 = 1;
    g_city->m_tutorialFlag2 = 1;
  }
}

// ---------------------------------------------------------------------------
// Touches, mouse and the accelerometer.

bool CityWindow::_toolTakesInput() const {
  // A stroke already begun keeps the input even if the Move toggle is switched on meanwhile.
  // Otherwise the tool must want window input and Move must be off.
  return m_toolInputActive ||
         (m_activeTool && m_activeTool->needsWindowInput() && !(m_moveToggle && m_moveToggle->isToggled()));
}

// Whether the frontmost visual element at p belongs to the city. It climbs from the traced element
// to the root; meeting the city view's parent means yes, so a HUD picture lying over the city
// answers no.
bool CityWindow::_onCity(const Vec2f& p) {
  uiHierarchy* h = _rootHierarchy();
  const objNode* container = m_cityView ? m_cityView->getParent() : nullptr;
  if (!h || !container) return false;
  VisualFilter filter;
  for (const objNode* e = h->trace(p, &filter); e; e = e->getParent())
    if (e == container) return true;
  return false;
}

// Unlike _onCity this traces without a filter, and it stops at the window itself, so the window
// does not count as a control.
bool CityWindow::_onHudControl(const Vec2f& p) {
  uiHierarchy* h = _rootHierarchy();
  if (!h) return false;
  for (const objNode* e = h->trace(p, nullptr); e && e != this; e = e->getParent())
    if (hxNodeIsA(e, &uiControl::s_typeInfo)) return true;
  return false;
}

// Moves the city by the distance between two device points. Both are converted first and only
// their difference is transformed, as a vector, since a pan has a direction and a length but no
// position.
void CityWindow::_panCity(const Vec2f& current, const Vec2f& previous) {
  uiHierarchy* h = _rootHierarchy();
  Vec2f a, b;
  if (!h || !h->transformDvPoint(a, current) || !h->transformDvPoint(b, previous)) return;
  if (!m_cityView || m_overlayWindowOpen) return;
  Vec2f world;
  transformWsVector(world, Vec2f(a.x - b.x, a.y - b.y));
  m_cityView->panView(world);
}

namespace {
// The movement of a touch divided by its length (zero for a still finger).
Vec2f unitMove(const inpTouch* t) {
  const Vec2f d(t->m_location.x - t->m_prevLocation.x, t->m_location.y - t->m_prevLocation.y);
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  // The zero vector for a still finger avoids a division by zero and gives a dot product of 0 in
  // the gesture test, which counts as neither opposed nor parallel.
  return len > 0.0f ? Vec2f(d.x / len, d.y / len) : Vec2f(0.0f, 0.0f);
}
float distance(const Vec2f& a, const Vec2f& b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }
}  // namespace

// Sorts a touch event by finger count. One finger draws with the tool, pans, taps or double-taps;
// two pinch or pan; three swipe to rotate. Nothing happens until a primary touch begins off the
// HUD's controls and sets m_gestureActive.
e_evResult CityWindow::_inp_TouchScreen(const ieTouchScreen* ev) {
  // A touch may act on the city: a pending day or damage pass ends first.
  goCity::FinishPendingPasses();
  uiHierarchy* h = _rootHierarchy();
  if (!ev || ev->handled) return EV_RESULT_NONE;
  if (!h || !m_cityView) return EV_RESULT_HANDLED;
  // count includes fingers that lift in this event, active does not. The multi-finger branch wants
  // them equal, so the event in which a finger lifts does not zoom or rotate.
  int count = 0, active = 0;
  inpTouch* primary = nullptr;
  inpTouch* first = nullptr;
  inpTouch* last = nullptr;
  if (ev->touches)
    for (inpTouch* t : *ev->touches) {
      if (!t) continue;
      ++count;
      if (!first) first = t;
      last = t;
      if (t->m_phase != INP_TOUCH_ENDED) ++active;
      if (!primary && t->m_primary) primary = t;
    }
  if (primary && primary->m_phase == INP_TOUCH_BEGAN) {
    // A finger that comes down on the HUD is the HUD's: no gesture starts and
    // the cursor focus stays free to reach the control under it.
    Vec2f p;
    // Tested only for a single finger at the start, so a gesture already running may pass over HUD
    // controls.
    if (!m_gestureActive && count == 1 && h->transformDvPoint(p, primary->m_location) && _onHudControl(p))
      return EV_RESULT_NONE;
    m_gestureActive = true;
  } else if (!m_gestureActive) {
    return EV_RESULT_NONE;
  }
  // Cleared before the lock below is set, so lifting the primary finger frees the cursor focus in
  // the same event.
  if (primary && primary->m_phase == INP_TOUCH_ENDED) m_gestureActive = false;
  // Each touch event that gets this far restarts the half second after which _updateCamera
  // releases the focus.
  m_focusReleaseTime = 0.0f;
  _setLockCursorFocus(active > 0 && m_gestureActive);

  if (count == 1) {
    // A lone finger that is not the primary one, such as the one left over from a pinch, does not
    // draw or pan.
    if (!primary) {
      _resetRotation();
      return EV_RESULT_NONE;
    }
    if (_toolTakesInput()) {
      Vec2f p;
      switch (primary->m_phase) {
        case INP_TOUCH_BEGAN:
          // A stroke starts only on the city. The moved and ended cases test m_toolInputActive, so
          // a finger that came down elsewhere sends the tool nothing.
          if (!m_toolInputActive && h->transformDvPoint(p, primary->m_location) && _onCity(p)) {
            m_toolInputActive = true;
            m_activeTool->down(p);
          }
          break;
        case INP_TOUCH_MOVED:
          if (m_toolInputActive && h->transformDvPoint(p, primary->m_location)) m_activeTool->drag(p);
          break;
        case INP_TOUCH_ENDED:
          if (m_toolInputActive) {
            // Cleared before up or cancel, so the stroke already counts as over if the tool
            // changes the window's state from there.
            m_toolInputActive = false;
            if (h->transformDvPoint(p, primary->m_location)) m_activeTool->up(p);
            else m_activeTool->cancel();
          }
          break;
        default: break;
      }
      _resetRotation();
      return EV_RESULT_NONE;
    }
    // A finger on a tool's handle moves the handle, not the city under it.
    if (m_activeTool && m_activeTool->isHandleHeld()) {
      _resetRotation();
      return EV_RESULT_NONE;
    }
    // Reset at touch down and set by the first pan, this separates a drag from a tap when the
    // finger lifts.
    if (primary->m_phase == INP_TOUCH_BEGAN) m_touchPanned = false;
    if (primary->m_tapCount == 1 && ev->action == INP_ACTION_TOUCH_MOVED) {
      // Pans by the movement since the previous event, so the city follows the finger without
      // storing a start point.
      _panCity(primary->m_location, primary->m_prevLocation);
      m_viewMoved = true;
      m_touchPanned = true;
      return EV_RESULT_HANDLED;
    }
    // A tap on the city (a finger that lifts where it came down) moves a
    // standing building preview there.
    if (primary->m_tapCount == 1 && primary->m_phase == INP_TOUCH_ENDED && !m_touchPanned) {
      Vec2f p;
      if (CityTool_PlaceBuilding* b = hxCast<CityTool_PlaceBuilding>(m_activeTool))
        if (h->transformDvPoint(p, primary->m_location) && _onCity(p)) b->tapAt(p);
    }
    // A double tap acts on lifting the finger and zooms the view about the tapped point, unless an
    // overlay window is open.
    if (primary->m_tapCount == 2 && primary->m_phase == INP_TOUCH_ENDED) {
      Vec2f p;
      if (!m_overlayWindowOpen && h->transformDvPoint(p, primary->m_location)) m_cityView->autoZoomView(p);
      return EV_RESULT_HANDLED;
    }
    _resetRotation();
    return EV_RESULT_NONE;
  }
  if ((count == 2 && active == 2) || (count == 3 && active == 3)) {
    // A second finger turns a drawing stroke into a gesture: the stroke is cancelled, so nothing
    // is left half drawn under the pinch.
    if (m_toolInputActive) {
      m_toolInputActive = false;
      if (m_activeTool) m_activeTool->cancel();
    }
    const Vec2f u = unitMove(first), v = unitMove(last);
    // The cosine between the two movements. Fingers moving apart, (1,0) and (-1,0), give -1 and
    // mean a pinch; moving together they give 1 and pan. A still finger gives 0 and also pans.
    const float dot = u.x * v.x + u.y * v.y;
    if (count == 2) {
      if (dot < -0.75f) {
        Vec2f centre;
        const Vec2f mid((first->m_location.x + last->m_location.x) * 0.5f,
                        (first->m_location.y + last->m_location.y) * 0.5f);
        // The change in finger distance times 0.02: going from 100 to 150 apart gives 1.0, and
        // from 100 to 50 gives -1.0.
        const float amount = (distance(first->m_location, last->m_location) -
                              distance(first->m_prevLocation, last->m_prevLocation)) *
                             0.02f;
        if (!m_overlayWindowOpen && h->transformDvPoint(centre, mid)) {
          m_cityView->zoomView(amount, centre, false);
          m_viewMoved = true;
        }
      } else {
        _panCity(first->m_location, first->m_prevLocation);
      }
    } else if (dot > -0.75f) {
      // The swipe runs along the screen's long axis.
      m_rotationSum += first->m_location.x - first->m_prevLocation.x;
      // One turn per swipe: steps of 30 sum to 30, 60, 90, and the third passes 70 and rotates
      // right. m_rotationDone then blocks further turns until _resetRotation.
      if (m_rotationDone == 0) {
        if (m_rotationSum > 70.0f) {
          m_rotationDone = 2;
          m_cityView->RotateRight();
        } else if (m_rotationSum < -70.0f) {
          m_rotationDone = 1;
          m_cityView->RotateLeft();
        }
      }
    }
    // A three-finger swipe has to keep its sum between events; two fingers drop it.
    if (!(count == 3 && active == 3)) _resetRotation();
    return EV_RESULT_NONE;
  }
  _resetRotation();
  return EV_RESULT_NONE;
}

// The left button draws with a tool that takes input, and otherwise starts a pan. Both begin only
// on the city, and the cursor focus is locked from press to release, so movement keeps arriving
// here.
e_evResult CityWindow::_inp_SelectCell(const ieButton* ev) {
  uiHierarchy* h = _rootHierarchy();
  if (!ev || !h) return EV_RESULT_NONE;
  const Vec2f p = h->getCursorPosition();
  switch (ev->action) {
    case INP_ACTION_PRESS:
      _setLockCursorFocus(true);
      if (m_toolInputActive) return EV_RESULT_HANDLED;
      if (_toolTakesInput()) {
        if (_onCity(p)) {
          m_toolInputActive = true;
          m_activeTool->down(p);
        }
      } else if (_onCity(p)) {
        m_mousePanActive = true;
        // The starting point for _inp_MoveCursor, which pans by the difference from it.
        m_lastMousePosition = p;
      }
      return EV_RESULT_HANDLED;
    case INP_ACTION_RELEASE:
      _setLockCursorFocus(false);
      if (m_toolInputActive) {
        m_toolInputActive = false;
        if (m_activeTool) m_activeTool->up(p);
      } else if (!_toolTakesInput()) {
        m_mousePanActive = false;
      }
      return EV_RESULT_HANDLED;
    case INP_ACTION_ALT_PRESS: return EV_RESULT_NONE;
    default: return EV_RESULT_HANDLED;
  }
}

// Feeds a running stroke, or pans while the left button holds the city. It answers NONE in each
// case, so the event is not claimed from others that follow the cursor.
e_evResult CityWindow::_inp_MoveCursor(const ieAnalogAxes* ev) {
  uiHierarchy* h = _rootHierarchy();
  if (!ev || !h) return EV_RESULT_NONE;
  Vec2f p;
  if (!h->transformDvPoint(p, ev->value)) return EV_RESULT_NONE;
  if (m_toolInputActive) {
    if (m_activeTool) m_activeTool->drag(p);
  } else if (!_toolTakesInput() && !m_overlayWindowOpen && m_mousePanActive) {
    if (m_cityView) {
      Vec2f world;
      transformWsVector(world, Vec2f(p.x - m_lastMousePosition.x, p.y - m_lastMousePosition.y));
      m_cityView->panView(world);
    }
    m_viewMoved = true;
    // Moved along on each event, so a pan is the step since the last one and not the whole
    // distance since the press.
    m_lastMousePosition = p;
  }
  return EV_RESULT_NONE;
}

e_evResult CityWindow::_inp_AutoZoomCity(const ieButton*) {
  uiHierarchy* h = _rootHierarchy();
  if (!m_cityView || !h) return EV_RESULT_NONE;
  // Handled but ignored while an overlay window covers the city.
  if (m_overlayWindowOpen) return EV_RESULT_HANDLED;
  const Vec2f p = h->getCursorPosition();
  if (!_onCity(p)) return EV_RESULT_NONE;
  m_cityView->autoZoomView(p);
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::_inp_PanCity(const ieAnalogAxes* ev) {
  if (m_cityView && ev) _panCity(ev->value, ev->prevValue);
  return EV_RESULT_NONE;
}

e_evResult CityWindow::_inp_ZoomCity(const ieAnalog* ev) {
  uiHierarchy* h = _rootHierarchy();
  if (!m_cityView || !h || !ev) return EV_RESULT_NONE;
  if (m_overlayWindowOpen) return EV_RESULT_HANDLED;
  m_cityView->zoomView(ev->value, h->getCursorPosition(), true);
  m_viewMoved = true;
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::_inp_Accelerate(const ieAccelerometer* ev) {
  if (!m_cityView || !ev) return EV_RESULT_NONE;
  const Vec3f& a = ev->value;
  // Compares the length of the acceleration, so direction does not matter: (2, 1, 0) has length
  // 2.24 and counts, (1, 1, 1) has 1.73 and does not. The flag waits for _updateShake.
  if (std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z) >= 2.0f) m_shakeDetected = true;
  return EV_RESULT_HANDLED;
}

// Shared by the keyboard shortcut and by shaking the device, so both send the same command for the
// same user.
void CityWindow::_processCheatCommand() {
  UserCommand command("EnableCheats", _getUser());
  processCommand(&command);
}

e_evResult CityWindow::_inp_EnableCheats(const ieButton*) {
  if (!m_cityView) return EV_RESULT_NONE;
  _processCheatCommand();
  return EV_RESULT_HANDLED;
}

// Centres the view on a cell at the event's zoom. Unlike the input functions it works while an
// overlay window is open.
e_evResult CityWindow::_onMoveViewToCell(const evMoveViewToCell* ev) {
  if (!m_cityView || !ev) return EV_RESULT_HANDLED;
  m_cityView->zoomToCell(ev->m_zoom, Vec2i(ev->m_cellX, ev->m_cellZ));
  if (g_city && g_city->IsTracing()) {
    const Vec2i centre = m_cityView->getCenterCell();
    g_city->_trace("day %u view centre %d,%d", g_city->GetSimDate().DayNumber(), centre.x, centre.y);
  }
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::_onCityViewMoved(const Event_voCity_ViewUpdated*) {
  // Catches view changes that do not come from this window's input functions, so _updateCamera
  // also waits for those to stop.
  m_viewMoved = true;
  return EV_RESULT_NONE;
}

// Decides when the camera is at rest. Unlocked, a moved view first has its flag cleared, and only
// a following frame without movement calls lockDirtyView, so the view is not released between two
// steps of a pan.
void CityWindow::_updateCamera(float dt) {
  if (hasState(STATE_CURSOR_FOCUS_LOCKED)) {
    if (m_viewMoved && m_gestureActive) {
      m_focusReleaseTime += dt;
      // The view moved but no touch event came for half a second: the focus is released even
      // though the primary finger has not been seen to lift.
      if (m_focusReleaseTime > 0.5f) _setLockCursorFocus(false);
    }
    if (!m_viewMoved && m_cityView->isLocked()) m_cityView->lockDirtyView(false, false);
  } else if (m_viewMoved) {
    m_viewMoved = false;
  } else if (m_cityView->isLocked()) {
    m_cityView->lockDirtyView(false, false);
  }
}

// Counts frames with a hard shake. Gaps under 0.25 s keep the count, so the sixth such frame sends
// the cheat command; a longer pause starts again from zero.
void CityWindow::_updateShake(float dt) {
  m_shakeTimer += dt;
  if (m_shakeTimer >= 0.25f) m_shakeCount = 0;
  if (m_shakeDetected) {
    ++m_shakeCount;
    m_shakeTimer = 0.0f;
    if (m_shakeCount > 5) {
      // The timer is put back to its limit and the count to zero, so another command needs six new
      // shakes.
      m_shakeTimer = 0.25f;
      m_shakeCount = 0;
      _processCheatCommand();
    }
  }
  // Cleared once a frame, so several accelerometer events within a frame count as one shake.
  m_shakeDetected = false;
}

// ---------------------------------------------------------------------------
// The frame.

bool CityWindow::_update(float seconds) {
  // The tool waits while a pass of the city is pending, since its update could change the city in
  // the middle of that pass.
  if (m_activeTool && !(g_city && g_city->IsPassPending())) m_activeTool->update(seconds);
  // The camera and shake steps use m_cityView without testing it, so this test must stay around
  // them.
  if (m_cityView) {
    _updateCamera(seconds);
    _updateShake(seconds);
  }
  _updateDate();
  _updateGameSpeed();
  if (shown(m_seasonOverlay)) _updateSeasonOverlay(seconds);
  _updateCompass();
  _updateEnabling();
  _updateAnimatedValues(seconds);
  _updateUnlockables();
  _updateColorKey();
  return uiGameWindow::_update(seconds);
}

// Moves value a tenth of the way to target, by at least 1 and at most kMaxCountStep. From 0 to
// 1234 the first step is 123; from 100 down to 50 it is 5, giving 95; with a gap under 20 it goes
// by ones, so the target is reached exactly.
long long CityWindow::_countStep(long long value, long long target) {
  if (value == target) return target;
  // The gap is taken unsigned, because a signed difference could overflow when the two values lie
  // far apart on both sides of zero.
  const unsigned long long gap = value < target ? (unsigned long long)target - (unsigned long long)value
                                                : (unsigned long long)value - (unsigned long long)target;
  unsigned long long step = gap / 10;
  if (step < 1) step = 1;
  if (step > (unsigned long long)kMaxCountStep) step = kMaxCountStep;
  return value < target ? value + (long long)step : value - (long long)step;
}

namespace {
template <class T>
void count(T& value, T target, float& stepTime, float period, float dt) {
  if (value == target) return;
  stepTime += dt;
  while (stepTime >= period && value != target) {
    stepTime -= period;
    value = static_cast<T>(CityWindow::_countStep(value, target));
  }
}
}  // namespace

// Reads the targets afresh each frame and lets the displayed numbers follow. With no city the
// numbers stand still.
void CityWindow::_updateAnimatedValues(float dt) {
  goCity* city = g_city;
  if (!city) return;
  if (const goBudgetLayer* budget = city->GetBudgetLayer()) m_targetFunds = budget->GetTotalFunds();
  const Session::GameData* data =
      city->getSession() ? hxCast<Session::GameData>(city->getSession()->getGameData()) : nullptr;
  if (data) m_targetPopulation = data->m_population;
  // Without an active tool the cost target keeps its last value.
  if (m_activeTool) m_targetCost = static_cast<long long>(m_activeTool->getCost());
  count(m_totalFunds, m_targetFunds, m_fundsStepTime, kCountPeriod, dt);
  count(m_population, m_targetPopulation, m_populationStepTime, kCountPeriod, dt);
  count(m_currentCost, m_targetCost, m_costStepTime, kCostCountPeriod, dt);
}

// The date gives way to the build cost panel. It is rewritten only when the day number changes, so
// most frames stop at the comparison.
void CityWindow::_updateDate() {
  if (!m_dateContainer || !m_buildCostPanel || !m_tooltipSlot) return;
  if (shown(m_buildCostPanel)) {
    show(m_dateContainer, false, true);
    return;
  }
  show(m_dateContainer, true, true);
  if (!g_city) return;
  const cRZDate date = g_city->GetSimDate();
  const unsigned int day = date.DayNumber();
  if (day == m_shownDate) return;
  m_shownDate = day;
  // Room for ten characters and the terminator.
  char text[11] = {0};
  hxLang::date(date.DayOfMonth(), date.Month(), date.Year(), text, sizeof(text));
  size_t i = 0;
  // Each text element shows one character, in the order the container holds them. At the end of
  // the date the index stops, so the remaining elements are blanked.
  for (uiText* t = m_dateContainer->findChild<uiText>(); t; t = m_dateContainer->findChild<uiText>(t)) {
    char one[2] = {i < sizeof(text) ? text[i] : '\0', '\0'};
    t->setText(one);
    if (one[0]) ++i;
  }
}

void CityWindow::_updateCompass() {
  for (uiSprite* icon : m_directionIcons)
    if (!icon) return;
  // Maps the rotation to the icon drawn opaque: rotation 1 picks index 3, the fourth icon, and
  // rotation 3 picks index 1. Values outside 0 to 3 fall back to the first.
  static const int kOpaque[4] = {0, 3, 2, 1};
  const int rotation = static_cast<int>(sg::mCurrentRotation);
  const int opaque = (rotation >= 0 && rotation < 4) ? kOpaque[rotation] : 0;
  for (int i = 0; i < 4; ++i) m_directionIcons[i]->setColor(i == opaque ? kWhite : kHalfWhite);
}

void CityWindow::_updateEnabling() {
  // In a tutorial these controls were set up by the TutorialEnabled sweep, and a per-frame update
  // would overwrite it.
  if (!g_game || _isTutorial()) return;
  if (m_powerLines) m_powerLines->setEnabled(!g_game->m_autoPowerLine);
  // The speed menu is locked during a disaster and while querying, and comes back by itself on the
  // first frame after both are over.
  _enableGameSpeed(!m_disasterActive && !(m_queryToggle && m_queryToggle->isToggled()));
}

void CityWindow::_enableGameSpeed(bool enabled) {
  if (!m_gameSpeedMenu) return;
  m_gameSpeedMenu->setEnabled(enabled);
  if (m_speedItems) m_speedItems->setEnabled(enabled);
}

void CityWindow::_updateUnlockables() {
  goCity* city = g_city;
  // Waits for both the transportation advisor and the disaster layer, as the lines below use them
  // without a test.
  if (!city || !city->m_advisorTransportation || !city->GetDisasterLayer()) return;
  if (m_airportItem) m_airportItem->setEnabled(city->m_advisorTransportation->InventionAvailable(goAdvisorForTransportation::kInvention3));
  if (m_busStopItem) m_busStopItem->setEnabled(city->m_advisorTransportation->InventionAvailable(goAdvisorForTransportation::kInvention2));
  // The warning button is off for as long as the emergency mode lasts.
  if (m_warningSystem) m_warningSystem->setEnabled(!city->GetDisasterLayer()->IsEmergencyMode());
}

namespace {
// The swatches of the colour key: the codes they show, left to right, and
// whether the scale's low code means much of the quantity (crime, pollution:
// the overlay colours the worst cells with code 0).
struct ColorKey {
  uint16_t codes[6];
  bool lowMeansHigh;
  bool labelled;
};
// Six codes spread almost evenly over 0 to 31, so the swatches run through the whole scale.
constexpr ColorKey kScaleKey{{0, 6, 12, 19, 25, 31}, false, true};
ColorKey colorKeyOf(voCity::e_Overlay overlay) {
  switch (overlay) {
    case voCity::OVERLAY_ZONES: return {{0x1A, 0x1D, 0x17, 0x1E, 0x1F, 0x20}, false, false};
    // Three swatches at each end of the range: these overlays are drawn as two states, not as a
    // gradual scale.
    case voCity::OVERLAY_POWER: return {{0, 0, 0, 31, 31, 31}, false, true};
    case voCity::OVERLAY_WATER: return {{45, 45, 45, 44, 44, 44}, false, true};
    case voCity::OVERLAY_LAND_VALUE: return kScaleKey;
    default: {
      ColorKey k = kScaleKey;
      k.lowMeansHigh = true;
      return k;
    }
  }
}
}  // namespace

void CityWindow::_updateColorKey() {
  const voCity::e_Overlay overlay = m_cityView ? m_cityView->getActiveOverlay() : voCity::OVERLAY_NONE;
  // Compares with the overlay last drawn, so the searches and text changes below run only on a
  // change. While m_colorKey is missing nothing is recorded.
  if (int(overlay) == m_keyOverlay || !m_colorKey) return;
  m_keyOverlay = int(overlay);
  if (overlay == voCity::OVERLAY_NONE) {
    show(m_colorKey, false, false);
    return;
  }
  show(m_colorKey, true, true);
  // The texts are the string table's keys, translated when drawn;
  // "OVERLAY_LAND_VALUE" is named by "OVERLAY_NAME_LAND_VALUE".
  const char* name = voCity::s_cvt_e_Overlay_.nameOf(int(overlay));
  char key[64];
  // Skips the eight characters of \"OVERLAY_\", so \"OVERLAY_POWER\" gives \"OVERLAY_NAME_POWER\".
  // A missing name or one of eight characters or fewer gives \"OVERLAY_NAME_NONE\".
  std::snprintf(key, sizeof key, "OVERLAY_NAME_%s", name && std::strlen(name) > 8 ? name + 8 : "NONE");
  if (uiText* text = findIn<uiText>(m_colorKey, "...Name")) text->setText(key);
  const ColorKey k = colorKeyOf(overlay);
  uiText* low = findIn<uiText>(m_colorKey, "...Low");
  uiText* high = findIn<uiText>(m_colorKey, "...High");
  show(low, k.labelled, false);
  show(high, k.labelled, false);
  // The captions swap when low codes stand for much, so the text still names the colour beside it
  // correctly.
  if (low) low->setText(k.lowMeansHigh ? "HUD_KEY_HIGH" : "HUD_KEY_LOW");
  if (high) high->setText(k.lowMeansHigh ? "HUD_KEY_LOW" : "HUD_KEY_HIGH");
  const uint8_t palette = voCity::_overlayPalette(overlay);
  for (int i = 0; i < 6; ++i) {
    char path[24];
    std::snprintf(path, sizeof path, "...Swatch%d", i);
    uiElement* swatch = findIn<uiElement>(m_colorKey, path);
    if (!swatch) continue;
    RGBAf colour{0.0f, 0.0f, 0.0f, 0.0f};
    if (goCity* city = g_city) city->getColorFromPalette(palette, k.codes[i], 0, colour);
    // Forced opaque whatever the palette gave; without a city the swatch is plain black.
    colour.a = 1.0f;
    swatch->setColor(colour);
  }
}

void CityWindow::_onActivateInput() {
  uiGameWindow::_onActivateInput();
  // Lifts only the pause made by _onDeactivateInput. The flag is cleared even without a city, so
  // an old pause is not taken off a later city.
  if (m_pausedByInput) {
    if (g_city) g_city->InternalUnpause();
    m_pausedByInput = false;
  }
}

void CityWindow::_onDeactivateInput() {
  uiGameWindow::_onDeactivateInput();
  _hideEffectFrames();  // a dialog now holds the input: nothing drawn over it
  // The flag keeps a second loss of input from pausing twice, which the single unpause on return
  // would not balance.
  if (g_city && !m_pausedByInput) {
    g_city->InternalPause();
    m_pausedByInput = true;
  }
}

// ---------------------------------------------------------------------------
// HUD toggles and buttons.

e_evResult CityWindow::_onMiniToggleChanged(const ceValueChanged*) {
  if (!m_miniToggle || !m_maxiToggle || !m_hud) return EV_RESULT_HANDLED;
  const bool on = m_miniToggle->isToggled();
  show(m_hud, on, true);
  show(m_maxiToggle, !on, true);
  // Sets Maxi only when both toggles agree, and _onMaxiToggleChanged flips Mini under the same
  // test. Once they differ neither handler touches the other, so the exchange ends.
  if (m_maxiToggle->isToggled() == on) m_maxiToggle->setToggled(!on, nullptr);
  // Hiding or showing the HUD also ends the query toggle.
  if (m_queryToggle && m_queryToggle->isToggled()) m_queryToggle->setToggled(false, nullptr);
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::_onMaxiToggleChanged(const ceValueChanged*) {
  if (m_miniToggle && m_maxiToggle && m_miniToggle->isToggled() == m_maxiToggle->isToggled())
    m_miniToggle->setToggled(!m_miniToggle->isToggled(), nullptr);
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::_onGridToggleChanged(const ceValueChanged*) {
  if (m_cityView && m_gridToggle) m_cityView->setShowGrid(m_gridToggle->isToggled());
  return EV_RESULT_NONE;
}

e_evResult CityWindow::_onUndergroundToggleChanged(const ceValueChanged*) {
  if (!m_undergroundToggle) return EV_RESULT_NONE;
  const bool on = m_undergroundToggle->isToggled();
  // Passes no ghosting here; a tool armed later sets its own through setActiveView.
  if (m_cityView) m_cityView->setActiveView(on ? voCity::VIEW_PLUMBING : voCity::VIEW_SURFACE, false);
  if (on) {
    toggle(m_powerOverlayToggle, false);
    toggle(m_waterOverlayToggle, false);
  }
  return EV_RESULT_NONE;
}

namespace {
// An overlay toggle: on makes its overlay active and switches the other two
// toggles off; off clears its overlay when that is the active one.
void overlayToggle(voCity* view, uiToggle* self, voCity::e_Overlay overlay, uiToggle* other, uiToggle* underground) {
  if (!self) return;
  if (self->isToggled()) {
    // The new overlay is set before the other toggle goes off. If that runs the other handler, it
    // finds its overlay no longer active and does not clear the new one.
    if (view) view->setActiveOverlay(overlay);
    toggle(other, false);
    toggle(underground, false);
  } else if (view && view->getActiveOverlay() == overlay) {
    view->setActiveOverlay(voCity::OVERLAY_NONE);
  }
}
}  // namespace

e_evResult CityWindow::_onPowerOverlayToggleChanged(const ceValueChanged*) {
  overlayToggle(m_cityView, m_powerOverlayToggle, voCity::OVERLAY_POWER, m_waterOverlayToggle, m_undergroundToggle);
  return EV_RESULT_NONE;
}

e_evResult CityWindow::_onWaterOverlayToggleChanged(const ceValueChanged*) {
  overlayToggle(m_cityView, m_waterOverlayToggle, voCity::OVERLAY_WATER, m_powerOverlayToggle, m_undergroundToggle);
  return EV_RESULT_NONE;
}

e_evResult CityWindow::_onQueryToggleChanged(const ceValueChanged*) {
  // The basic tools and the query toggle exclude each other on screen.
  if (m_queryToggle) show(m_basicTools, !m_queryToggle->isToggled(), true);
  return EV_RESULT_NONE;
}

e_evResult CityWindow::_onRotateRightButtonSelected(const ceSelected*) {
  if (m_cityView) m_cityView->RotateRight();
  return EV_RESULT_NONE;
}

e_evResult CityWindow::_onRotateLeftButtonSelected(const ceSelected*) {
  if (m_cityView) m_cityView->RotateLeft();
  return EV_RESULT_NONE;
}

// Brings the toggles in line with an overlay chosen elsewhere and does not set the overlay itself.
// For water: water on, power off, underground off. With no overlay the underground toggle keeps
// its state.
void CityWindow::ToggleOverlayButtons(voCity::e_Overlay overlay) {
  toggle(m_waterOverlayToggle, overlay == voCity::OVERLAY_WATER);
  toggle(m_powerOverlayToggle, overlay == voCity::OVERLAY_POWER);
  if (overlay != voCity::OVERLAY_NONE) toggle(m_undergroundToggle, false);
}

e_evResult CityWindow::_onGameSpeedChanged(const ceSelected* ev) {
  uiListItem* item = ev ? hxCast<uiListItem>(ev->source) : nullptr;
  if (!m_gameSpeedMenu || !item) return EV_RESULT_HANDLED;
  int speed = 0;
  if (!GameWindow::readEnum(item->getValue(), s_cvt_tGameSpeed_, speed)) return EV_RESULT_HANDLED;
  uiSprite* sprites[4];
  // The sprites are looked up before the speed is set, so an item or menu without its pictures
  // changes neither the city nor the display.
  if (!_speedSprites(item, sprites)) return EV_RESULT_HANDLED;
  if (g_city) g_city->setSimSpeed(static_cast<tGameSpeed>(speed));
  // The closed menu shows the chosen speed.
  _showGameSpeed(sprites);
  // Recorded here so that _updateGameSpeed does not redo the same drawing on the next frame.
  m_shownSpeed = speed;
  return EV_RESULT_HANDLED;
}

// Fills index 0 with the item's idle picture and 1 to 3 with the closed menu's idle, pressed and
// disabled ones. True only when the four exist, which _showGameSpeed relies on.
bool CityWindow::_speedSprites(uiListItem* item, uiSprite* (&sprites)[4]) {
  sprites[0] = item ? findIn<uiSprite>(item, "...Idle") : nullptr;
  sprites[1] = m_gameSpeedMenu ? findIn<uiSprite>(m_gameSpeedMenu, "...Idle") : nullptr;
  sprites[2] = m_gameSpeedMenu ? findIn<uiSprite>(m_gameSpeedMenu, "...Pressed") : nullptr;
  sprites[3] = m_gameSpeedMenu ? findIn<uiSprite>(m_gameSpeedMenu, "...Disabled") : nullptr;
  return sprites[0] && sprites[1] && sprites[2] && sprites[3];
}

void CityWindow::_showGameSpeed(uiSprite* const (&sprites)[4]) {
  const char* itemAnim = sprites[0]->getAnim();
  // The closed menu uses the item's animation name with a suffix: \"fast\" on the item becomes
  // \"fast_bot\" on the three menu pictures.
  const std::string anim = std::string(itemAnim ? itemAnim : "") + "_bot";
  for (int i = 1; i < 4; ++i) sprites[i]->setAnim(anim.c_str());
}

// Follows speed changes that did not come from the menu, by finding the item whose value equals
// the city's speed.
void CityWindow::_updateGameSpeed() {
  if (!g_city || !m_gameSpeedMenu) return;
  const int speed = static_cast<int>(g_city->GetSimSpeed());
  if (speed == m_shownSpeed) return;
  m_shownSpeed = speed;  // a speed without an item keeps the menu as it is
  uiControl* menu = findIn<uiControl>(this, "...Speed_Menu");
  if (!menu) return;
  for (uiListItem* item = menu->findChild<uiListItem>(); item; item = menu->findChild<uiListItem>(item)) {
    int value = 0;
    uiSprite* sprites[4];
    if (GameWindow::readEnum(item->getValue(), s_cvt_tGameSpeed_, value) && value == speed) {
      if (_speedSprites(item, sprites)) _showGameSpeed(sprites);
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Seasons, weather and disasters.

void CityWindow::_showFrame(int which, float time, float overlayTime) {
  // Shows the overlay and one of its frames. time is how long the frame stays; overlayTime is how
  // long the overlay stays after the frames are hidden. For a missing frame the times are left
  // unchanged.
  show(m_seasonOverlay, true, true);
  EffectFrame& f = m_effectFrames[which];
  if (!f.frame) return;
  show(f.frame, true, true);
  f.time = time;
  m_seasonOverlayTime = overlayTime;
}

e_evResult CityWindow::_onNewSeason(const geNewSeason*) {
  if (!m_seasonOverlay) return EV_RESULT_HANDLED;
  // Frames from an earlier effect are hidden first, so the new season is not drawn together with
  // old weather.
  if (shown(m_seasonOverlay))
    for (EffectFrame& f : m_effectFrames) show(f.frame, false, false);
  int frame = FRAME_AUTUMN;
  if (goCity* city = g_city) {
    // The city's seasons are numbered from spring as 0 to winter as 3. Without a city, or for
    // another number, the autumn frame is used and no sound is played.
    switch (city->GetSeason()) {
      case 2: city->playManagedSound(kRaroTransitionAutumn); frame = FRAME_AUTUMN; break;
      case 3: city->playManagedSound(kRaroTransitionWinter); frame = FRAME_WINTER; break;
      case 0: city->playManagedSound(kRaroTransitionSpring); frame = FRAME_SPRING; break;
      case 1: city->playManagedSound(kRaroTransitionSummer); frame = FRAME_SUMMER; break;
      default: break;
    }
  }
  _showFrame(frame, 10.0f, 0.0f);
  return EV_RESULT_HANDLED;
}

// Ends effects at once and clears their times, so a frame shown later does not inherit an old
// countdown.
void CityWindow::_hideEffectFrames() {
  if (!m_seasonOverlay) return;
  for (EffectFrame& f : m_effectFrames) {
    show(f.frame, false, false);
    f.time = 0.0f;
  }
  m_seasonOverlayTime = 0.0f;
  show(m_seasonOverlay, false, false);
}

// Counts the shown frames down and then the overlay. A blizzard runs 6 s, and once its frame no
// longer reads as shown the overlay waits another 2 s before it is hidden.
void CityWindow::_updateSeasonOverlay(float dt) {
  bool anyShown = false;
  for (EffectFrame& f : m_effectFrames) {
    if (!f.frame || !shown(f.frame)) continue;
    anyShown = true;
    f.time -= dt;
    if (f.time <= 0.0f) show(f.frame, false, true);
  }
  if (!anyShown) {
    m_seasonOverlayTime -= dt;
    if (m_seasonOverlayTime <= 0.0f) show(m_seasonOverlay, false, false);
  }
}

void CityWindow::playHeatWaveAnim() {
  // A heat wave has no frame of its own and borrows the summer one.
  if (m_seasonOverlay) _showFrame(FRAME_SUMMER, 10.0f, 0.0f);
}

void CityWindow::playInsectPlagueAnim() {
  if (m_seasonOverlay) _showFrame(FRAME_INSECT_PLAGUE, 6.0f, 2.0f);
}

void CityWindow::playBlizzardAnim() {
  if (!m_seasonOverlay) return;
  if (uiFrame* f = m_effectFrames[FRAME_BLIZZARD].frame) {
    // The storm shares this frame and darkens its fog, so both colours are set back to white
    // before the blizzard is shown.
    if (m_fogSprite) m_fogSprite->setColor(kWhite);
    f->setColor(kWhite);
  }
  _showFrame(FRAME_BLIZZARD, 6.0f, 2.0f);
}

// Uses the blizzard frame with its fog turned nearly black. setElectricalStormColor works on the
// same frame and sprite, so the two must keep to one frame.
void CityWindow::playElectricalStormAnim() {
  if (!m_seasonOverlay) return;
  if (uiFrame* f = m_effectFrames[FRAME_BLIZZARD].frame) {
    if (m_fogSprite) m_fogSprite->setColor(RGBAf(0.1f, 0.1f, 0.1f, 1.0f));
    f->setColor(kWhite);
  }
  _showFrame(FRAME_BLIZZARD, 6.0f, 2.0f);
}

void CityWindow::setElectricalStormColor(const RGBAf& frameColour, const RGBAf& fogColour) {
  uiFrame* f = m_effectFrames[FRAME_BLIZZARD].frame;
  if (!f) return;
  if (m_fogSprite) m_fogSprite->setColor(fogColour);
  f->setColor(frameColour);
}

e_evResult CityWindow::_onDisasterStateChanged(const geDisasterStateChanged* ev) {
  m_disasterActive = ev && ev->running;
  if (m_goToDisaster) {
    show(m_goToDisaster, m_disasterActive, true);
    // Removed first, so repeated state events leave a single flash effect on the button.
    m_goToDisaster->removeEffect(LayoutEffect::kFlash);
    m_goToDisaster->addEffect(LayoutEffect::kFlash);
  }
  _enableGameSpeed(!m_disasterActive);
  return EV_RESULT_HANDLED;
}

// During a disaster the button stays for an idle HUD, the query tool and the crew dispatch tool;
// other tools hide it. setActiveTool calls this last, when m_activeTool is already the new tool.
void CityWindow::_updateGoToDisasterButton() {
  if (!m_goToDisaster) return;
  const bool showIt = m_disasterActive && (!m_activeTool || isTool(m_activeTool, kQueryTool) ||
                                          isTool(m_activeTool, kDispatchCrewTool));
  show(m_goToDisaster, showIt, true);
  m_goToDisaster->addEffect(LayoutEffect::kFlash);
}

e_evResult CityWindow::_onShakeCity(const goCity::geShakeCity* ev) {
  if (!ev) return EV_RESULT_NONE;
  if (uiElement* container = static_cast<uiElement*>(_find(&uiCityContainer::s_typeInfo, nullptr))) {
    // The offset is added to the container's present position, so successive shakes accumulate;
    // the sender has to send offsets that cancel out to bring the view back.
    const Vec3f p = container->getPosition();
    container->setPosition(Vec3f(p.x + float(ev->offset.x), p.y + float(ev->offset.y), p.z));
    if (g_city)
      g_city->_trace("day %u view shaken to %.0f,%.0f", g_city->GetSimDate().DayNumber(), double(p.x) + ev->offset.x,
                     double(p.y) + ev->offset.y);
  }
  return EV_RESULT_HANDLED;
}

e_evResult CityWindow::_onDisasterButtonSelected(const ceSelected* ev) {
  uiValueControl* control = ev ? hxCast<uiValueControl>(ev->source) : nullptr;
  int type = 0;
  // A disaster is attempted only when the button's value reads as a disaster type and the city has
  // its layer; the menus close in either case.
  if (control && GameWindow::readEnum(control->getValue(), s_cvt_e_DisasterType_, type) && g_city &&
      g_city->GetDisasterLayer())
    g_city->GetDisasterLayer()->AttemptDisasterStart(static_cast<e_DisasterType>(type));
  closeMenus();
  return EV_RESULT_HANDLED;
}

// Turns the tap into a global event and passes the listeners' answer back as the result of the
// tap.
e_evResult CityWindow::_onGotoDisasterButtonSelected(const ceSelected*) {
  evGotoNextDisaster ev;
  return GlobalEventManager::Dispatch(&ev);
}

e_evResult CityWindow::_onEWSSelected(const ceSelected*) {
  evEmergencyWarningSystem ev;
  return GlobalEventManager::Dispatch(&ev);
}

e_evResult CityWindow::_onNewDay(const geNewDay*) { return EV_RESULT_HANDLED; }
e_evResult CityWindow::_onNewWeek(const geNewWeek*) { return EV_RESULT_HANDLED; }
e_evResult CityWindow::_onNewYear(const geNewYear*) { return EV_RESULT_HANDLED; }

e_evResult CityWindow::_onNewMonth(const geNewMonth*) {
  addEffect(LayoutEffect::kDatePulse);
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
