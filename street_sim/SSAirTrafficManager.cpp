// The air traffic manager of a runway and its ".atm" attribute.
#include "street_sim/SSAirTrafficManager.h"

#include <algorithm>

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "street_sim/SSAeroplane.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSStrtSimLayer.h"

// Runs the planes of one runway: it reads how many there may be and which descriptions they use,
// finds the runway's ends and taxiway side from the port tiles, and creates planes on a timer.
// Init only records the tile and marks an evaluation as due. Tick and PlaceInitialPlanes evaluate
// before creating anything, because until then both ends sit on the tile and ApproachFits refuses.
// The planes share one runway holder and one taxiway list, and VehicleDisappears clears a plane
// from both. The city pointers are static, so CitySpecificStaticInit has to run before any tile
// can be recognised.
HX_CLASS_IMPL_EX(SSAirTrafficManagerAttrib, "SSAirTrafficManagerAttrib", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}
SS_ATTRIB_INFO_IMPL(SSAirTrafficManagerAttrib)
HX_CLASS_IMPL_EX(SSAirTrafficManager, "SSAirTrafficManager", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}

int32_t SSAirTrafficManager::sCityXMicroUnits = 0;
int32_t SSAirTrafficManager::sCityZMicroUnits = 0;
uint32_t SSAirTrafficManager::sCellCountXMinus1 = 0;
uint32_t SSAirTrafficManager::sCellCountZMinus1 = 0;
Tarnwick::goOccupantManager* SSAirTrafficManager::spOccMgr = nullptr;
SSOccupantManager* SSAirTrafficManager::spOccManAnim = nullptr;
SSStrtSimLayer* SSAirTrafficManager::spStrtSimLayer = nullptr;
Tarnwick::goTerrainLayer* SSAirTrafficManager::spDirtBag = nullptr;

// ---------------------------------------------------------------------------
// Attribute

bool SSAirTrafficManagerAttrib::SerialRead(HX_FILE* file, HX_FILE_REF source) {
  // Lines holding 3, 2 and then two identifiers allow up to 3 planes drawn from 2 descriptions. A
  // maximum of 0 is accepted and makes CreateAPlane refuse every time. m_loaded is set only once
  // the last identifier has been read.
  SSAttribText in(file, source, "SSAirTrafficManagerAttrib::SerialRead()");
  int maxPlanes = 0, count = 0;
  if (!in.NextInts(&maxPlanes, 1, "the most vehicles are missing")) return false;
  if (maxPlanes < 0) return in.Fail("the most vehicles are below 0");
  if (!in.NextInts(&count, 1, "the vehicle count is missing")) return false;
  // A description without vehicles would leave nothing to draw from.
  if (count < 1 || count > SSAttribText::kMaxCount) return in.Fail("the vehicle count is not 1 or more");
  m_vehicles.clear();
  for (int i = 0; i < count; ++i) {
    int id = 0;
    if (!in.NextInts(&id, 1, "a vehicle identifier is missing")) return false;
    m_vehicles.push_back(SSStrtSimLayer::MakeVehicleAttribPath(uint32_t(id)));
  }
  m_maxPlanes = maxPlanes;
  m_loaded = true;
  return true;
}

HX_FILE_REF SSAirTrafficManagerAttrib::GetAPlaneResInstId() const {
  if (m_vehicles.empty()) return -1;
  return m_vehicles[RandomUint32Uniform(uint32_t(m_vehicles.size()), SSStrtSimLayer::Random())];
}

// ---------------------------------------------------------------------------
// Class-wide

bool SSAirTrafficManager::CitySpecificStaticInit(Tarnwick::goCity* city) {
  // A cell is 256 units wide, so 64 cells give 16384. The counts less one are the highest valid
  // cell indexes, which the bounds checks compare against.
  sCityXMicroUnits = int32_t(city->CellCountX() * 256);
  sCityZMicroUnits = int32_t(city->CellCountZ() * 256);
  sCellCountXMinus1 = city->CellCountX() - 1;
  sCellCountZMinus1 = city->CellCountZ() - 1;
  spOccMgr = city->GetOccupantManager(0);
  spOccManAnim = city->GetSSOccupantManager();
  spStrtSimLayer = city->GetStreetSimLayer();
  spDirtBag = city->GetTerrainLayer();
  return true;
}

// Only the borrowed pointers are cleared. With them null, IsRunwayCell, IsTaxiwayCell and Zoomed
// answer false, so no arriving or initial planes are created.
bool SSAirTrafficManager::CitySpecificStaticShutdown() {
  spOccMgr = nullptr;
  spOccManAnim = nullptr;
  spStrtSimLayer = nullptr;
  spDirtBag = nullptr;
  return true;
}

bool SSAirTrafficManager::Zoomed() { return spStrtSimLayer && spStrtSimLayer->Zoom() >= 8.0f; }

// ---------------------------------------------------------------------------
// Life

SSAirTrafficManager::~SSAirTrafficManager() { Shutdown(); }

bool SSAirTrafficManager::Init(Tarnwick::goOccupant* tile, const AssetPtr<SSAirTrafficManagerAttrib>& attrib) {
  m_tile = tile;
  if (tile) tile->GetLocationInCellCoords(m_tileX, m_tileZ);
  // A runway of zero length keeps ApproachFits false until an evaluation finds the real ends.
  m_beginX = m_endX = m_tileX;
  m_beginZ = m_endZ = m_tileZ;
  m_attrib.release();
  m_attrib = attrib;
  // The count starts from 0 instead of the caller's value, and addRef then takes this manager's
  // own reference, which Shutdown releases.
  m_attrib.count = 0;
  m_attrib.addRef();
  m_needsEvaluation = true;
  m_elapsed = 0;
  m_interval = kFirstInterval;
  m_initialised = true;
  const SSAirTrafficManagerAttrib* a = m_attrib.get();
  m_maxPlanes = a ? uint32_t(a->MaxPlanes()) : 0;
  return true;
}

void SSAirTrafficManager::RemoveAllPlanes() {
  // The planes leave the list first: their shutdown tells this manager,
  // which then finds nothing to forget. They are removed and destroyed by
  // the occupant manager (a removal outside its pass would only unlist them).
  std::vector<SSAeroplane*> planes;
  planes.swap(m_planes);
  m_taxiway.clear();
  m_holder = nullptr;
  for (SSAeroplane* p : planes) {
    if (spOccManAnim && spOccManAnim->Contains(p)) spOccManAnim->RemoveOccupantAndDestroy(p);
    else if (!spOccManAnim || !spOccManAnim->RemoveOccupant(p)) {
      p->Shutdown();
      p->destroy();
    }
  }
}

void SSAirTrafficManager::Shutdown() {
  // The flag makes a second call, such as the destructor's after an explicit Shutdown, do nothing.
  if (!m_initialised) return;
  m_initialised = false;
  RemoveAllPlanes();
  m_tile = nullptr;
  m_attrib.release();
}

void SSAirTrafficManager::VehicleDisappears(SSVehicle* vehicle) {
  // Being found in m_planes is what makes the static_cast below valid, since that list holds only
  // aeroplanes.
  auto it = std::find(m_planes.begin(), m_planes.end(), vehicle);
  if (it == m_planes.end()) return;
  m_planes.erase(it);
  // A plane gone before its routine ran (or without its routine's abort)
  // holds nothing any more: the runway holder and the taxiway list never
  // point at a destroyed plane.
  SSAeroplane* plane = static_cast<SSAeroplane*>(vehicle);
  RelinquishRunway(plane);
  PlaneLeftTaxiway(plane);
}

// ---------------------------------------------------------------------------
// The runway

bool SSAirTrafficManager::IsRunwayCell(int x, int z) const {
  // Coordinates are signed so that a neighbour such as column -1 is rejected here, before the cast
  // to unsigned would turn it into a huge index.
  if (x < 0 || z < 0 || uint32_t(x) > sCellCountXMinus1 || uint32_t(z) > sCellCountZMinus1 || !spOccMgr) return false;
  Tarnwick::goOccupant* o = nullptr;
  return spOccMgr->GetOccupantAtCell(uint32_t(x), uint32_t(z), &o) && o && SSStrtSimLayer::PortTypeOf(o) == 1;
}

bool SSAirTrafficManager::IsTaxiwayCell(int x, int z) const {
  if (x < 0 || z < 0 || uint32_t(x) > sCellCountXMinus1 || uint32_t(z) > sCellCountZMinus1 || !spOccMgr) return false;
  Tarnwick::goOccupant* o = nullptr;
  return spOccMgr->GetOccupantAtCell(uint32_t(x), uint32_t(z), &o) && o && SSStrtSimLayer::PortTypeOf(o) == 2;
}

bool SSAirTrafficManager::AddRunwayTileIfConnected(Tarnwick::goOccupant* tile) {
  if (!tile) return false;
  uint32_t x = 0, z = 0;
  tile->GetLocationInCellCoords(x, z);
  // The larger value comes first because the coordinates are unsigned. For a manager tile at (10,
  // 10), a tile at (22, 10) joins, while (23, 10) is too far and (11, 11) shares neither row nor
  // column. The cells between are not checked here; the later evaluation walks them.
  const uint32_t dx = x > m_tileX ? x - m_tileX : m_tileX - x;
  const uint32_t dz = z > m_tileZ ? z - m_tileZ : m_tileZ - z;
  if ((x != m_tileX && z != m_tileZ) || dx > kJoinDistance || dz > kJoinDistance) return false;
  m_needsEvaluation = true;
  if (!m_planes.empty()) RemoveAllPlanes();
  return true;
}

void SSAirTrafficManager::EvaluateRunwayConfig() {
  const uint32_t oldBeginX = m_beginX, oldBeginZ = m_beginZ, oldEndX = m_endX, oldEndZ = m_endZ;
  const int cx = int(m_tileX), cz = int(m_tileZ);
  // Neighbours along x are tested first, so axis 0 wins where runway tiles lie both ways. A tile
  // without runway neighbours leaves the evaluation due, and the next Tick that reaches its
  // interval tries again.
  if (IsRunwayCell(cx + 1, cz) || IsRunwayCell(cx - 1, cz)) m_axis = 0;
  else if (IsRunwayCell(cx, cz + 1) || IsRunwayCell(cx, cz - 1)) m_axis = 1;
  else {
    m_beginX = m_endX = m_tileX;
    m_beginZ = m_endZ = m_tileZ;
    return;
  }
  // Walks one cell at a time while the next cell is a runway cell; false
  // when the first kMaxWalk cells all are (the runway is left as it was).
  auto walk = [&](int sx, int sz, uint32_t& ox, uint32_t& oz) {
    int x = cx, z = cz;
    for (int n = 0; n < kMaxWalk; ++n) {
      if (!IsRunwayCell(x + sx, z + sz)) {
        ox = uint32_t(x), oz = uint32_t(z);
        return true;
      }
      x += sx, z += sz;
    }
    return false;
  };
  const int sx = m_axis == 0 ? 1 : 0, sz = m_axis == 1 ? 1 : 0;
  // The end lies at the lower coordinate and the begin at the higher one; ApproachFits and
  // PlaceInitialPlanes subtract in that order.
  if (!walk(-sx, -sz, m_endX, m_endZ)) return;
  if (!walk(sx, sz, m_beginX, m_beginZ)) return;
  // The side is probed from m_endX and m_endZ, so both walks must be finished first.
  DetermineTaxiwaySide();
  if (m_beginX != oldBeginX || m_beginZ != oldBeginZ || m_endX != oldEndX || m_endZ != oldEndZ) RemoveAllPlanes();
  m_needsEvaluation = false;
}

// The taxiway runs two cells from the runway. Side 1 means z - 2 on axis 0 and x + 2 on axis 1;
// side 0 is the opposite and also the answer when the probe finds nothing. A changed side removes
// the planes.
void SSAirTrafficManager::DetermineTaxiwaySide() {
  const uint8_t old = m_side;
  m_side = 0;
  if (m_axis == 0) {
    if (m_endZ >= 2 && IsTaxiwayCell(int(m_endX), int(m_endZ) - 2)) m_side = 1;
  } else if (IsTaxiwayCell(int(m_endX) + 2, int(m_endZ))) {
    m_side = 1;
  }
  if (m_side != old) RemoveAllPlanes();
}

bool SSAirTrafficManager::GetLandingBeginCell(unsigned int& x, unsigned int& z, unsigned int n) const {
  x = m_beginX, z = m_beginZ;
  // With the begin at column 20, n = 9 gives column 29. If the last column is 25, x becomes 25 and
  // the answer is false.
  if (m_axis == 0) {
    x = m_beginX + n;
    if (x > sCellCountXMinus1) {
      x = sCellCountXMinus1;
      return false;
    }
  } else {
    z = m_beginZ + n;
    if (z > sCellCountZMinus1) {
      z = sCellCountZMinus1;
      return false;
    }
  }
  return true;
}

void SSAirTrafficManager::GetTaxiwayEnd(unsigned int& x, unsigned int& z) const {
  x = m_beginX, z = m_beginZ;
  if (m_axis == 0) z = m_side == 0 ? m_beginZ + 2 : m_beginZ - 2;
  else x = m_side == 0 ? m_beginX - 2 : m_beginX + 2;
}

int SSAirTrafficManager::MicroYAtRunwayBegin() const {
  uint8_t a = 0;
  // One altitude step is 256 units, as a cell is horizontally. Without a terrain layer the height
  // is 0.
  if (spDirtBag) spDirtBag->GetVertexAltitude(m_beginX, m_beginZ, a);
  return int(a) * 256;
}

bool SSAirTrafficManager::ReserveRunway(SSAeroplane* plane) {
  // A plane that already holds the runway is refused as well, so a reservation has to be made once
  // and then kept.
  if (m_holder) return false;
  m_holder = plane;
  return true;
}

void SSAirTrafficManager::RelinquishRunway(SSAeroplane* plane) {
  if (m_holder == plane) m_holder = nullptr;
}

void SSAirTrafficManager::PlaneEnteredTaxiway(SSAeroplane* plane) { m_taxiway.push_back(plane); }

void SSAirTrafficManager::PlaneLeftTaxiway(SSAeroplane* plane) {
  auto it = std::find(m_taxiway.begin(), m_taxiway.end(), plane);
  if (it != m_taxiway.end()) m_taxiway.erase(it);
}

bool SSAirTrafficManager::TaxiwayCellEmpty(unsigned int x, unsigned int z) const {
  unsigned int ex = 0, ez = 0;
  GetTaxiwayEnd(ex, ez);
  for (const SSAeroplane* p : m_taxiway) {
    // A plane in stage 7 blocks the cell it is in. A listed plane in another stage blocks the
    // taxiway end instead, wherever it is.
    if (p->Stage() == 7) {
      unsigned int px = 0, pz = 0;
      p->GetLocationInCellCoords(px, pz);
      if (px == x && pz == z) return false;
    } else if (x == ex && z == ez) {
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Planes

bool SSAirTrafficManager::ApproachFits() const {
  // The approach needs nine cells beyond the begin. On a map 64 cells wide the begin may be at
  // column 54 at most, and the end at least four columns lower.
  if (m_axis == 0) return m_beginX + 9 <= sCellCountXMinus1 && m_beginX >= m_endX + kMinRunwaySpan;
  return m_beginZ + 9 <= sCellCountZMinus1 && m_beginZ >= m_endZ + kMinRunwaySpan;
}

SSAeroplane* SSAirTrafficManager::CreateAPlane() {
  const SSAirTrafficManagerAttrib* a = m_attrib.get();
  if (!m_initialised || !a || m_planes.size() >= m_maxPlanes || !ApproachFits()) return nullptr;
  SSAeroplane* plane = new SSAeroplane;
  // A plane whose Init fails is destroyed before it has a producer or a place in m_planes, so
  // there is nothing to unregister.
  if (!plane->Init(a->GetAPlaneResInstId())) {
    plane->destroy();
    return nullptr;
  }
  plane->SetProducer(this);
  m_planes.push_back(plane);
  return plane;
}

void SSAirTrafficManager::CreateAnArrivingPlane() {
  if (!Zoomed()) return;
  SSAeroplane* plane = CreateAPlane();
  if (!plane) return;
  int x = 0, z = 0;
  SSVehicle::GetAPointOnTheEdgeOfTheCity(uint8_t(RandomUint32Uniform(4, SSStrtSimLayer::Random())), x, z);
  if (!plane->MakeArrivingPlane(x, unsigned(z))) {
    plane->Shutdown();
    plane->destroy();
  }
}

void SSAirTrafficManager::Tick(unsigned int dt) {
  m_elapsed += dt;
  if (m_elapsed < m_interval) return;
  if (m_needsEvaluation) EvaluateRunwayConfig();
  CreateAnArrivingPlane();
  // The timer restarts even when no plane could be created, so a refused attempt waits a whole new
  // interval.
  m_elapsed = 0;
  m_interval = uint32_t(RandomSint32RangeUniform(20000000, 40000000, SSStrtSimLayer::Random()));
}

void SSAirTrafficManager::PlaceInitialPlanes() {
  if (m_needsEvaluation) EvaluateRunwayConfig();
  if (!ApproachFits()) return;
  // One plane per three cells of span: a begin at 20 and an end at 11 give n = 3. ApproachFits has
  // already ensured that the begin is not below the end, so the unsigned subtraction cannot wrap.
  const uint32_t n = (m_axis == 0 ? m_beginX - m_endX : m_beginZ - m_endZ) / 3;
  if (n == 0 || !Zoomed()) return;
  const uint32_t count = n == 1 ? 1 : uint32_t(RandomSint32RangeUniform(1, int32_t(n), SSStrtSimLayer::Random()));
  uint32_t x = 0, z = 0;
  uint8_t orientation = 0;
  if (m_axis == 0) {
    x = m_beginX - 1, z = m_side == 0 ? m_beginZ + 2 : m_beginZ - 2, orientation = 16;
  } else {
    x = m_side == 0 ? m_beginX - 2 : m_beginX + 2, z = m_beginZ - 1, orientation = 24;
  }
  for (uint32_t i = 0; i < count; ++i) {
    SSAeroplane* plane = CreateAPlane();
    if (!plane) return;
    if (!plane->MakeDepartingPlane(x, z, orientation)) {
      plane->Shutdown();
      plane->destroy();
      return;
    }
    // Planes stand three cells apart, at 19, 16 and 13 for a begin of 20. Because n is the span
    // divided by 3, the last one stays short of the runway's end.
    if (m_axis == 0) x -= 3;
    else z -= 3;
  }
}
