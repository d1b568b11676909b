// The helicopter producer.
#include "street_sim/SSHelicopterProducer.h"

#include <cmath>

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "platform/log/logServer.h"
#include "street_sim/SSAirTrafficManager.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSStrtSimLayer.h"

// Makes helicopters for one city in two ways: Tick tops up the ordinary ones at random intervals,
// and DispatchHelicopter sends one out at once. Both go through CreateAHelicopter and then start
// the matching routine, shutting down and destroying the helicopter if that fails. Only ordinary
// helicopters count toward m_alive, so dispatches do not use up the wanted number.
HX_CLASS_IMPL_EX(SSHelicopterProducer, "SSHelicopterProducer", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}

Tarnwick::goCity* SSHelicopterProducer::spCity = nullptr;

bool SSHelicopterProducer::CitySpecificStaticInit(Tarnwick::goCity* city) {
  spCity = city;
  SSHelicopter::CitySpecificStaticInit(city);
  return true;
}

bool SSHelicopterProducer::CitySpecificStaticShutdown() {
  spCity = nullptr;
  SSHelicopter::CitySpecificStaticShutdown();
  return true;
}

SSHelicopterProducer::~SSHelicopterProducer() { Shutdown(); }

bool SSHelicopterProducer::Init(const AssetPtr<SSAirTrafficManagerAttrib>& attrib) {
  m_initialised = true;
  m_attrib.release();
  m_attrib = attrib;
  // The count is zeroed before addRef so that this copy counts its own references, whatever the
  // assignment left there. Shutdown releases it.
  m_attrib.count = 0;
  m_attrib.addRef();
  m_elapsed = 0;
  m_interval = uint32_t(RandomSint32RangeUniform(1000000, 3000000, SSStrtSimLayer::Random()));
  return true;
}

void SSHelicopterProducer::Shutdown() {
  if (!m_initialised) return;
  m_initialised = false;
  m_attrib.release();
}

void SSHelicopterProducer::VehicleDisappears(SSVehicle* vehicle) {
  const SSHelicopter* h = vehicle ? hxCast<SSHelicopter>(vehicle) : nullptr;
  if (h && h->IsOrdinary()) --m_alive;
}

SSHelicopter* SSHelicopterProducer::CreateAHelicopter() {
  const SSAirTrafficManagerAttrib* a = m_attrib.get();
  if (!m_initialised || !a || !spCity) return nullptr;
  unsigned month = 0, day = 0, year = 0;
  spCity->GetDate(month, day, year);
  if (year < kFirstYear) return nullptr;
  SSHelicopter* h = new SSHelicopter;
  if (!h->Init(a->GetAPlaneResInstId())) {
    h->destroy();
    return nullptr;
  }
  // The producer is set only once Init has succeeded; starting a routine and counting the
  // helicopter are left to the caller.
  h->SetProducer(this);
  return h;
}

void SSHelicopterProducer::Tick(unsigned int dt) {
  m_elapsed += dt;
  const SSStrtSimLayer* layer = spCity ? spCity->GetStreetSimLayer() : nullptr;
  // Time keeps adding up while zoomed out, so an overdue helicopter is tried on the first tick
  // after zooming in. At a zoom of exactly 8 none is added, though existing ones still move.
  if (!layer || layer->Zoom() <= SSHelicopter::kMinZoom || m_elapsed < m_interval) return;
  if (m_alive < m_wanted) {
    if (SSHelicopter* h = CreateAHelicopter()) {
      // Counted before the routine starts, so that a VehicleDisappears during setup or teardown
      // finds it already in the count.
      ++m_alive;
      if (!h->MakeNormalRoutineHelicopter()) {
        h->Shutdown();
        h->destroy();
      }
    }
  }
  // Restarts the wait even if nothing was made, so at most one attempt falls in each interval.
  m_elapsed = 0;
  m_interval = uint32_t(RandomSint32RangeUniform(1000000, 3000000, SSStrtSimLayer::Random()));
}

// Works at any zoom, but the helicopter holds still until the view is zoomed in.
SSStrtSimOccupant* SSHelicopterProducer::DispatchHelicopter(uint32_t fromX, uint32_t fromZ, uint32_t toX,
                                                            uint32_t toZ) {
  if (!spCity || fromX >= spCity->CellCountX() || toX >= spCity->CellCountX() || fromZ >= spCity->CellCountZ() ||
      toZ >= spCity->CellCountZ()) {
    TW_LOG_ERROR("^Ra cell of (%u, %u) -> (%u, %u) is off the map.^^\f",
                          fromX, fromZ, toX, toZ);
    return nullptr;
  }
  SSHelicopter* h = CreateAHelicopter();
  if (!h) return nullptr;
  if (!h->MakeDisasterFightingHelicopter(int(fromX), int(fromZ), int(toX), int(toZ))) {
    h->Shutdown();
    h->destroy();
    return nullptr;
  }
  return h;
}
