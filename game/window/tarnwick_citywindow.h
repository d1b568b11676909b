// The main game screen: the window that shows the city view under its
// heads-up display, owns the one active city tool, turns touches into camera
// moves or tool input, keeps the HUD's counters, date, compass and controls in
// step with the city and the tool, plays the season and weather effects, and
// hosts the building catalogue, the query window and the overlay chooser.
#pragma once

#include "engine/ui/uiButton.h"
#include "engine/ui/uiGameWindow.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiToggle.h"
#include "game/city/tarnwick_gocity.h"
#include "game/view/tarnwick_vocity.h"
#include "math/Vec2f.h"
#include "platform/file/File.h"
#include "platform/state/State.h"

class ceSelected;
class ceValueChanged;
class ieAccelerometer;
class ieAnalog;
class ieAnalogAxes;
class ieButton;
class ieTouchScreen;
class uiContainer;
class uiFrame;
class uiMenu;
class uiSprite;
class uiTooltipSlot;
struct RGBAf;

namespace Tarnwick {

class BuildingSelectWindow;
class CityTool;
class MapDataWindow;
class QueryWindow;
class evMoveViewToCell;
class evShowAdviceDialog;
class evShowPetitionerDialog;
class geDisasterStateChanged;

// Tool controls: each names the city tool class it arms ("ToolClass") and the
// view the city view takes while that tool is active ("DefaultView").
class CityToolItem : public uiListItem {
  HX_CLASS(CityToolItem)
public:
  CityToolItem() {}
  const Class* m_toolClass = nullptr;                  // "ToolClass"
  voCity::e_View m_defaultView = voCity::VIEW_SURFACE;  // "DefaultView"
};
class CityToolButton : public uiButton {
  HX_CLASS(CityToolButton)
public:
  CityToolButton() {}
  const Class* m_toolClass = nullptr;
  voCity::e_View m_defaultView = voCity::VIEW_SURFACE;
};
class CityToolToggle : public uiToggle {
  HX_CLASS(CityToolToggle)
public:
  CityToolToggle() {}
  const Class* m_toolClass = nullptr;
  voCity::e_View m_defaultView = voCity::VIEW_SURFACE;
};
// A button whose control value is the disaster type it starts.
class CityDisasterButton : public uiButton {
  HX_CLASS(CityDisasterButton)
public:
  CityDisasterButton() {}
};
// The HUD's rotate-right button. It turns nothing itself: the city window
// turns the view a quarter to the right when the button is selected, as it
// turns it left for the rotate-left button.
class CityRotateButton : public uiButton {
  HX_CLASS(CityRotateButton)
public:
  CityRotateButton() {}
};

class CityWindow : public uiGameWindow {
  HX_CLASS(CityWindow)
  HX_MEMORY_CATEGORY(MEM_MAIN)
  HX_INPUT_CONTEXT(inp_cursor)
  HX_INPUT_CONTEXT(inp_window)
public:
  // Frames of the season overlay, in timing order.
  enum e_EffectFrame {
    FRAME_AUTUMN = 0,
    FRAME_WINTER,
    FRAME_SPRING,
    FRAME_SUMMER,
    FRAME_BLIZZARD,
    FRAME_ELECTRICAL_STORM,
    FRAME_INSECT_PLAGUE,
    FRAME_COUNT
  };
  // Counting periods of the HUD counters, seconds per step.
  static constexpr float kCountPeriod = 0.0125f;
  static constexpr float kCostCountPeriod = 0.0025f;
  static constexpr long long kMaxCountStep = 100000000;
  static constexpr int kNoSpeedShown = -2;  // below every game speed

  CityWindow();
  // Destroys the active tool and gives back a pause count still held.
  ~CityWindow() override;
  // Ends the active tool, then destroys the window with its elements.
  void destroy() override;

  // --- what other parts call ----------------------------------------------
  // Binds (or, with null, unbinds) the city view and the HUD.
  void setCity(voCity* view);
  // Replaces the active tool (null clears it); the window owns `tool`.
  void setActiveTool(CityTool* tool);
  void SetOverlayVisible(bool open, bool touchControls, bool keepQuery);
  void endTutorial();
  void returnToMenuState(const char* state);
  void ToggleOverlayButtons(voCity::e_Overlay overlay);
  void playHeatWaveAnim();
  void playInsectPlagueAnim();
  void playBlizzardAnim();
  void playElectricalStormAnim();
  void setElectricalStormColor(const RGBAf& frameColour, const RGBAf& fogColour);
  // Opens the query window on the query tool's target (the tool passes no
  // event); 1, also without a query window.
  e_evResult ShowWindow_Query(const StateEvent* ev);

  // --- state functions -----------------------------------------------------
  e_evResult SetActiveTool(const StateEvent* ev);
  e_evResult View_Layer_Toggle(const StateEvent* ev);
  e_evResult View_Grid_Toggle(const StateEvent* ev);
  e_evResult View_ShowGraph_ResPopHistory(const StateEvent* ev);
  e_evResult View_ShowDemand_RCI(const StateEvent* ev);
  e_evResult View_ShowScenarioInfo(const StateEvent* ev);
  e_evResult ShowWindow_BuildingSelect(const StateEvent* ev);
  e_evResult ShowWindow_MapData(const StateEvent* ev);
  e_evResult CleanUp_CityWindow(const StateEvent* ev);

  // --- handlers --------------------------------------------------------------
  e_evResult _onToolItemSelected(const ceSelected* ev);
  // A control that opens a building catalogue: the building tool the
  // catalogue arms takes this control's icon, not the last tool's.
  e_evResult _onCatalogueControlSelected(const ceSelected* ev);
  e_evResult _onToolButtonSelected(const ceSelected* ev);
  e_evResult _onToolToggleChanged(const ceValueChanged* ev);
  e_evResult _onCancelToolSelected(const ceSelected* ev);
  e_evResult _onWindowContinue(const ceSelected* ev);
  e_evResult _onWindowBack(const ceSelected* ev);
  e_evResult _onGameSpeedChanged(const ceSelected* ev);
  e_evResult _onMiniToggleChanged(const ceValueChanged* ev);
  e_evResult _onMaxiToggleChanged(const ceValueChanged* ev);
  e_evResult _onGridToggleChanged(const ceValueChanged* ev);
  e_evResult _onUndergroundToggleChanged(const ceValueChanged* ev);
  e_evResult _onPowerOverlayToggleChanged(const ceValueChanged* ev);
  e_evResult _onWaterOverlayToggleChanged(const ceValueChanged* ev);
  e_evResult _onQueryToggleChanged(const ceValueChanged* ev);
  e_evResult _onRotateRightButtonSelected(const ceSelected* ev);
  e_evResult _onRotateLeftButtonSelected(const ceSelected* ev);
  e_evResult _onDisasterButtonSelected(const ceSelected* ev);
  e_evResult _onGotoDisasterButtonSelected(const ceSelected* ev);
  e_evResult _onEWSSelected(const ceSelected* ev);
  e_evResult _onDisasterStateChanged(const geDisasterStateChanged* ev);
  e_evResult _onNewDay(const geNewDay* ev);
  e_evResult _onNewWeek(const geNewWeek* ev);
  e_evResult _onNewMonth(const geNewMonth* ev);
  e_evResult _onNewYear(const geNewYear* ev);
  e_evResult _onNewSeason(const geNewSeason* ev);
  e_evResult _onShakeCity(const goCity::geShakeCity* ev);
  e_evResult _onShowAdviceDialog(const evShowAdviceDialog* ev);
  e_evResult _onShowPetitionerDialog(const evShowPetitionerDialog* ev);
  e_evResult _onMoveViewToCell(const evMoveViewToCell* ev);
  // Any pan or zoom of the city view, whoever made it, counts as camera
  // movement this frame: the view keeps its cached pictures until a frame
  // passes without one.
  e_evResult _onCityViewMoved(const Event_voCity_ViewUpdated* ev);

  // --- input -----------------------------------------------------------------
  e_evResult _inp_Accelerate(const ieAccelerometer* ev);
  e_evResult _inp_EnableCheats(const ieButton* ev);
  e_evResult _inp_SelectCell(const ieButton* ev);
  e_evResult _inp_MoveCursor(const ieAnalogAxes* ev);
  e_evResult _inp_AutoZoomCity(const ieButton* ev);
  e_evResult _inp_PanCity(const ieAnalogAxes* ev);
  e_evResult _inp_ZoomCity(const ieAnalog* ev);
  e_evResult _inp_TouchScreen(const ieTouchScreen* ev);
  void _panCity(const Vec2f& current, const Vec2f& previous);

  // --- frame -------------------------------------------------------------------
  bool _keepUpdating() const override { return true; }
  bool _update(float seconds) override;
  void _onActivateInput() override;
  void _onDeactivateInput() override;
  // The counters' step towards their targets (public for the HUD's tests).
  void _updateAnimatedValues(float dt);
  static long long _countStep(long long value, long long target);

  // --- read by tests and tools ------------------------------------------------
  voCity* getCityView() const { return m_cityView; }
  CityTool* getActiveTool() const { return m_activeTool; }
  // The bar shown while a tool is active (its confirm, cancel, back and
  // options buttons and the active tool's icon), kept from the layout.
  uiContainer* getToolBar() const { return m_toolActive; }
  // The sprite showing the current tool ("...Current_Tool"), kept from the
  // layout; null without one.
  uiSprite* getCurrentToolIcon() const { return m_currentToolIcon; }
  uiControl* getArmingControl() const { return m_armingControl; }
  bool isOverlayWindowOpen() const { return m_overlayWindowOpen; }
  bool isPausedByInput() const { return m_pausedByInput; }
  bool isToolInputActive() const { return m_toolInputActive; }
  bool isDisasterActive() const { return m_disasterActive; }
  BuildingSelectWindow* getBuildingSelectWindow() const { return m_buildingSelectWindow; }
  MapDataWindow* getMapDataWindow() const { return m_mapDataWindow; }
  QueryWindow* getQueryWindow() const { return m_queryWindow; }
  // The graph request "View_ShowGraph_ResPopHistory" leaves for the graph
  // window, which shows the population graph and clears it.
  bool hasGraphRequest() const { return m_graphRequest; }
  void clearGraphRequest() { m_graphRequest = false; }
  uiFrame* getSeasonOverlay() const { return m_seasonOverlay; }
  uiFrame* getEffectFrame(int i) const { return (i >= 0 && i < FRAME_COUNT) ? m_effectFrames[i].frame : nullptr; }
  float getEffectTime(int i) const { return (i >= 0 && i < FRAME_COUNT) ? m_effectFrames[i].time : 0.0f; }
  float getSeasonOverlayTime() const { return m_seasonOverlayTime; }
  int getRotationDone() const { return m_rotationDone; }

  long long m_totalFunds;           // "TotalFunds"
  int m_population;                 // "Population"
  long long m_currentCost;          // "CurrentCost"
  HX_FILE_REF m_seasonOverlayFile;  // "SeasonOverlayFile"
  HX_FILE_REF m_buildingOverlayFile;
  HX_FILE_REF m_queryOverlayFile;
  HX_FILE_REF m_mapDataOverlayFile;

private:
  struct EffectFrame {
    float time;
    uiFrame* frame;
  };

  uiHierarchy* _rootHierarchy();
  bool _isTutorial() const;  // a script that is not a scenario runs
  bool _isScenario() const;  // a scenario script runs
  CityTool* _makeTool(uiControl* control, const Class* toolClass);
  void _copyToolValues(uiControl* control, CityTool* tool);
  void _hookToolControls();
  void _loadOverlays();
  // Opens an overlay window that was loaded and sets it up with the event.
  template <class W, e_evResult (W::*Setup)(const StateEvent*)>
  e_evResult _openOverlay(W* overlayWindow, const StateEvent* ev);
  void _bindHud();
  void _setControlsEnabled(objNode* root, bool enabled, bool tutorialRule);
  void _updateGoToDisasterButton();
  void _updateCamera(float dt);
  void _updateShake(float dt);
  void _updateDate();
  // The closed speed menu shows the city's speed, however it was set (the
  // speed menu, a loaded city's pause, a tutorial step).
  void _updateGameSpeed();
  // The speed item's idle sprite, then the closed speed menu's idle, pressed
  // and disabled sprites; false when one is missing.
  bool _speedSprites(uiListItem* item, uiSprite* (&sprites)[4]);
  // The closed menu's three sprites take the item's idle animation with "_bot".
  void _showGameSpeed(uiSprite* const (&sprites)[4]);
  void _updateSeasonOverlay(float dt);
  // Hides the season and weather frames at once: a dialog or an overlay
  // window opening above the city is never drawn under them.
  void _hideEffectFrames();
  void _updateCompass();
  void _updateEnabling();
  // The speed button and its list enabled or disabled together.
  void _enableGameSpeed(bool enabled);
  void _updateUnlockables();
  // Shows the colour key of the city view's active overlay (its name, its
  // colours from one end of the scale to the other and what the ends
  // mean), hidden while no overlay is shown.
  void _updateColorKey();
  // Whether the front-most element under the point is a control of the
  // window (a HUD button, toggle or menu item) or lies inside one.
  // Deactivates and destroys the active tool, if any.
  void _dropActiveTool();
  bool _onHudControl(const Vec2f& p);
  bool _onCity(const Vec2f& windowPoint);
  bool _toolTakesInput() const;
  void _resetRotation() { m_rotationSum = 0.0f; m_rotationDone = 0; }
  void _showFrame(int which, float time, float overlayTime);
  void _processCheatCommand();

  voCity* m_cityView;
  uiContainer* m_hud;
  uiContainer* m_toolActive;
  uiSprite* m_currentToolIcon;
  uiContainer* m_toolInactive;
  uiMenu* m_basicTools;
  uiToggle* m_moveToggle;
  uiMenu* m_gameSpeedMenu;
  // The speed button's pop-up list: its items answer whenever the button
  // opens it (a tool disables every other menu).
  uiMenu* m_speedItems;
  uiMenu* m_adjustReviewMenu;
  uiToggle* m_miniToggle;
  uiToggle* m_maxiToggle;
  uiToggle* m_gridToggle;
  uiToggle* m_undergroundToggle;
  uiToggle* m_powerOverlayToggle;
  uiToggle* m_waterOverlayToggle;
  uiToggle* m_queryToggle;
  uiContainer* m_bottomButtons;
  uiContainer* m_rciPanel;
  uiTooltipSlot* m_tooltipSlot;
  uiContainer* m_buildCostPanel;
  uiContainer* m_dateContainer;
  uiButton* m_goToDisaster;
  uiButton* m_rotateRight;
  uiButton* m_rotateLeft;
  uiControl* m_warningSystem;
  uiSprite* m_tickerWarning;
  uiSprite* m_directionIcons[4];
  uiControl* m_powerLines;
  uiControl* m_landfill;
  uiButton* m_scenarioInfoButton;
  uiFrame* m_scenarioInfo;
  uiButton* m_tutorialExitButton;
  uiHierarchy* m_rootHierarchy;
  bool m_overlayWindowOpen;
  uiFrame* m_seasonOverlay;
  EffectFrame m_effectFrames[FRAME_COUNT];
  uiSprite* m_fogSprite;
  BuildingSelectWindow* m_buildingSelectWindow;
  QueryWindow* m_queryWindow;
  MapDataWindow* m_mapDataWindow;
  uiListItem* m_airportItem;
  uiListItem* m_busStopItem;
  uiContainer* m_colorKey;
  int m_keyOverlay;  // the overlay the colour key shows
  bool m_pausedByInput;
  CityTool* m_activeTool;
  uiControl* m_armingControl;
  bool m_toolInputActive;
  bool m_mousePanActive;
  Vec2f m_lastMousePosition;
  bool m_viewMoved;
  // The one-finger touch in progress has panned the city (it is no tap).
  bool m_touchPanned;
  bool m_gestureActive;
  bool m_disasterActive;
  bool m_shakeDetected;
  int m_shakeCount;
  float m_shakeTimer;
  long long m_targetFunds;
  int m_targetPopulation;
  long long m_targetCost;
  float m_fundsStepTime;
  float m_populationStepTime;
  float m_costStepTime;
  float m_seasonOverlayTime;
  unsigned int m_shownDate;
  int m_shownSpeed;  // the speed the closed speed menu shows; kNoSpeedShown before the first
  float m_focusReleaseTime;
  float m_rotationSum;
  int m_rotationDone;
  bool m_graphRequest;
};

}  // namespace Tarnwick
