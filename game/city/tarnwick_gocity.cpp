// The city: registration of its members and values, the life cycle that
// brings the managers and layers up and down, the frame clock with its day,
// week, month and year steps, the seasons, the sounds and the queries.
#include "game/city/tarnwick_gocity.h"

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "config/hxLang.h"
#include "engine/game/enGame.h"
#include "engine/game/enSession.h"
#include "game/advisor/tarnwick_goadvisor.h"
#include "game/advisor/tarnwick_goadvisorforbudget.h"
#include "game/advisor/tarnwick_goadvisorforcityplanning.h"
#include "game/advisor/tarnwick_goadvisorfordemographics.h"
#include "game/advisor/tarnwick_goadvisorforenvironment.h"
#include "game/advisor/tarnwick_goadvisorforpublicsafety.h"
#include "game/advisor/tarnwick_goadvisorfortransportation.h"
#include "game/advisor/tarnwick_goadvisorforutilities.h"
#include "game/advisor/tarnwick_gopetitionermanager.h"
#include "game/advisor/tarnwick_ticker.h"
#include "game/advisor/tarnwick_tickerids.h"
#include "game/city/tarnwick_citytrace.h"
#include "game/city/tarnwick_gocitysimulator.h"
#include "game/core/tarnwick_constants.h"
#include "game/core/tarnwick_palettetable.h"
#include "game/core/tarnwick_stringgroups.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/land/tarnwick_gofloralayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_goportlayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_goauralayer.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_gocommerciallayer.h"
#include "game/sim/tarnwick_gocrimelayer.h"
#include "game/sim/tarnwick_gofirelayer.h"
#include "game/sim/tarnwick_goflammabilitylayer.h"
#include "game/sim/tarnwick_goindustriallayer.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_gopolicelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/sim/tarnwick_goworldlayer.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_session.h"
#include "game/tools/tarnwick_tutorialscript.h"
#include "game/view/tarnwick_vocity.h"
#include "game/sim/tarnwick_cellmapsized.h"
#include "math/Math.h"
#include "platform_linux/Thread.h"
#include "platform/effect/Effect.h"
#include "platform/log/logServer.h"
#include "platform/reflect/Value.h"
#include "platform/serial/IInstanceObject.h"
#include "platform/strings/StrTable.h"
#include "platform/system/TimeFrame.h"
#include "snd/sndHandle.h"
#include "snd/sndModule.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSStrtSimLayer.h"

namespace Tarnwick {

// Init points this at the city that is starting. Shutdown and the destructor clear it only if it
// still names the city that is ending, so a newer city keeps its place.
goCity* g_city = nullptr;

const uint32_t goCity::mCellCountY = 256;

namespace {
// The constructor copies this pair into each city, so a change here reaches only cities
// constructed afterwards.
goCity::TraceFn s_programTraceFn = nullptr;
void* s_programTraceUser = nullptr;
}  // namespace

void SetProgramCityTrace(goCity::TraceFn fn, void* user) {
  s_programTraceFn = fn;
  s_programTraceUser = user;
}

// The position in this list is the palette's index in m_palettes. kSeasonalPalettes relies on it
// with plain numbers: 5 to 7 are the seasonal altitude palettes and 10 to 12 the seasonal water
// palettes. An entry inserted in the middle would shift them.
const char* const goCity::s_paletteNames[kPaletteCount] = {
    "Basic",           "Data1",       "Data2",         "Data3",         "Altitude",
    "Altitude_Summer", "Altitude_Fall", "Altitude_Winter", "Underground", "Water",
    "Water_Summer",    "Water_Fall",  "Water_Winter",  "EdgeLight",     "EdgeDark"};

// The order must match e_SoundId, which indexes this list and m_sounds alike. The explosion table
// uses plain positions: 34 to 39 are the small sounds, 40 to 43 the medium ones and 44 and 45 the
// large ones.
const char* const goCity::s_soundNames[kSoundIdCount] = {
    "kRaroUiBulldoze", "kRaroUiLayRoad", "kRaroUiLayPowerLines", "kRaroUiLayTrees", "kRaroUiPlopBuilding",
    "kRaroUiPlaySim", "kRaroUiPauseSim", "kRaroUiSimSpeed1", "kRaroUiSimSpeed2", "kRaroUiSimSpeed3",
    "kRaroUiSimSpeed4", "kRaroUiError", "kRaroUiErrorTopography", "kRaroUiErrorNoMoney",
    "kRaroUiDispatchPolice", "kRaroUiDispatchFire", "kRaroUiZoneResidential", "kRaroUiZoneCommercial",
    "kRaroUiZoneIndustrial", "kRaroUiZoneLandfill", "kRaroUiZoneSeaport", "kRaroUiZoneAirport",
    "kRaroUiDezone", "kRaroUiEarlyWarningSiren", "kRaroUiLayPipe", "kRaroUiLayRail", "kRaroUiGotoDisaster",
    "kRaroDisasterTornado", "kRaroDisasterEarthquake", "kRaroDisasterFire", "kRaroDisasterUfo",
    "kRaroNuclearExplosion", "kRaroUfoVaporizeBuilding", "kRaroStartDisaster", "kBxObGdeSmall1",
    "kBxObGdeSmall2", "kBxObGdeSmall3", "kBxObGdeSmall4", "kBxObGdeSmall5", "kBxObGdeSmall6",
    "kBxObGdeMedium1", "kBxObGdeMedium2", "kBxObGdeMedium3", "kBxObGdeMedium4", "kBxObGdeLarge1",
    "kBxObGdeLarge2", "kBxObGenericResidential", "kBxObGenericCommercial", "kBxObGenericIndustrial",
    "kBxObGenericConstruction", "kBxObLandmarkGeneric", "kBxObAgriculturalGeneric", "kBxObGenericAbandoned",
    "kBxObTreeGeneric", "kRaroBuildingGenericLandmark", "kRaroBuildingGenericPower",
    "kRaroBuildingGenericCommercial", "kRaroBuildingGenericIndustrial", "kRaroBuildingGenericResidential",
    "kRaroBuildingGenericAgricultural", "kRaroBuildingGenericAirport", "kRaroBuildingGenericLandfill",
    "kRaroBuildingGenericSeaport", "kRaroHumanResponseBooC1", "kRaroHumanResponseBooD1",
    "kRaroHumanResponseBooE1", "kRaroHumanResponseBooF1", "kRaroHumanResponseCheerB1",
    "kRaroHumanResponseCheerB2", "kRaroHumanResponseCheerB3", "kRaroHumanResponseCheerB4",
    "kRaroHumanResponseCheerB5", "kRaroHumanResponsePoliteA1", "kRaroHumanResponsePoliteA2",
    "kRaroHumanResponsePoliteA3", "kBxObGenericLandfill", "kBxObGenericAirport", "kBxObGenericSeaport",
    "kRaroDisasterToxicCloud", "kRaroDisasterMeteorTravel", "kRaroDisasterMeteorImpact",
    "kRaroDisasterBlizzard", "kRaroDisasterLocust", "kRaroDisasterThunder", "kRaroDisasterThunderClose",
    "kRaroDisasterHeatwave", "kRaroDisasterToxicRain", "kRaroTransitionAutumn", "kRaroTransitionSpring",
    "kRaroTransitionSummer", "kRaroTransitionWinter", "kRaroWarningAlert"};

namespace {

// Palette and sound members are array elements: one accessor per index.
template <int I>
Base* paletteGet(const Base* city) {
  return static_cast<const goCity*>(city)->m_palettes[I];
}
template <int I>
void paletteStore(Base* city, Base* child) {
  static_cast<goCity*>(city)->m_palettes[I] = static_cast<PaletteTable*>(child);
}
template <int I>
void* soundAccess(Base* city) {
  return &static_cast<goCity*>(city)->m_sounds[I];
}
// The index pack expands into one registration per palette, in index order. Each gets its own pair
// of accessor functions, because the registration takes plain function pointers that cannot carry
// an index.
template <int... I>
void registerPalettes(Class& c, std::integer_sequence<int, I...>) {
  (c.addChildMap(goCity::s_paletteNames[I], &PaletteTable::s_typeInfo, &paletteGet<I>, &paletteStore<I>), ...);
}
template <int... I>
void registerSounds(Class& c, std::integer_sequence<int, I...>) {
  (hxReg::addFile(c, goCity::s_soundNames[I], &soundAccess<I>, 1, nullptr), ...);
}

// The explosion sounds by size class (small, medium, large), 12 draws each.
const int32_t sc_ExplosionSndId[3][12] = {
    {34, 35, 36, 37, 38, 39, 34, 35, 36, 37, 38, 39},
    {40, 41, 42, 43, 40, 41, 42, 43, 40, 41, 42, 43},
    {44, 45, 44, 45, 44, 45, 44, 45, 44, 45, 44, 45}};

// The string tables the city adds to the application's table.
const char* const kStringTables[] = {
    "tw3mbestringsadvisorheading.gvf", "tw3mbestringsadvisormessage.gvf", "tw3mbestringsadvisorticker.gvf",
    "tw3mbestringsnewstickertriggered.gvf", "tw3stringsadvisorheading.gvf", "tw3stringsadvisorhelp.gvf",
    "tw3stringsadvisorhelpheadings.gvf", "tw3stringsadvisorhelptitles.gvf", "tw3stringsadvisormessage.gvf",
    "tw3stringsadvisorticker.gvf", "tw3stringsnewstickertriggered.gvf", "tw3stringsnewstickermessages.gvf",
    "tw3stringssim.gvf", "tw3stringspetitioneradvice.gvf", "tw3stringspetitionerheading.gvf",
    "tw3stringspetitionermessage.gvf", "tw3stringspetitionername.gvf", "tw3stringspetitionerreaction1.gvf",
    "tw3stringspetitionerreaction2.gvf", "tw3stringspetitionerticker.gvf", "tw3stringspetitionertickerx.gvf",
    "tw3stringspetitionertickery.gvf", "tw3stringspetitionerbutton1.gvf", "tw3stringspetitionerbutton2.gvf"};

// The seasonal palettes created when a city lacks them (index, file).
struct SeasonalPalette {
  // The index serves both m_palettes and s_paletteNames, so the file here and the name there must
  // mean the same palette.
  int index;
  const char* file;
};
const SeasonalPalette kSeasonalPalettes[] = {
    {5, "data/game/palettes/land_palettes/palette_land_summer.png"},
    {6, "data/game/palettes/land_palettes/palette_land_fall.png"},
    {7, "data/game/palettes/land_palettes/palette_land_winter.png"},
    {10, "data/game/palettes/palette_water_summer.png"},
    {11, "data/game/palettes/palette_water_fall.png"},
    {12, "data/game/palettes/palette_water_winter.png"}};

const uint32_t kDefaultDate = 2415021;  // 1 January 1900

// The parameter is wider than both callers' types, so signed game dimensions and unsigned cell
// counts arrive unchanged and a negative side fails the lower bound. Eight sides pass: 32, 64, 96
// and so on up to 256.
bool isValidSide(long long side) { return side >= 32 && side <= 256 && side % 32 == 0; }

// Whether the four entries name the four seasons once each.
template <class T>
bool isSeasonOrder(const T (&order)[4]) {
  // Each season sets one bit, and a bit already set means a repeat: for 0, 1, 1, 3 the mask goes
  // from 1 to 3 and the second 1 is refused. The range is tested before the shift, because
  // shifting by a negative count is undefined. An unset order of -1 fails here too.
  unsigned seen = 0;
  for (T s : order) {
    if (s < 0 || s >= (T)kSeasonCount || (seen & (1u << s))) return false;
    seen |= 1u << s;
  }
  return true;
}

}  // namespace

// name                  member               default
HX_CLASS_IMPL_EX(goCity, "goCity", &Tarnwick::s_typeInfo, &GameObject::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICheatCodeHandler);
  // The order of these records matters: CreateMembers makes missing members in it, and
  // MissingMembers lists them in it. The two simulators are registered by name because they are of
  // one class; members without a name are told apart by class.
  REG_CHILD_MAP("OccupantSim", m_occupantSim);
  REG_CHILD_MAP("LayerSim",    m_layerSim);
  REG_CHILD_MAP(nullptr, m_terrainLayer);
  REG_CHILD_MAP(nullptr, m_floraLayer);
  REG_CHILD_MAP(nullptr, m_buildingLayer);
  REG_CHILD_MAP(nullptr, m_demolitionLayer);
  REG_CHILD_MAP(nullptr, m_powerLayer);
  REG_CHILD_MAP(nullptr, m_zoneLayer);
  REG_CHILD_MAP(nullptr, m_transitLayer);
  REG_CHILD_MAP(nullptr, m_trafficLayer);
  REG_CHILD_MAP(nullptr, m_valveLayer);
  REG_CHILD_MAP(nullptr, m_residentialLayer);
  REG_CHILD_MAP(nullptr, m_commercialLayer);
  REG_CHILD_MAP(nullptr, m_industrialLayer);
  REG_CHILD_MAP(nullptr, m_worldLayer);
  REG_CHILD_MAP(nullptr, m_budgetLayer);
  REG_CHILD_MAP(nullptr, m_pollutionLayer);
  REG_CHILD_MAP(nullptr, m_crimeLayer);
  REG_CHILD_MAP(nullptr, m_policeLayer);
  REG_CHILD_MAP(nullptr, m_landValueLayer);
  REG_CHILD_MAP(nullptr, m_plumbingLayer);
  REG_CHILD_MAP(nullptr, m_flammabilityLayer);
  REG_CHILD_MAP(nullptr, m_fireLayer);
  REG_CHILD_MAP(nullptr, m_strtSimLayer);
  REG_CHILD_MAP(nullptr, m_disasterLayer);
  REG_CHILD_MAP(nullptr, m_portLayer);
  REG_CHILD_MAP(nullptr, m_auraLayer);
  REG_CHILD_MAP(nullptr, m_ordinanceLayer);
  REG_CHILD_MAP(nullptr, m_advisorBudget);
  REG_CHILD_MAP(nullptr, m_advisorCityPlanning);
  REG_CHILD_MAP(nullptr, m_advisorDemographics);
  REG_CHILD_MAP(nullptr, m_advisorEnvironment);
  REG_CHILD_MAP(nullptr, m_advisorPublicSafety);
  REG_CHILD_MAP(nullptr, m_advisorTransportation);
  REG_CHILD_MAP(nullptr, m_advisorUtilities);
  REG_CHILD_MAP(nullptr, m_petitionerManager);
  // The three levels are all occupant managers, so only their names tell them apart.
  REG_CHILD_MAP("Surface",     m_surface);
  REG_CHILD_MAP("UnderLevel1", m_underLevel1);
  REG_CHILD_MAP("UnderLevel2", m_underLevel2);
  REG_CHILD_MAP(nullptr, m_ssOccupantManager);
  // Palettes are child records like the layers, so CreateMembers makes absent ones and a restore
  // counts absent ones as missing.
  registerPalettes(s_typeInfo, std::make_integer_sequence<int, kPaletteCount>());
  REG_CHILD_FILTER("Tarnwick::goCitySimulator",   CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Tarnwick::goCityLayer",       CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Tarnwick::goOccupantManager", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Tarnwick::PaletteTable",      CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("SSOccupantManager",           CHILD_FILTER_ALLOW);
  REG_VALUE("CellCountX",       m_cellCountX,       0u);            REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("CellCountZ",       m_cellCountZ,       0u);            REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("SimDate",          m_simDate,          kDefaultDate);  REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("SimulatorStarted", m_simulatorStarted, false);         REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_ENUM ("SimSpeed",         m_simSpeed, s_cvt_tGameSpeed_, kPaused); REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("SeasonOrder",      m_seasonOrder);
  registerSounds(s_typeInfo, std::make_integer_sequence<int, kSoundIdCount>());
}
HX_CLASS_IMPL_EX(geNewDay,    "geNewDay",    &Tarnwick::s_typeInfo, &GameEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(geNewWeek,   "geNewWeek",   &Tarnwick::s_typeInfo, &GameEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(geNewMonth,  "geNewMonth",  &Tarnwick::s_typeInfo, &GameEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(geNewYear,   "geNewYear",   &Tarnwick::s_typeInfo, &GameEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(geNewSeason, "geNewSeason", &Tarnwick::s_typeInfo, &GameEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goCity::geViewUpdated, "geViewUpdated", &goCity::s_typeInfo, &GameEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(goCity::geShakeCity,   "geShakeCity",   &goCity::s_typeInfo, &GameEvent::s_typeInfo, HX_ALLOC, 4) {}

// The INT32_MAX corners stand for bounds not filled in yet; updateView sets every field before it
// sends the event. bounds2 is copied from bounds, so bounds has to stay declared before it in the
// class.
goCity::geViewUpdated::geViewUpdated()
    : bounds(cTW3CityCoord(INT32_MAX, INT32_MAX, INT32_MAX), cTW3CityCoord(INT32_MAX, INT32_MAX, INT32_MAX)),
      bounds2(bounds),
      zoom(0.0f),
      view(0) {}

// ---------------------------------------------------------------------------
// Construction

goCity::goCity()
    : m_tutorialFlag1(1),
      m_tutorialFlag2(1),
      m_occupantSim(nullptr),
      m_layerSim(nullptr),
      m_terrainLayer(nullptr),
      m_floraLayer(nullptr),
      m_buildingLayer(nullptr),
      m_demolitionLayer(nullptr),
      m_powerLayer(nullptr),
      m_zoneLayer(nullptr),
      m_transitLayer(nullptr),
      m_trafficLayer(nullptr),
      m_valveLayer(nullptr),
      m_residentialLayer(nullptr),
      m_commercialLayer(nullptr),
      m_industrialLayer(nullptr),
      m_worldLayer(nullptr),
      m_budgetLayer(nullptr),
      m_pollutionLayer(nullptr),
      m_crimeLayer(nullptr),
      m_policeLayer(nullptr),
      m_landValueLayer(nullptr),
      m_plumbingLayer(nullptr),
      m_flammabilityLayer(nullptr),
      m_fireLayer(nullptr),
      m_strtSimLayer(nullptr),
      m_disasterLayer(nullptr),
      m_portLayer(nullptr),
      m_auraLayer(nullptr),
      m_ordinanceLayer(nullptr),
      m_advisorBudget(nullptr),
      m_advisorCityPlanning(nullptr),
      m_advisorDemographics(nullptr),
      m_advisorEnvironment(nullptr),
      m_advisorPublicSafety(nullptr),
      m_advisorTransportation(nullptr),
      m_advisorUtilities(nullptr),
      m_petitionerManager(nullptr),
      m_surface(nullptr),
      m_underLevel1(nullptr),
      m_underLevel2(nullptr),
      m_ssOccupantManager(nullptr),
      m_cellCountX(0),
      m_cellCountZ(0),
      m_simDate(kDefaultDate),
      m_simulatorStarted(false),
      m_simSpeed(kPaused),
      m_visibleRect{0, 0, 0, 0},
      m_activeView(0),
      m_internalPause(0),
      m_dayAccumulator(0.0f),
      m_toolHold(false),
      m_viewLocked(0),
      m_temporaryMode(false),
      m_newCity(false),
      m_disastersRunning(false),
      m_buildCheat(false),
      m_seasonSlot(0),
      m_nextSeasonSlot(1),
      m_seasonTransition(0.0f),
      m_pausedMessageId(0),
      m_traceFn(s_programTraceFn),
      m_traceUser(s_programTraceUser) {
  for (PaletteTable*& p : m_palettes) p = nullptr;
  // -1 marks the season order as unset. CheckLoadedValues accepts that state, and Init replaces it
  // from the session or with the default.
  for (signed char& s : m_seasonOrder) s = -1;
  for (HX_FILE_REF& f : m_sounds) f = -1;
}

goCity::~goCity() {
  if (g_city == this) g_city = nullptr;
  // A city deleted without destroy(): its layers leave the simulators while
  // the city is still whole.
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (goCityLayer* layer = hxCast<goCityLayer>(c)) layer->Shutdown();
  _clearManipulatorMap();
}

void goCity::_clearManipulatorMap() {
  // The map owns its records, and clearing it alone would drop the pointers without freeing what
  // they point to.
  for (auto* n = m_manipulatorMap.getFirst(); n; n = n->next) delete n->value;
  m_manipulatorMap.clear();
}

// ---------------------------------------------------------------------------
// Members

goCitySimulator* goCity::GetSimulator(const char* name) const {
  if (!name) return nullptr;
  if (strcmp(name, "OccupantSim") == 0) return m_occupantSim;
  if (strcmp(name, "LayerSim") == 0) return m_layerSim;
  return nullptr;
}

goOccupantManager* goCity::GetOccupantManager(int level) const {
  switch (level) {
    case 0: return m_surface;
    case 1: return m_underLevel1;
    case 2: return m_underLevel2;
    default: return nullptr;
  }
}

// The lookup takes the exact class and does not climb to its bases. That is enough because
// _initLayerManipulators gives each derived class a record of its own. Null means that no layer
// wants agents of this class.
goCity::AgentManipulators* goCity::GetAgentManipulators(const Class* cls) {
  AgentManipulators** found = m_manipulatorMap.find(cls);
  return found ? *found : nullptr;
}

goAdvisor* goCity::getAdvisor(e_AdvisorId id) const {
  switch (id) {
    case kAdvisor_Budget: return m_advisorBudget;
    case kAdvisor_CityPlanning: return m_advisorCityPlanning;
    case kAdvisor_Demographics: return m_advisorDemographics;
    case kAdvisor_Environment: return m_advisorEnvironment;
    case kAdvisor_PublicSafety: return m_advisorPublicSafety;
    case kAdvisor_Transportation: return m_advisorTransportation;
    case kAdvisor_Utilities: return m_advisorUtilities;
    default: return nullptr;
  }
}

void goCity::getColorFromPalette(uint8_t palette, uint16_t row, uint8_t column, RGBAf& colour) const {
  // A palette number out of range or an empty slot yields a fully transparent black, so the
  // caller's colour is set in either case.
  const PaletteTable* table = palette < kPaletteCount ? m_palettes[palette] : nullptr;
  if (!table) {
    colour = RGBAf{0.0f, 0.0f, 0.0f, 0.0f};
    return;
  }
  table->getColor(row, column, colour);
}

// The game is found by walking up the tree, so the result is null while the city hangs under no
// game. Callers must allow for that.
Game* goCity::_getGame() const { return findAncestor<Game>(); }

bool goCity::_seasonsEnabled() const {
  const Game* game = _getGame();
  // A city without a game has its seasons on.
  return !game || game->m_seasonsEnabled;
}

bool goCity::IsViewLockedThisFrame() {
  // The first call in a frame samples the lock and later calls in that frame repeat the answer. A
  // lock taken or released in between shows from the next frame on, so everything drawn in one
  // frame agrees.
  if (g_systemFrame.frameCount != m_viewLockFrame) {
    m_viewLockFrame = g_systemFrame.frameCount;
    m_viewLockedThisFrame = m_viewLocked != 0;
  }
  return m_viewLockedThisFrame;
}

// ---------------------------------------------------------------------------
// Trace

void goCity::_trace(const char* format, ...) const {
  // Without a receiver nothing is formatted, so trace calls cost little in normal play. A line
  // longer than 255 characters is cut off by vsnprintf.
  if (!m_traceFn) return;
  char line[256];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  m_traceFn(m_traceUser, line);
}

// ---------------------------------------------------------------------------
// Life cycle

bool goCity::CheckLoadedValues(char* why, unsigned long size) const {
  char scratch[160];
  // A caller that only wants the verdict may pass no buffer; the checks then write their reason
  // into a local one, and none of them needs a null test.
  if (!why || size == 0) {
    why = scratch;
    size = sizeof scratch;
  }
  why[0] = 0;
  if (!isValidSide(m_cellCountX) || m_cellCountX != m_cellCountZ) {
    snprintf(why, size, "city sides %u by %u (square, 32 to 256 in steps of 32)", m_cellCountX, m_cellCountZ);
    return false;
  }
  // The speed later indexes the table of day delays in _dayDelay, so a value outside the
  // enumeration must not get past this check.
  if (m_simSpeed < kPaused || m_simSpeed > kAfricanSwallow) {
    snprintf(why, size, "speed %d", (int)m_simSpeed);
    return false;
  }
  // Day 0 is no date. The upper limit keeps the year at four digits, which matters to the 11-byte
  // text buffer in _updateDateString.
  if (m_simDate == 0 || m_simDate > cRZDate(12u, 31u, 9999u).DayNumber()) {
    snprintf(why, size, "date %u (days 1 to the end of year 9999)", m_simDate);
    return false;
  }
  // The season order: unset (all -1) or the four seasons once each.
  const bool unset = m_seasonOrder[0] == -1 && m_seasonOrder[1] == -1 && m_seasonOrder[2] == -1 &&
                     m_seasonOrder[3] == -1;
  if (!unset && !isSeasonOrder(m_seasonOrder)) {
    snprintf(why, size, "season order %d %d %d %d", m_seasonOrder[0], m_seasonOrder[1], m_seasonOrder[2],
             m_seasonOrder[3]);
    return false;
  }
  // The terrain layer checks its own data against the sides accepted above and writes its own
  // reason, so this has to follow the size check.
  if (m_terrainLayer && !m_terrainLayer->CheckLoadedBlobs(m_cellCountX, m_cellCountZ, why, size)) return false;
  const Game* game = _getGame();
  // The remaining checks concern the game's settings; a city without a game has none and passes.
  if (!game) return true;
  if ((int)game->m_citySize < 0 || (int)game->m_citySize >= kCitySizeCount) {
    snprintf(why, size, "city size %d", (int)game->m_citySize);
    return false;
  }
  if ((int)game->m_difficulty < 0 || (int)game->m_difficulty >= kDifficultyCount) {
    snprintf(why, size, "difficulty %d", (int)game->m_difficulty);
    return false;
  }
  // Only the dimensions 0 and 2 are compared, and they are the ones Init takes the cell counts
  // from.
  if (!isValidSide(game->m_cityDims[0]) || game->m_cityDims[0] != game->m_cityDims[2]) {
    snprintf(why, size, "game city dimensions %d by %d", game->m_cityDims[0], game->m_cityDims[2]);
    return false;
  }
  return true;
}

bool goCity::CreateMembers() {
  // The records are gathered into an array so that they can be walked backwards. The registration
  // above makes 55 of them, 40 members and 15 palettes. Past 64 the walk would stop and leave out
  // the earliest registered ones, so the array must grow with the members.
  const ChildMap* maps[64];
  int count = 0;
  for (const ChildMap* m = getClass()->getChildMaps(); m && count < 64; m = m->next) maps[count++] = m;
  bool ok = true;
  for (int i = count - 1; i >= 0; --i) {  // the records are kept newest first
    const ChildMap* m = maps[i];
    // A member that is already there is kept, so this fills the gaps of a partly built city and
    // does nothing on a second call.
    if (m->get(this)) continue;
    const Class::Allocator alloc = m->childClass->getAllocator();
    Base* made = alloc ? alloc() : nullptr;
    // The allocator returns the reflection base, and only a real tree node may be cast to one. A
    // class without an allocator, or one that is no node, fails its member but does not stop the
    // others.
    objNode* child = made && made->getClass()->isA(&objNode::s_typeInfo) ? static_cast<objNode*>(made) : nullptr;
    if (!child) {
      ok = false;
      continue;
    }
    // The name is given before the child is added, because it is what separates the members that
    // share a class.
    if (m->name && *m->name) child->_setName(m->name);
    if (!_addDisposableChild(child, nullptr)) ok = false;
  }
  return ok;
}

std::string goCity::MissingMembers() const {
  std::string missing;
  for (const ChildMap* m = getClass()->getChildMaps(); m; m = m->next) {
    if (m->get(const_cast<goCity*>(this))) continue;
    // A member without a name is reported by its class name, so the message can identify it either
    // way.
    const char* what = m->name && *m->name ? m->name : m->childClass->getScopedName();
    // Putting each name in front turns the order round again: records C, B, A give "C", then "B,
    // C", then "A, B, C".
    missing = missing.empty() ? what : std::string(what) + ", " + missing;  // the records are newest first
  }
  return missing;
}

void goCity::DropUnrestoredOccupant(goOccupant* occ) {
  if (!occ) return;
  goOccupantManager* const managers[3] = {m_surface, m_underLevel1, m_underLevel2};
  for (goOccupantManager* m : managers)
    if (m) m->RemoveOccupant(occ);  // only where it stands
  // Out of its last manager it waits on the destroy list; otherwise it goes now.
  if (!goOccupant::IsOnDestroyList(occ)) occ->destroy();
}

void goCity::LoadStringTables() {
  if (!g_strTable) return;
  char path[128];
  for (const char* table : kStringTables) {
    snprintf(path, sizeof path, "data/tw3strings/%s", table);
    g_strTable->loadVariableFile(File::registerFilename(path, true));
  }
}

bool goCity::Init(bool newCity) {
  // An error text of an earlier start is cleared, so after a false result m_startError belongs to
  // this attempt.
  m_startError.clear();
  // The size comes first: a city that cannot be run touches nothing.
  if (const Game* game = _getGame()) {
    const int32_t dx = game->m_cityDims[0], dz = game->m_cityDims[2];
    if (!isValidSide(dx) || dx != dz) {
      m_startError = "the game's city size " + std::to_string(dx) + " by " + std::to_string(dz) + " cannot be run";
      TW_LOG_ERROR("^RThe game's city size %d by %d cannot be run.^^\f", dx, dz);
      return false;
    }
    // The game's dimensions replace whatever cell counts the city held, and this happens before
    // the managers and layers start.
    m_cellCountX = (uint32_t)dx;
    m_cellCountZ = (uint32_t)dz;
  }
  // From here on other code can reach the city through the global. A failure further down returns
  // with it still set; Shutdown or the destructor clears it.
  g_city = this;
  LoadStringTables();
  Ticker::Initialize();

  goOccupantManager* const managers[3] = {m_surface, m_underLevel1, m_underLevel2};
  for (int i = 0; i < 3; ++i) {
    // Each manager is given one bit for its level: 1 for the surface, 2 for the first underground
    // level and 4 for the second. All three are required.
    if (!managers[i] || !managers[i]->Init(1u << i)) {
      m_startError = "the occupant manager of level " + std::to_string(i) + " is missing or failed";
      TW_LOG_ERROR("^RThe occupant manager of level %d is missing or failed.^^\f", i);
      return false;
    }
  }
  // Unlike the three managers above, this one may be absent; only a failing start refuses the
  // city.
  if (m_ssOccupantManager && !m_ssOccupantManager->Init()) {
    m_startError = "the street simulation's occupant manager failed";
    TW_LOG_ERROR("^RThe street simulation's occupant manager failed.^^\f");
    return false;
  }
  // The street simulation and the effects draw from states of their own,
  // seeded from the city's (the saved one for a loaded city), so neither
  // what the view shows nor what plays moves the city's course, and a city
  // replays the same traffic and effects from its seed or its save.
  const RandomState& own = !newCity && m_randomLoaded ? m_savedRandom : Math::mtState;
  SSStrtSimLayer::SeedRandom(own);
  Effect::seedRandom(own);
  // The layers come after the occupant managers, because restoring a layer's occupants needs the
  // levels they stand on.
  if (!_initLayers(newCity)) return false;

  // The build cheat does not survive a start. The listener is added as a unique one, so a second
  // Init does not make one cheat toggle the flag twice.
  m_buildCheat = false;
  if (Game* g = _getGame()) g->addUniqueListener<&goCity::_processCheatCode>(this);

  // The season order has three sources, tried in turn: the city's own saved order, the session's
  // header, then the default. Testing the first entry is enough, since an order is set as a whole
  // or not at all.
  if (m_seasonOrder[0] == -1 && m_session) {
    // The header's order, when it names the four seasons once each.
    const Session::GameData* data = hxCast<Session::GameData>(m_session->getGameData());
    if (data) {
      const int32_t order[4] = {data->m_seasonOrder1, data->m_seasonOrder2, data->m_seasonOrder3,
                                data->m_seasonOrder4};
      if (isSeasonOrder(order)) {
        // isSeasonOrder has already limited the values to valid seasons, so narrowing them to a
        // signed char loses nothing.
        for (int i = 0; i < 4; ++i) m_seasonOrder[i] = (signed char)order[i];
      } else if (order[0] != -1) {
        TW_LOG_WARNING("^YThe saved season order %d %d %d %d is not used.^^\f", order[0],
                                order[1], order[2], order[3]);
      }
    }
  }
  if (m_seasonOrder[0] == -1) {
    // The positions are the slots that _updateSeason picks by date: slot 0 runs from 15 December,
    // slot 1 from 15 March, slot 2 from 15 June and slot 3 from 15 September.
    static const signed char kDefaultOrder[4] = {kSeason_Winter, kSeason_Spring, kSeason_Summer, kSeason_Autumn};
    memcpy(m_seasonOrder, kDefaultOrder, sizeof m_seasonOrder);
  }

  for (const SeasonalPalette& p : kSeasonalPalettes) {
    // A palette that the city already has keeps its own file; only empty slots are filled.
    if (m_palettes[p.index]) continue;
    PaletteTable* table = new PaletteTable;
    if (!table) continue;
    table->_setName(s_paletteNames[p.index]);
    // The file is assigned only once the table has joined the city.
    if (!_addDisposableChild(table, nullptr)) continue;
    table->setPaletteFile(File::registerFilename(p.file, true));
  }

  // The autumn entry stands for all four transition sounds: they are filled in together, or left
  // alone when it already has a file.
  if (!File::valid(m_sounds[kRaroTransitionAutumn])) {
    m_sounds[kRaroTransitionAutumn] = File::registerFilename("data/sound/sfx/interface/transition_autumn.caf", true);
    m_sounds[kRaroTransitionSpring] = File::registerFilename("data/sound/sfx/interface/transition_spring.caf", true);
    m_sounds[kRaroTransitionSummer] = File::registerFilename("data/sound/sfx/interface/transition_summer.caf", true);
    m_sounds[kRaroTransitionWinter] = File::registerFilename("data/sound/sfx/interface/transition_winter.caf", true);
  }
  if (!File::valid(m_sounds[kRaroWarningAlert]))
    m_sounds[kRaroWarningAlert] = File::registerFilename("data/sound/sfx/interface/warning_alarm.caf", true);
  return true;
}

bool goCity::_initLayers(bool newCity) {
  // The layers start in passes over all of them: every StaticInit comes before the first Init, and
  // every Init before the first occupant is restored. A layer can therefore rely on the others
  // having finished the pass before.
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (goCityLayer* layer = hxCast<goCityLayer>(c)) layer->StaticInit();
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    goCityLayer* layer = hxCast<goCityLayer>(c);
    if (layer && !layer->Init(newCity)) {
      m_startError = std::string("the layer ") + c->getClass()->getScopedName() + " cannot start";
      TW_LOG_ERROR("^RThe layer %s cannot start: the city is refused.^^\f",
                            c->getClass()->getScopedName());
      return false;
    }
  }
  // The map is built once every layer has started and before any occupant is restored, so restored
  // occupants find the manipulators of all layers.
  _initLayerManipulators();
  // A new city has no saved occupants, so the pass is skipped for it.
  if (!newCity) {
    for (objNode* c = getChildren(); c; c = c->getNext()) {
      goCityLayer* layer = hxCast<goCityLayer>(c);
      if (layer && !layer->RestoreOccupants()) {
        m_startError = std::string("the layer ") + c->getClass()->getScopedName() + " cannot restore its occupants";
        TW_LOG_ERROR("^RThe layer %s cannot restore its occupants: the city is "
                              "refused.^^\f",
                              c->getClass()->getScopedName());
        return false;
      }
    }
  }
  if (m_disasterLayer) {
    // These two listeners keep m_disastersRunning up to date. _shutdownLayers removes them again.
    m_disasterLayer->addUniqueListener<&goCity::_onDisastersStarted>(this);
    m_disasterLayer->addUniqueListener<&goCity::_onDisastersStopped>(this);
  }
  return true;
}

void goCity::_initLayerManipulators() {
  List<const Class*> classes;
  auto collect = [](const Class* c, void* ctx) { static_cast<List<const Class*>*>(ctx)->append(c); };
  // getDerivedClasses reports only the classes below, so goOccupant itself is added by hand, and
  // so is the disaster manager.
  classes.append(&goOccupant::s_typeInfo);
  goOccupant::s_typeInfo.getDerivedClasses(collect, &classes);
  // The class is looked up by name at run time; if none is registered under it, only occupants get
  // records.
  if (const Class* disasterManager = Class::getClass("Tarnwick::goDisasterManager")) {
    classes.append(disasterManager);
    disasterManager->getDerivedClasses(collect, &classes);
  }
  // The map is rebuilt from nothing, so a second start keeps no record from the first.
  _clearManipulatorMap();
  for (const Class* cls : classes) {
    AgentManipulators* record = nullptr;
    for (objNode* c = getChildren(); c; c = c->getNext()) {
      goCityLayer* layer = hxCast<goCityLayer>(c);
      goCityLayer::Manipulator* manipulator = nullptr;
      tExecutionInterval interval = kExecutionInterval_None;
      // Every layer is asked about every class. The interval is checked because it indexes the
      // record's lists in the next step.
      if (!layer || !layer->GetManipulator(cls, &manipulator, interval) || !manipulator ||
          interval >= kExecutionIntervalCount)
        continue;
      // The record is made when the first layer answers, so a class that no layer handles gets no
      // entry. Two layers that both want a class monthly end up in the same list, in the order of
      // the city's children.
      if (!record && !(record = new AgentManipulators)) break;
      record->lists[interval].append(manipulator);
    }
    if (!record) continue;
    AgentManipulators** slot = m_manipulatorMap.insert(cls);
    if (!slot) {
      delete record;
      continue;
    }
    // A record already held for the class is freed before the new one takes its slot.
    delete *slot;
    *slot = record;
  }
}

bool goCity::InitNewCity() {
  // The flag is set before Init and stays until the first frame in which the calendar moves, where
  // _updateHost clears it.
  m_newCity = true;
  if (!Init(true)) return false;
  const Game* game = _getGame();
  m_simDate = cRZDate(1u, 1u, game ? game->m_startYear : 1900u).DayNumber();
  // A start year that gives no valid day number falls back to the default date.
  if (m_simDate == 0) m_simDate = kDefaultDate;
  // The date text and the season both derive from m_simDate, so they are refreshed only after it
  // is set.
  _updateDateString();
  _updateSeason(false);
  if (m_budgetLayer) {
    const long long funds = game ? game->m_startingFunds : 0;
    // With the debt setting the treasury begins at 0 and the starting amount is issued as a bond:
    // 50000 means funds of 0 and a bond of 50000.
    if (game && game->m_fundsAreDebt) {
      m_budgetLayer->SetFunds(0);
      // The bond takes an unsigned 32-bit amount, so a negative sum becomes 0 and one above
      // 4294967295 becomes that maximum instead of wrapping.
      m_budgetLayer->IssueBond((uint32_t)(funds < 0 ? 0 : funds > 0xFFFFFFFFll ? 0xFFFFFFFFll : funds));
    } else {
      m_budgetLayer->SetFunds(funds);
    }
  }
  return true;
}

bool goCity::_restore() {
  char why[160];
  // The loaded values are judged before Init, so a corrupt city is refused before it becomes
  // g_city or starts a layer.
  if (!CheckLoadedValues(why, sizeof why)) {
    TW_LOG_ERROR("^RThe saved city is corrupt: %s.^^\f", why);
    return false;
  }
  // A member the save lacks (or one the reader dropped as damaged) is never
  // made up: the city would run on without it and save itself that way.
  const std::string missing = MissingMembers();
  if (!missing.empty()) {
    TW_LOG_ERROR("^RThe saved city is corrupt: it lacks %s.^^\f", missing.c_str());
    return false;
  }
  if (!Init(false)) return false;
  // A restored city opens paused whatever speed it was saved with.
  m_simSpeed = kPaused;
  _updateDateString();
  _updateSeason(false);
  const bool started = m_simulatorStarted;
  // The layers begin again only for a city that was running when saved. The flag then takes the
  // new outcome, so a failed begin leaves the city marked as not started.
  if (started) m_simulatorStarted = _simulationBeginAll();
  // The saved random state goes in last, after the layers have started, because their start may
  // draw numbers. The city then continues with the draw that would have followed the save.
  if (m_randomLoaded) Math::mtState = m_savedRandom;
  m_randomLoaded = false;
  // A city that was not running when saved needs no begin and succeeds; one that was running
  // succeeds only if all its layers began.
  return !started || m_simulatorStarted;
}

bool goCity::_preSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  // A save holds the city as it is after a pending day or pass.
  FinishPendingDay();
  if (m_disasterLayer) m_disasterLayer->FinishPendingPass();
  return GameObject::_preSaveObject(it, reference, settings);
}

bool goCity::_postSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  if (!settings) {
    // The buffer holds the generator's n state words and, in one more word at the end, its
    // position in them.
    uint32_t words[RandomState::n + 1];
    std::memcpy(words, Math::mtState.mt, sizeof Math::mtState.mt);
    words[RandomState::n] = uint32_t(Math::mtState.index);
    if (!CellGrid::WriteBuffer(it, "RandomState", words, RandomState::n + 1)) return false;
  }
  return GameObject::_postSaveObject(it, reference, settings);
}

bool goCity::_postLoadObject(gvFileIter* it, bool settings) {
  m_randomLoaded = false;
  // A settings load or a save without this buffer is accepted. The city then has no saved state,
  // and m_randomLoaded stays false.
  if (settings || it->getValueType("RandomState").type != VAL_BUFFER) return GameObject::_postLoadObject(it, settings);
  uint32_t words[RandomState::n + 1];
  bool fits = it->getValueType("RandomState").getCount() == sizeof words &&
              it->updateValue("RandomState", static_cast<void*>(words), sizeof words) == GV_READ;
  if (fits) {
    CellGrid::SwapToLittle(words, RandomState::n + 1);
    // The position is compared as an unsigned number, so a negative one becomes very large and is
    // refused together with those past the limit.
    fits = words[RandomState::n] <= uint32_t(RandomState::kUnseeded);
  }
  if (!fits) {
    TW_LOG_ERROR("^R'RandomState' does not fit: the save is corrupt.^^\f");
    return false;
  }
  // The state is kept aside and not installed yet, because the start that follows may draw
  // numbers; _restore installs it at the end.
  std::memcpy(m_savedRandom.mt, words, sizeof m_savedRandom.mt);
  m_savedRandom.index = int32_t(words[RandomState::n]);
  m_randomLoaded = true;
  return GameObject::_postLoadObject(it, settings);
}

bool goCity::_simulationBeginAll() {
  // A failing layer does not stop the others: each gets its begin, and the result tells whether
  // all succeeded.
  bool ok = true;
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (goCityLayer* layer = hxCast<goCityLayer>(c))
      if (!layer->SimulationBegin()) ok = false;
  return ok;
}

bool goCity::StartCitySimulation() {
  // A restored city that was running began again at its restore: its layers
  // begin once (a second begin would lay out their starting state twice).
  if (!m_simulatorStarted) m_simulatorStarted = _simulationBeginAll();
  // The session's population is this city's from its start, not the last
  // city's until the first day passes.
  if (m_simulatorStarted) _storePopulation();
  return m_simulatorStarted;
}

bool goCity::IsPassPending() const {
  return IsDayPending() || (m_disasterLayer && m_disasterLayer->IsPassPending());
}

void goCity::FinishPendingDay() {
  // The remaining pieces run to the end without a time limit. When called from inside a running
  // piece, such as by an event listener that saves, it does nothing, because the pieces must not
  // be entered a second time.
  if (m_dayPieceCount != 0 && !m_inDayPiece) _continueDay(false, 0);
}

void goCity::FinishPendingPasses() {
  // The day comes first, then the damage pass. This serves callers that have no city at hand, and
  // it allows for there being none.
  if (g_city) g_city->FinishPendingDay();
  goDisasterLayer::FinishCityPass();
}

void goCity::Shutdown() {
  // Pending work is finished while the simulators, managers and layers are all still running,
  // since its pieces call into them.
  FinishPendingDay();
  if (m_disasterLayer) m_disasterLayer->FinishPendingPass();
  // A preview still open is undone first: its records point at occupants
  // that the destroy list below would free.
  if (m_temporaryMode) EndTemporaryMode();
  goOccupantManager* const managers[3] = {m_surface, m_underLevel1, m_underLevel2};
  for (goOccupantManager* m : managers)
    if (m) m->Shutdown();
  if (m_ssOccupantManager) m_ssOccupantManager->Shutdown();
  // The layers go down after the occupant managers, and the destroy list is cleared in there, once
  // the layers have let go.
  _shutdownLayers();
  if (Game* g = _getGame()) g->removeListener<&goCity::_processCheatCode>(this);
  if (m_pausedMessageId) {
    // The paused message is ended while the ticker is still up; it shuts down last.
    Ticker::EndPair(StringGroup::kCityNews, TickerId::kPaused);
    m_pausedMessageId = 0;
  }
  // The global is cleared only after the layers are down, so code that runs during their shutdown
  // can still reach the city.
  if (g_city == this) g_city = nullptr;
  Ticker::Shutdown();
}

void goCity::_shutdownLayers() {
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    // A layer that fails is logged and the pass goes on, so one failure does not keep the others
    // running.
    goCityLayer* layer = hxCast<goCityLayer>(c);
    if (layer && !layer->Shutdown())
      TW_LOG_ERROR("^RFailed to shutdown layer: %s^^\f",
                            c->getClass()->getScopedName());
  }
  // Removed occupants are freed after every layer has shut down and before the static shutdown
  // pass, which mirrors the StaticInit pass of the start.
  goOccupant::ClearDestroyList();
  IInstanceObject::CollectGarbage();
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (goCityLayer* layer = hxCast<goCityLayer>(c)) layer->StaticShutdown();
  if (m_disasterLayer) m_disasterLayer->removeListeners(this);
}

void goCity::destroy() {
  // The shutdown has to come first, while the children it walks through still exist.
  Shutdown();
  GameObject::destroy();
}

// ---------------------------------------------------------------------------
// Frame

bool goCity::_calendarMoves() const {
  // Every condition must hold for a day to begin. The tests of both simulators matter beyond that:
  // _continueDay calls them without checking again.
  return m_occupantSim && m_layerSim && m_simulatorStarted && m_internalPause == 0 && m_simSpeed != kPaused &&
         !m_toolHold;
}

// While disasters run, entry 0 of the table sets the pace whatever speed is chosen; otherwise the
// speed itself is the index.
float goCity::_dayDelay() const { return Constants::fSimIntervalDelay[m_disastersRunning ? 0 : (int)m_simSpeed]; }

float goCity::SecondsPerDay() const {
  // 0 means that no day is coming: the calendar stands still, or the speed is kSnail, at which
  // _updateHost begins no day.
  if (!_calendarMoves() || m_simSpeed == kSnail) return 0.0f;
  return _dayDelay();
}

namespace {
// Nanoseconds of the monotonic clock.
uint64_t monotonicNs() {
  // The steady clock is not moved by changes of the wall clock, so the deadlines made from it
  // hold.
  return (uint64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The kinds of a day's pieces (goCity::DayPiece).
enum : uint8_t { kDayOccupants, kDayValves, kDayLayers, kDayEvent, kDayEnd };
}  // namespace

bool goCity::_updateHost(const DeltaTime& dt) {
  // A damage pass spread over frames holds everything else the city does in
  // a frame until it has ended: those frames are all the one it began in.
  if (m_disasterLayer && m_disasterLayer->IsPassPending()) return true;
  // So does a day spread over frames; its last frame goes on as the frame
  // that passed the day.
  const bool bounded = m_daySliceUs != 0 && !Thread::framesWaitForLoads();
  // By drawn frame, the game's steps of one frame (60 a second against at
  // most 30 frames, more after a late frame) share what the frame has left
  // of the bound; a frame with none left begins and continues no day.
  const uint64_t slice = (uint64_t)m_daySliceUs * 1000u;
  // When the bound counts per call, the time spent starts at 0 each time; when it counts per drawn
  // frame, it does so only in a new frame. With a bound of 2000 microseconds, a first step that
  // takes 1500 leaves 500 for the second, and a third in that frame gets nothing.
  if (bounded && (!m_daySliceByDrawnFrame || g_systemFrame.frameCount != m_daySliceFrame)) {
    m_daySliceFrame = g_systemFrame.frameCount;
    m_daySliceSpentNs = 0;
  }
  const bool sliceLeft = !bounded || m_daySliceSpentNs < slice;
  const auto continueDay = [&] {
    if (!bounded) return _continueDay(false, 0);
    const uint64_t start = monotonicNs();
    // The deadline is the present time plus what is left of the bound. The callers test sliceLeft
    // first, so the unsigned subtraction cannot wrap.
    const bool ended = _continueDay(true, start + (slice - m_daySliceSpentNs));
    // The real time is added, which may exceed the bound, since a piece of work is not broken off
    // in the middle. That is why sliceLeft compares the two figures and does not subtract them.
    m_daySliceSpentNs += monotonicNs() - start;
    return ended;
  };
  if (IsDayPending()) {
    // An unfinished day ends the frame here, so the ticker and the destroy list below wait until
    // the day is complete.
    if (!sliceLeft || !continueDay()) return true;
  } else if (_calendarMoves()) {
    m_newCity = false;
    m_dayAccumulator += dt.step;
    const float delay = _dayDelay();
    // A day begins once the accumulated time reaches the delay. The day's last piece sets the
    // accumulator to 0, so the surplus is dropped and a frame begins at most one day: with a delay
    // of 1.0, reaching 1.05 starts the next day from 0, not 0.05. If the time bound is used up,
    // the accumulator keeps its value and the day begins in a later step.
    if (m_simSpeed != kSnail && m_dayAccumulator >= delay && sliceLeft) {
      _beginDay();
      if (!continueDay()) return true;
    }
  }
  if (m_layerSim) m_layerSim->DoTicker(kExecutionInterval_Week);
  _updatePausedMessage();
  // A preview holds the destroy list: its undo records may still point at
  // occupants removed during it.
  if (!m_temporaryMode) goOccupant::ClearDestroyList();
  return true;
}

void goCity::_dispatchCalendarEvent(GameEvent* ev, const char* name) {
  // The trace line is written before the event goes out, so lines traced by listeners follow it.
  _trace("day %u event %s", m_simDate, name);
  _dispatchGameEvent(ev);
}

void goCity::_beginDay() {
  // The date moves before anything is simulated, so all pieces of the day already see the new
  // date. This method only lays out the list; _continueDay does the work.
  ++m_simDate;
  const cRZDate date = GetSimDate();
  int n = 0;
  auto step = [&](tExecutionInterval k) {
    m_dayPieces[n++] = DayPiece{kDayOccupants, (uint8_t)k};
    // The buildings' valve effects, kept by the valve layer in the order the
    // buildings joined the occupant simulator.
    if (k == kExecutionInterval_Month) m_dayPieces[n++] = DayPiece{kDayValves, (uint8_t)k};
    m_dayPieces[n++] = DayPiece{kDayLayers, (uint8_t)k};
    if (k != kExecutionInterval_Day) m_dayPieces[n++] = DayPiece{kDayEvent, (uint8_t)k};
  };
  // The longer intervals come first and can fall on the same day. An ordinary day has 3 pieces. A
  // 1 January that is also the first day of a week has 3 for the year, 4 for the month, 3 for the
  // week, 2 for the day and the end, 13 in all, and m_dayPieces must have room for them.
  if (date.DayOfYear() == 1) step(kExecutionInterval_Year);
  if (date.DayOfMonth() == 1) step(kExecutionInterval_Month);
  if (date.WeekDay() == 1) step(kExecutionInterval_Week);
  step(kExecutionInterval_Day);
  m_dayPieces[n++] = DayPiece{kDayEnd, (uint8_t)kExecutionInterval_Day};
  m_dayPieceCount = n;
  m_dayPiece = 0;
  m_dayRunBegun = false;
}

bool goCity::_continueDay(bool bounded, uint64_t deadlineNs) {
  // Without a bound this is true throughout and the clock is not read, so the loop runs the whole
  // day.
  const auto more = [&] { return !bounded || monotonicNs() < deadlineNs; };
  while (m_dayPiece < m_dayPieceCount) {
    const DayPiece piece = m_dayPieces[m_dayPiece];
    const tExecutionInterval k = piece.step;
    bool done = true;
    // The mark lets FinishPendingDay see that a piece is running and keep out.
    m_inDayPiece = true;
    switch (piece.kind) {
      case kDayOccupants:
      case kDayLayers: {
        goCitySimulator* sim = piece.kind == kDayOccupants ? m_occupantSim : m_layerSim;
        // A simulation piece may span several frames. It is begun once, and later calls continue
        // from the position kept in m_dayRun; beginning again would repeat agents already handled.
        if (!m_dayRunBegun) {
          sim->BeginSimulation(m_dayRun, k);
          m_dayRunBegun = true;
        }
        // Occupant agents are many and quick; a layer agent can take long.
        done = sim->ContinueSimulation(m_dayRun, piece.kind == kDayOccupants ? 32 : 1, more);
        break;
      }
      case kDayValves:
        if (m_valveLayer) m_valveLayer->BuildingsMonth();
        break;
      case kDayEvent:
        if (k == kExecutionInterval_Year) {
          geNewYear ev;
          _dispatchCalendarEvent(&ev, "geNewYear");
        } else if (k == kExecutionInterval_Month) {
          geNewMonth ev;
          _dispatchCalendarEvent(&ev, "geNewMonth");
        } else {
          geNewWeek ev;
          _dispatchCalendarEvent(&ev, "geNewWeek");
        }
        break;
      default: {
        // The date text and the season are brought up to date before geNewDay, so its listeners
        // see the new day's values. While a day is spread over frames, the session still shows the
        // text of the day before.
        _updateDateString();
        _updateSeason(false);
        geNewDay ev;
        _dispatchCalendarEvent(&ev, "geNewDay");
        m_dayAccumulator = 0.0f;
        _storePopulation();
        break;
      }
    }
    m_inDayPiece = false;
    // The piece index is not advanced, so the next call resumes this same piece.
    if (!done) return false;
    m_dayRunBegun = false;
    // The time is not checked after the last piece, so a day that has just ended counts as ended
    // even past its deadline.
    if (++m_dayPiece < m_dayPieceCount && !more()) return false;
  }
  // A count of 0 is what marks that no day is pending.
  m_dayPieceCount = 0;
  m_dayPiece = 0;
  return true;
}

void goCity::_storePopulation() {
  if (!m_residentialLayer || !m_session) return;
  const objTree* data = m_session->getGameData();
  // The session's data may be of a class without this value, and the population is then not
  // stored.
  if (!data || !data->getClass()->getValue("Population")) return;
  Value v;
  ValueType type(VAL_UINT32, 1);
  v.setup(&type, MEM_TEMP);
  v.data.data.u32 = m_residentialLayer->GetPopulation();
  m_session->setGameValueData("Population", &v);
  v.reset(MEM_TEMP);
}

void goCity::_updateDateString() {
  unsigned month = 0, day = 0, year = 0;
  GetDate(month, day, year);
  // The buffer has room for ten characters and the terminator; CheckLoadedValues keeps loaded
  // years to four digits.
  char buffer[11];
  hxLang::date((int)day, (int)month, (int)year, buffer, sizeof buffer);
  _trace("day %u date %s", m_simDate, buffer);
  // The trace above is written even without a session; only storing the text needs one.
  if (!m_session) return;
  const objTree* data = m_session->getGameData();
  if (!data || !data->getClass()->getValue("DateString")) return;
  Value v;
  ValueType type(VAL_STRING, 0);
  v.setup(&type, MEM_TEMP);
  // The text is copied into the same temporary memory that the reset below names, so the value
  // holds a copy of its own and not a pointer to the local buffer.
  v.data.data.str = ValueData::dupString(buffer, MEM_TEMP);
  m_session->setGameValueData("DateString", &v);
  v.reset(MEM_TEMP);
}

void goCity::_updatePausedMessage() {
  if (m_simSpeed == kPaused) {
    // This runs every frame, and a message id other than 0 means that the text is already up, so
    // each pause adds it once. Without a string table it is tried again in the next frame.
    if (m_pausedMessageId || !g_strTable) return;
    if (StringExists(StringGroup::kCityNews, TickerId::kPaused))
      m_pausedMessageId = Ticker::AddMessage(StringGroup::kCityNews, TickerId::kPaused, nullptr, true);
  } else if (m_pausedMessageId) {
    Ticker::EndPair(StringGroup::kCityNews, TickerId::kPaused);
    m_pausedMessageId = 0;
  }
}

// ---------------------------------------------------------------------------
// Calendar, speed, seasons

void goCity::GetDate(unsigned& month, unsigned& day, unsigned& year) const {
  const cRZDate date = GetSimDate();
  month = date.Month();
  day = date.DayOfMonth();
  year = date.Year();
}

void goCity::GetDate(unsigned& dayOfYear, unsigned& year) const {
  const cRZDate date = GetSimDate();
  dayOfYear = date.DayOfYear();
  year = date.Year();
}

void goCity::setSimSpeed(tGameSpeed speed) {
  // The old speed is compared with the new one, so the member is set only at the end. Leaving the
  // pause plays the play sound even if the new speed has its own. Otherwise the speeds from
  // kTurtle up map in order: kTurtle plays kRaroUiSimSpeed1, the next one kRaroUiSimSpeed2. Any
  // other speed is silent.
  if (m_simSpeed == kPaused && speed != kPaused)
    playManagedSound(kRaroUiPlaySim);
  else if (speed == kPaused)
    playManagedSound(kRaroUiPauseSim);
  else if (speed >= kTurtle && speed <= kAfricanSwallow)
    playManagedSound((e_SoundId)(kRaroUiSimSpeed1 + (speed - kTurtle)));
  m_simSpeed = speed;
}

// Masking with 3 keeps the slot inside the four entries. With the seasons switched off the answer
// is 0 whatever the slot.
signed char goCity::GetSeason() const { return _seasonsEnabled() ? m_seasonOrder[m_seasonSlot & 3] : 0; }
signed char goCity::GetNextSeason() const { return _seasonsEnabled() ? m_seasonOrder[m_nextSeasonSlot & 3] : 0; }
float goCity::GetSeasonTransition() const { return _seasonsEnabled() ? m_seasonTransition : 0.0f; }

void goCity::_updateSeason(bool forced) {
  const cRZDate date = GetSimDate();
  const unsigned year = date.Year();
  const unsigned d = date.DayNumber();
  const unsigned march = cRZDate(3u, 15u, year), june = cRZDate(6u, 15u, year);
  const unsigned september = cRZDate(9u, 15u, year), december = cRZDate(12u, 15u, year);
  // The winter slot crosses the turn of the year: from 15 December its end lies in the next year,
  // while in January it is this year's 15 March.
  const unsigned nextMarch = cRZDate(3u, 15u, year + 1);
  // The view is asked to refresh before the test below, so a forced update reaches it even when
  // the seasons have just been switched off.
  if (forced && g_vocity) g_vocity->RequestSeasonRefresh();
  if (!_seasonsEnabled()) {
    m_seasonTransition = 0.0f;
    return;
  }
  uint8_t slot, next;
  unsigned end;
  if (d < march) slot = 0, next = 1, end = march;
  else if (d >= december) slot = 0, next = 1, end = nextMarch;
  else if (d < june) slot = 1, next = 2, end = june;
  else if (d < september) slot = 2, next = 3, end = september;
  else slot = 3, next = 0, end = december;
  const unsigned days = end - d;
  // The transition climbs over the last 30 days of a slot. On 16 May 30 days remain and it is 0;
  // on 5 June 10 remain and it is 1 - 10 / 30, about 0.67. It stays below 1, because on 15 June
  // itself the next slot begins.
  m_seasonTransition = days <= 30 ? 1.0f - (float)days / 30.0f : 0.0f;
  const uint8_t old = m_seasonSlot;
  // The new slots are stored before the event is sent, so listeners that call GetSeason get the
  // new season.
  m_seasonSlot = slot;
  m_nextSeasonSlot = next;
  _trace("day %u season %d next %d transition %.4f", d, m_seasonOrder[slot], m_seasonOrder[next],
         (double)m_seasonTransition);
  // Both the slot and the season in it must differ. A city starts at slot 0, so one loaded in July
  // sends the event at its first update.
  if (slot != old && m_seasonOrder[old] != m_seasonOrder[slot]) {
    geNewSeason ev;
    _dispatchCalendarEvent(&ev, "geNewSeason");
  }
}

// ---------------------------------------------------------------------------
// View

void goCity::ShakeCity(const Vec2i& offset) {
  geShakeCity ev;
  ev.offset = offset;
  _dispatchGameEvent(&ev);
}

void goCity::updateView(const Recti& cells, float zoom, int view, const Recti& cells2) {
  // The rectangle and the view are stored before the event goes out, so a listener that asks the
  // city for them gets the new values.
  m_visibleRect = cells;
  m_activeView = view;
  geViewUpdated ev;
  ev.bounds = cTW3CityBounds::FromViewRect(cells.x0, cells.y0, cells.x1, cells.y1);
  ev.bounds2 = cTW3CityBounds::FromViewRect(cells2.x0, cells2.y0, cells2.x1, cells2.y1);
  ev.zoom = zoom;
  ev.view = view;
  _dispatchGameEvent(&ev);
}

void goCity::GetVisibleRect(sIGZRectUint32& rect) const {
  // The stored rectangle ends one cell past the last visible one, while the result includes its
  // last cell: 10 to 20 becomes 10 to 19.
  rect = sIGZRectUint32((uint32_t)m_visibleRect.x0, (uint32_t)m_visibleRect.y0, (uint32_t)(m_visibleRect.x1 - 1),
                        (uint32_t)(m_visibleRect.y1 - 1));
}

// ---------------------------------------------------------------------------
// Previews and availability

void goCity::BeginTemporaryMode() {
  // While the flag is set, _updateHost leaves the destroy list alone, so it is raised before any
  // part begins to record.
  m_temporaryMode = true;
  if (m_budgetLayer) m_budgetLayer->BeginTemporaryMode();
  if (m_terrainLayer) m_terrainLayer->BeginTemporaryMode();
  if (m_zoneLayer) m_zoneLayer->BeginTemporaryMode();
  if (m_surface) m_surface->BeginTemporaryMode();
  if (m_underLevel1) m_underLevel1->BeginTemporaryMode();
  if (m_underLevel2) m_underLevel2->BeginTemporaryMode();
}

void goCity::EndTemporaryMode() {
  // The parts are undone in the reverse order of BeginTemporaryMode, and the flag falls last, so
  // removed occupants are held until every undo record has been used.
  if (m_underLevel2) m_underLevel2->EndTemporaryMode();
  if (m_underLevel1) m_underLevel1->EndTemporaryMode();
  if (m_surface) m_surface->EndTemporaryMode();
  if (m_zoneLayer) m_zoneLayer->EndTemporaryMode();
  if (m_terrainLayer) m_terrainLayer->EndTemporaryMode();
  if (m_budgetLayer) m_budgetLayer->EndTemporaryMode();
  m_temporaryMode = false;
}

bool goCity::RemoveAllOccupants() {
  if (m_surface) m_surface->RemoveAllOccupants();
  if (m_underLevel1) m_underLevel1->RemoveAllOccupants();
  if (m_underLevel2) m_underLevel2->RemoveAllOccupants();
  return true;
}

bool goCity::IsOccupantAvailable(const Class* cls, const HX_FILE_REF& file) const {
  // The cheat lifts only the advisors' objections; the limits of a tutorial script below still
  // apply. One objecting advisor is enough to refuse the building.
  if (!m_buildCheat) {
    for (objNode* c = getChildren(); c; c = c->getNext()) {
      const goAdvisor* advisor = hxCast<goAdvisor>(c);
      if (advisor && advisor->PreventBuildingPlacement(cls, file)) return false;
    }
  }
  const Game* game = _getGame();
  const TutorialScript* script = game ? game->GetTutorialScript() : nullptr;
  // Only a script that is not a scenario limits the buildings. With a scenario or without a
  // script, what the advisors let through is available.
  if (script && !script->IsScenario()) return script->allowOccupant(cls);
  return true;
}

// ---------------------------------------------------------------------------
// Sounds

snd::Handle* goCity::_playSound(HX_FILE_REF file, bool loop, bool managed) {
  if (!g_snd) return nullptr;
  if (!File::valid(file)) {
    // The static flag limits the message to once per program run, since such a sound may be asked
    // for again and again.
    static bool logged = false;
    if (!logged) TW_LOG_INFO("a sound without a valid file plays nothing.\f");
    logged = true;
    return nullptr;
  }
  // Null for a sound that cannot be loaded or that played within its
  // repeat delay.
  snd::Handle* handle = g_snd->createHandle(file, snd::Module::EFFECTS);
  if (!handle) return nullptr;
  // The sound's next handle is refused for a tenth of a second after this
  // one starts, so a sound asked for every frame starts at most once in
  // that time; the handle takes its settings paused.
  handle->setRepeatDelay(kSoundRepeatDelay);
  handle->setPaused(true);
  handle->setLoop(loop);
  handle->setPaused(false);
  handle->play();
  if (!managed) return handle;
  // A managed handle is passed to the sound module and the caller gets null, just as it does after
  // a failure. Only an unmanaged call can tell from its result whether the sound plays.
  g_snd->manageHandle(handle);
  return nullptr;
}

void goCity::playManagedSound(e_SoundId id) {
  // The id indexes both the name and the file list, so it is checked before either is read.
  if (id < 0 || id >= kSoundIdCount) return;
  _trace("day %u sound %s", m_simDate, s_soundNames[id]);
  _playSound(m_sounds[id], false, true);
}

void goCity::playManagedSound(const HX_FILE_REF& file) { _playSound(file, false, true); }

// The caller keeps the handle and gives it back through releaseUnmanagedSound. Null is a normal
// result, for example when the same sound started less than the repeat delay ago.
snd::Handle* goCity::playUnmanagedSound(e_SoundId id, bool loop) {
  if (id < 0 || id >= kSoundIdCount) return nullptr;
  _trace("day %u sound %s", m_simDate, s_soundNames[id]);
  return _playSound(m_sounds[id], loop, false);
}

void goCity::releaseUnmanagedSound(snd::Handle* handle) {
  if (!handle) return;
  // The handle normally goes back to the sound module; when there is none, it destroys itself.
  if (g_snd) g_snd->releaseHandle(handle);
  else handle->destroy();
}

void goCity::playExplosionSound(unsigned x, unsigned z) {
  // Explosions are heard only while the surface is in view, and only for a cell where something
  // stands.
  if (m_activeView != voCity::VIEW_SURFACE || !m_surface) return;
  goOccupant* occ = nullptr;
  if (!m_surface->GetOccupantAtCell(x, z, &occ) || !occ) return;
  const Class* cls = occ->getClass();
  // The classes are looked up once, at the first call that gets this far, and kept. A name that is
  // not registered gives null, which the test below takes as no match.
  static const Class* const powerPlant = Class::getClass("Tarnwick::goPowerPlant");
  static const Class* const fusion = Class::getClass("Tarnwick::goFusionPowerPlant");
  static const Class* const microwave = Class::getClass("Tarnwick::goMicroWavePowerPlant");
  static const Class* const nuclear = Class::getClass("Tarnwick::goNuclearPowerPlant");
  static const Class* const wind = Class::getClass("Tarnwick::goWindPowerPlant");
  const auto is = [cls](const Class* k) { return k && cls->isA(k); };
  // These plants are tested before the general case, which would otherwise claim those derived
  // from goPowerPlant.
  if (is(fusion) || is(microwave) || is(nuclear)) {
    playManagedSound(kRaroNuclearExplosion);
    return;
  }
  // Wind plants are left out here and choose their sound by size like ordinary buildings.
  if (is(powerPlant) && !is(wind)) {
    playManagedSound((mt_rand(Math::mtState) & 1) ? kBxObGdeLarge1 : kBxObGdeLarge2);
    return;
  }
  const uint32_t size = occ->SizeInAnimCellsY();
  // Sizes up to 513 use the small sounds, 514 to 2500 the medium ones and anything above the large
  // ones. All rows have 12 entries, so one draw serves each: a small sound appears twice in its
  // row and a large one six times.
  const int row = size > 2500 ? 2 : size > 513 ? 1 : 0;
  const int32_t id = sc_ExplosionSndId[row][mt_rand(Math::mtState) % 12];
  if (id != -1) playManagedSound((e_SoundId)id);
}

// ---------------------------------------------------------------------------
// Events

e_evResult goCity::_processCheatCode(const evCheatCode* ev) {
  // Any other code is reported as not handled, so further listeners can still take it. Entering
  // this one again switches the cheat off.
  if (!s_matches(ev, "we erect things")) return EV_RESULT_NONE;
  m_buildCheat = !m_buildCheat;
  return EV_RESULT_HANDLED;
}

e_evResult goCity::_onDisastersStarted(const geDisastersStarted*) { return _setDisastersRunning(true); }

e_evResult goCity::_onDisastersStopped(const geDisastersStopped*) { return _setDisastersRunning(false); }

e_evResult goCity::_setDisastersRunning(bool running) {
  // Only a real change is announced, so repeated reports of the same state send no event. The flag
  // is set before the event goes out, and it also switches _dayDelay to its disaster pace.
  if (m_disastersRunning == running) return EV_RESULT_NONE;
  m_disastersRunning = running;
  geDisasterStateChanged ev;
  ev.running = running;
  _dispatchGameEvent(&ev);
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
