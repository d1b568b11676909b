// The city: the game object that owns the simulators, the layers, the
// advisors, the occupant managers and the palettes, keeps the calendar, the
// speed and the seasons, advances the clock frame by frame and brings its
// layers up and down in a fixed order. g_city is the running city.
#pragma once

#include <string>

#include "common/Map.h"
#include "engine/game/GameObject.h"
#include "game/city/tarnwick_gocitylayer.h"
#include "game/city/tarnwick_gocitysimulator.h"
#include "game/city/tarnwick_icheatcodehandler.h"
#include "game/core/Tarnwick.h"
#include "game/core/cRZDate.h"
#include "game/core/cTW3CityCoord.h"
#include "game/core/tarnwick_citytypes.h"
#include "game/occupant/sIGZRectUint32.h"
#include "math/RGBAf.h"
#include "math/RandomState.h"
#include "math/Rectf.h"
#include "math/Vec2f.h"
#include "platform/file/File.h"

namespace snd { class Handle; }

class SSStrtSimLayer;
class SSOccupantManager;

namespace Tarnwick {

class Game;
class goOccupant;
class goOccupantManager;
class PaletteTable;
class goTerrainLayer;
class goFloraLayer;
class goBuildingLayer;
class goDemolitionLayer;
class goPowerLayer;
class goZoneLayer;
class goTransitLayer;
class goTrafficLayer;
class goValveLayer;
class goResidentialLayer;
class goCommercialLayer;
class goIndustrialLayer;
class goWorldLayer;
class goBudgetLayer;
class goPollutionLayer;
class goCrimeLayer;
class goPoliceLayer;
class goLandValueLayer;
class goPlumbingLayer;
class goFlammabilityLayer;
class goFireLayer;
class goDisasterLayer;
class goPortLayer;
class goAuraLayer;
class goOrdinanceLayer;
class goAdvisor;
class goAdvisorForBudget;
class goAdvisorForCityPlanning;
class goAdvisorForDemographics;
class goAdvisorForEnvironment;
class goAdvisorForPublicSafety;
class goAdvisorForTransportation;
class goAdvisorForUtilities;
class goPetitionerManager;
class geDisastersStarted;
class geDisastersStopped;

// The sound file values of the city, one per id, in registration order.
enum e_SoundId : int32_t {
  kRaroUiBulldoze = 0,
  kRaroUiLayRoad = 1,
  kRaroUiLayPowerLines = 2,
  kRaroUiLayTrees = 3,
  kRaroUiPlopBuilding = 4,
  kRaroUiPlaySim = 5,
  kRaroUiPauseSim = 6,
  kRaroUiSimSpeed1 = 7,
  kRaroUiError = 11,
  kRaroUiErrorTopography = 12,
  kRaroUiErrorNoMoney = 13,
  kRaroUiZoneResidential = 16,
  kRaroUiZoneCommercial = 17,
  kRaroUiZoneIndustrial = 18,
  kRaroUiZoneLandfill = 19,
  kRaroUiZoneSeaport = 20,
  kRaroUiZoneAirport = 21,
  kRaroUiDezone = 22,
  kRaroUiEarlyWarningSiren = 23,
  kRaroUiLayPipe = 24,
  kRaroUiLayRail = 25,
  kRaroDisasterTornado = 27,
  kRaroDisasterEarthquake = 28,
  kRaroDisasterFire = 29,
  kRaroNuclearExplosion = 31,
  kRaroStartDisaster = 33,
  kBxObGdeSmall1 = 34,
  kBxObGdeMedium1 = 40,
  kBxObGdeLarge1 = 44,
  kBxObGdeLarge2 = 45,
  kBxObGenericResidential = 46,
  kBxObGenericCommercial = 47,
  kBxObGenericIndustrial = 48,
  kBxObGenericConstruction = 49,
  kBxObLandmarkGeneric = 50,
  kBxObAgriculturalGeneric = 51,
  kBxObGenericAbandoned = 52,
  kBxObTreeGeneric = 53,
  kRaroBuildingGenericLandmark = 54,
  kRaroBuildingGenericCommercial = 56,
  kRaroBuildingGenericIndustrial = 57,
  kRaroBuildingGenericResidential = 58,
  kRaroBuildingGenericAgricultural = 59,
  kRaroBuildingGenericAirport = 60,
  kRaroBuildingGenericLandfill = 61,
  kRaroBuildingGenericSeaport = 62,
  kBxObGenericLandfill = 75,
  kBxObGenericAirport = 76,
  kBxObGenericSeaport = 77,
  kRaroTransitionAutumn = 87,
  kRaroTransitionSpring = 88,
  kRaroTransitionSummer = 89,
  kRaroTransitionWinter = 90,
  kRaroWarningAlert = 91,
  kSoundIdCount = 92
};

// Calendar events of the city (no data).
class geNewDay : public GameEvent { HX_CLASS(geNewDay) };
class geNewWeek : public GameEvent { HX_CLASS(geNewWeek) };
class geNewMonth : public GameEvent { HX_CLASS(geNewMonth) };
class geNewYear : public GameEvent { HX_CLASS(geNewYear) };
class geNewSeason : public GameEvent { HX_CLASS(geNewSeason) };

class goCity : public GameObject, public ICheatCodeHandler {
  HX_CLASS(goCity)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  typedef cAgentManipulators AgentManipulators;
  class geViewUpdated;
  class geShakeCity;

  // Number of palettes and their member names, palette index order.
  static constexpr int kPaletteCount = 15;
  static const char* const s_paletteNames[kPaletteCount];
  static const char* const s_soundNames[kSoundIdCount];
  // The vertical extent of the city in cells.
  static const uint32_t mCellCountY;

  // A line of the step and event trace ("day 2415386 OccupantSim step 3 list 0 agent ...").
  typedef void (*TraceFn)(void* user, const char* line);

  goCity();
  ~goCity() override;

  // --- life cycle -------------------------------------------------------------
  // Sets g_city, loads the string tables, starts the ticker, takes the size
  // from the game, initialises the managers (a missing or failing one: false,
  // before any layer) and the layers, the season order and the seasonal
  // palettes and sounds.
  // A failing layer (its Init, or RestoreOccupants on a restored city) fails
  // the city; StartError() then names what failed.
  bool Init(bool newCity);
  // Why the last Init failed ("the layer Tarnwick::goTransitLayer cannot
  // start"), or empty.
  const std::string& StartError() const { return m_startError; }
  // Adds the city's string tables (data/tw3strings) to the application's
  // table; Init does so for the table current then.
  static void LoadStringTables();
  bool InitNewCity();
  // After a saved game was read: refuses values a saved city cannot hold and
  // a city lacking a member it registers (reported as a corrupt save, nothing
  // run), then Init(false) and, when the
  // simulation was started, SimulationBegin on every layer.
  bool _restore() override;
  // The program's random state goes with a saved city ("RandomState": its
  // 624 words, then its index); a load gives it back once the city has
  // started, so a reload draws what the live city would have drawn. A save
  // without it leaves the program's state as it is.
  bool _preSaveObject(gvFileIter* it, objSerial* reference, bool settings) override;
  bool _postSaveObject(gvFileIter* it, objSerial* reference, bool settings) override;
  bool _postLoadObject(gvFileIter* it, bool settings) override;
  bool StartCitySimulation();
  void Shutdown();
  // Creates every missing member in registration order: the simulators and
  // managers under their names, the layers, advisors and managers by class,
  // the palettes under their names without a file. For tools and tests that
  // build a city without its data tree; false when one could not be made.
  bool CreateMembers();
  // The members the city registers that are absent, by name (or class),
  // comma-separated in registration order; empty when all are there.
  std::string MissingMembers() const;
  // An occupant of a saved city that cannot be restored: taken out of every
  // manager it went into and destroyed, so the rest of its layer restores.
  void DropUnrestoredOccupant(goOccupant* occ);
  void destroy() override;

  // Whether the loaded values can be run: a square city of 32 to 256 cells a
  // side (a multiple of 32), a known speed, a date from day 1 to the end of
  // year 9999, a season order of four distinct seasons (or unset), and a
  // known size and difficulty in the game. On failure `why` (when given)
  // names the first bad value.
  bool CheckLoadedValues(char* why, unsigned long size) const;

  // --- frame ------------------------------------------------------------------
  bool _updateHost(const DeltaTime& dt) override;

  // --- calendar, speed, seasons ----------------------------------------------
  void setSimSpeed(tGameSpeed speed);
  tGameSpeed GetSimSpeed() const { return m_simSpeed; }
  void GetDate(unsigned& month, unsigned& day, unsigned& year) const;
  void GetDate(unsigned& dayOfYear, unsigned& year) const;
  cRZDate GetSimDate() const { cRZDate d(1u, 1u, 1900u); d.Set(m_simDate); return d; }
  // Stores a day number (the game's date changes; call _updateSeason(true) after).
  void SetSimDate(unsigned int dayNumber) { m_simDate = dayNumber; }
  signed char GetSeason() const;
  signed char GetNextSeason() const;
  float GetSeasonTransition() const;
  void _updateSeason(bool forced);
  void _updateDateString();

  // --- view ---------------------------------------------------------------------
  void ShakeCity(const Vec2i& offset);
  void updateView(const Recti& cells, float zoom, int view, const Recti& cells2);
  void GetVisibleRect(sIGZRectUint32& rect) const;
  int GetActiveView() const { return m_activeView; }

  goAdvisor* getAdvisor(e_AdvisorId id) const;
  // The palette's colour, or transparent black when the palette is missing.
  void getColorFromPalette(uint8_t palette, uint16_t row, uint8_t column, RGBAf& colour) const;

  // --- previews -----------------------------------------------------------------
  void BeginTemporaryMode();
  void EndTemporaryMode();
  bool IsTemporaryMode() const { return m_temporaryMode; }
  virtual bool RemoveAllOccupants();
  bool IsOccupantAvailable(const Class* cls, const HX_FILE_REF& file) const;

  // --- sounds ---------------------------------------------------------------------
  // Seconds after a city sound starts during which the same sound is not
  // started again.
  static constexpr float kSoundRepeatDelay = 0.1f;
  void playManagedSound(e_SoundId id);
  void playManagedSound(const HX_FILE_REF& file);
  snd::Handle* playUnmanagedSound(e_SoundId id, bool loop);
  void releaseUnmanagedSound(snd::Handle* handle);
  void playExplosionSound(unsigned x, unsigned z);
  HX_FILE_REF GetSoundFile(e_SoundId id) const { return (id >= 0 && id < kSoundIdCount) ? m_sounds[id] : HX_FILE_REF(-1); }

  // --- events ---------------------------------------------------------------------
  e_evResult _processCheatCode(const evCheatCode* ev) override;
  e_evResult _onDisastersStarted(const geDisastersStarted* ev);
  e_evResult _onDisastersStopped(const geDisastersStopped* ev);

  // --- state the game and the city window set -----------------------------------
  void InternalPause() { ++m_internalPause; }
  void InternalUnpause() { if (m_internalPause > 0) --m_internalPause; }
  int32_t GetInternalPauseCount() const { return m_internalPause; }
  void SetToolHold(bool hold) { m_toolHold = hold; }
  // Set by the city view while its camera moves and its picture is rebuilt.
  void SetViewLocked(bool locked) { m_viewLocked = locked ? 1 : 0; }
  bool IsViewLocked() const { return m_viewLocked != 0; }
  // The view's lock as it stood when the current frame first asked: every
  // reader within one frame gets one answer, wherever in the frame the
  // view's refresh ends (which depends on when its loads finish).
  bool IsViewLockedThisFrame();
  bool IsToolHold() const { return m_toolHold; }
  // Set by the city window when its layout is the terrain editor's.
  void SetTerrainEditing(bool editing) { m_terrainEditing = editing ? 1 : 0; }
  bool IsTerrainEditing() const { return m_terrainEditing != 0; }
  bool IsNewCity() const { return m_newCity; }
  bool AreDisastersRunning() const { return m_disastersRunning; }
  bool IsSimulatorStarted() const { return m_simulatorStarted; }
  float GetDayAccumulator() const { return m_dayAccumulator; }
  // Seconds of frame time the calendar takes for a game day at this moment:
  // 0 while it stands (paused, held, at the slowest speed, not yet started);
  // the disaster pace while disasters run.
  float SecondsPerDay() const;
  bool GetBuildCheat() const { return m_buildCheat; }
  uint8_t m_tutorialFlag1;  // cleared by the city window while a tutorial runs
  uint8_t m_tutorialFlag2;

  // --- members ---------------------------------------------------------------------
  uint32_t CellCountX() const { return m_cellCountX; }
  uint32_t CellCountZ() const { return m_cellCountZ; }
  goCitySimulator* GetOccupantSim() const { return m_occupantSim; }
  goCitySimulator* GetLayerSim() const { return m_layerSim; }
  goCitySimulator* GetSimulator(const char* name) const;
  // Surface (0), UnderLevel1 (1), UnderLevel2 (2); null otherwise.
  goOccupantManager* GetOccupantManager(int level) const;
  PaletteTable* GetPalette(int index) const { return (index >= 0 && index < kPaletteCount) ? m_palettes[index] : nullptr; }
  AgentManipulators* GetAgentManipulators(const Class* cls);

  goTerrainLayer* GetTerrainLayer() const { return m_terrainLayer; }
  goFloraLayer* GetFloraLayer() const { return m_floraLayer; }
  goBuildingLayer* GetBuildingLayer() const { return m_buildingLayer; }
  goDemolitionLayer* GetDemolitionLayer() const { return m_demolitionLayer; }
  goZoneLayer* GetZoneLayer() const { return m_zoneLayer; }
  goBudgetLayer* GetBudgetLayer() const { return m_budgetLayer; }
  goResidentialLayer* GetResidentialLayer() const { return m_residentialLayer; }
  goDisasterLayer* GetDisasterLayer() const { return m_disasterLayer; }
  // A pass over the city is spread over frames and has not ended (a day's
  // steps, see SetDaySlice, or a disaster's damage pass): the city's other
  // frame work, the disaster layer's, the news ticker's, the active tool's
  // and the tutorial's frame steps wait (the frames count as the pass's
  // first).
  bool IsPassPending() const;
  // The day's steps are spread over frames and have not ended.
  bool IsDayPending() const { return m_dayPieceCount != 0; }
  // The most a frame spends on the day's steps, in microseconds of the
  // monotonic clock; 0 (a city without a view, the default) passes every day
  // whole in its frame. A city drawn in a view sets a bound, so a week or
  // month start spreads over frames: its date moves in the first, then the
  // steps, calendar events and session population follow in the order a day
  // passed whole runs them, 32 occupant agents or one layer agent between
  // looks at the clock. Frames that wait for the loads (fixed-step runs)
  // pass every day whole, so what a frame holds never depends on the machine.
  // A frame is a call of _updateHost (headless drivers call it once a
  // frame), or with byDrawnFrame all the calls of one drawn frame: the game
  // takes two steps or more in each frame it draws, and they share the
  // bound, a frame that has spent it beginning and continuing no day. A
  // drawn frame ends when the frame clock counts the next
  // (g_systemFrame.frameCount) or the view showing the city is updated
  // (DrawnFrameBegins), whichever comes first.
  void SetDaySlice(uint32_t microseconds, bool byDrawnFrame = false) {
    m_daySliceUs = microseconds;
    m_daySliceByDrawnFrame = byDrawnFrame;
    m_daySliceSpentNs = 0;
  }
  // The view's update of a drawn frame: the next steps begin a new frame's bound.
  void DrawnFrameBegins() { m_daySliceSpentNs = 0; }
  // Ends a pending day now, without a bound.
  void FinishPendingDay();
  // The running city's pending day and disaster pass ended now: anything
  // that acts on the city (a touch, a cheat code) calls this first.
  static void FinishPendingPasses();
  SSStrtSimLayer* GetStreetSimLayer() const { return m_strtSimLayer; }
  SSOccupantManager* GetSSOccupantManager() const { return m_ssOccupantManager; }

  // --- trace ----------------------------------------------------------------------
  // Installs the receiver of the step and event trace (null: off).
  void SetTrace(TraceFn fn, void* user) { m_traceFn = fn; m_traceUser = user; }
  bool IsTracing() const { return m_traceFn != nullptr; }
  // Formats one trace line; nothing while tracing is off.
  void _trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  // Child-map members (public for the registration).
  goCitySimulator* m_occupantSim;
  goCitySimulator* m_layerSim;
  goTerrainLayer* m_terrainLayer;
  goFloraLayer* m_floraLayer;
  goBuildingLayer* m_buildingLayer;
  goDemolitionLayer* m_demolitionLayer;
  goPowerLayer* m_powerLayer;
  goZoneLayer* m_zoneLayer;
  goTransitLayer* m_transitLayer;
  goTrafficLayer* m_trafficLayer;
  goValveLayer* m_valveLayer;
  goResidentialLayer* m_residentialLayer;
  goCommercialLayer* m_commercialLayer;
  goIndustrialLayer* m_industrialLayer;
  goWorldLayer* m_worldLayer;
  goBudgetLayer* m_budgetLayer;
  goPollutionLayer* m_pollutionLayer;
  goCrimeLayer* m_crimeLayer;
  goPoliceLayer* m_policeLayer;
  goLandValueLayer* m_landValueLayer;
  goPlumbingLayer* m_plumbingLayer;
  goFlammabilityLayer* m_flammabilityLayer;
  goFireLayer* m_fireLayer;
  SSStrtSimLayer* m_strtSimLayer;
  goDisasterLayer* m_disasterLayer;
  goPortLayer* m_portLayer;
  goAuraLayer* m_auraLayer;
  goOrdinanceLayer* m_ordinanceLayer;
  goAdvisorForBudget* m_advisorBudget;
  goAdvisorForCityPlanning* m_advisorCityPlanning;
  goAdvisorForDemographics* m_advisorDemographics;
  goAdvisorForEnvironment* m_advisorEnvironment;
  goAdvisorForPublicSafety* m_advisorPublicSafety;
  goAdvisorForTransportation* m_advisorTransportation;
  goAdvisorForUtilities* m_advisorUtilities;
  goPetitionerManager* m_petitionerManager;
  goOccupantManager* m_surface;
  goOccupantManager* m_underLevel1;
  goOccupantManager* m_underLevel2;
  SSOccupantManager* m_ssOccupantManager;
  PaletteTable* m_palettes[kPaletteCount];

  // Registered values (public for the registration).
  uint32_t m_cellCountX;
  uint32_t m_cellCountZ;
  uint32_t m_simDate;
  bool m_simulatorStarted;
  tGameSpeed m_simSpeed;
  signed char m_seasonOrder[4];
  HX_FILE_REF m_sounds[kSoundIdCount];

private:
  RandomState m_savedRandom;   // read from the save, given back at the end of _restore
  bool m_randomLoaded = false;
  std::string m_startError;
  bool _initLayers(bool newCity);
  void _initLayerManipulators();
  void _shutdownLayers();
  void _clearManipulatorMap();
  bool _simulationBeginAll();
  // The frame may move the calendar (started, not paused, held or locked).
  bool _calendarMoves() const;
  // Seconds of frame time per game day at this moment.
  float _dayDelay() const;
  // One day: date + 1, the year, month and week steps the new date calls
  // for, the day step, the date string, the season and geNewDay, the day
  // accumulator and the session's population. _beginDay moves the date and
  // lays out the day's pieces; _continueDay runs them in order until the
  // clock passes the deadline (checked between pieces and between batches of
  // agents; never before the first piece), true once the day has ended.
  void _beginDay();
  bool _continueDay(bool bounded, uint64_t deadlineNs);
  // The work of a day in running order (a simulator's step, the valve
  // layer's month, a calendar event, the day's end).
  struct DayPiece {
    uint8_t kind;
    uint8_t step;
  };
  static constexpr int kMaxDayPieces = 16;
  void _dispatchCalendarEvent(GameEvent* ev, const char* name);
  void _updatePausedMessage();
  // Dispatches geDisasterStateChanged when the state changes.
  e_evResult _setDisastersRunning(bool running);
  void _storePopulation();
  snd::Handle* _playSound(HX_FILE_REF file, bool loop, bool managed);
  // The game root above, or null.
  Game* _getGame() const;
  bool _seasonsEnabled() const;

  Map<const Class*, AgentManipulators*> m_manipulatorMap;
  Recti m_visibleRect;
  int m_activeView;
  int32_t m_internalPause;
  float m_dayAccumulator;
  bool m_toolHold;
  uint8_t m_viewLocked;
  bool m_viewLockedThisFrame = false;
  uint64_t m_viewLockFrame = ~uint64_t(0);  // the frame m_viewLockedThisFrame was read in
  uint8_t m_terrainEditing = 0;
  bool m_temporaryMode;
  bool m_newCity;
  bool m_disastersRunning;
  bool m_buildCheat;
  uint8_t m_seasonSlot;
  uint8_t m_nextSeasonSlot;
  float m_seasonTransition;
  int m_pausedMessageId;
  TraceFn m_traceFn;
  void* m_traceUser;
  uint32_t m_daySliceUs = 0;
  bool m_daySliceByDrawnFrame = false;
  uint64_t m_daySliceFrame = ~uint64_t(0);  // the drawn frame (g_systemFrame.frameCount) the spent time is of
  uint64_t m_daySliceSpentNs = 0;           // the day's steps' time in that frame so far
  DayPiece m_dayPieces[kMaxDayPieces];
  int m_dayPieceCount = 0;  // 0: no day pending
  int m_dayPiece = 0;       // the next piece
  goCitySimulator::SpreadRun m_dayRun;  // the step under way of a simulator's piece
  bool m_dayRunBegun = false;
  bool m_inDayPiece = false;  // a piece runs: a finish asked for from within waits
};

// The view's cell rectangles changed (the street simulation and disasters listen).
class goCity::geViewUpdated : public GameEvent {
  HX_CLASS(geViewUpdated)
public:
  geViewUpdated();
  cTW3CityBounds bounds;
  cTW3CityBounds bounds2;
  float zoom;
  int view;
};

// Shakes the city view by a screen offset (earthquakes).
class goCity::geShakeCity : public GameEvent {
  HX_CLASS(geShakeCity)
public:
  geShakeCity() : offset{0, 0} {}
  Vec2i offset;
};

// The running city: set by Init, cleared by Shutdown.
extern goCity* g_city;

}  // namespace Tarnwick
