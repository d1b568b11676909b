// Shared set-up of the disaster tests: the 32-cell fixture city started,
// its disaster layer, a record of the changes instances report, and
// flammable buildings placed on watered land (so their cells burn exactly
// at their data's "Flammability").
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/sim/GridLayerFixture.h"

namespace disastertest {

using namespace Tarnwick;

class ChangeLog : public Object {
public:
  struct Entry {
    goDisasterInstance* inst;
    uint32_t change;
    int cost;
  };
  explicit ChangeLog(goDisasterLayer* layer) : m_layer(layer) {
    layer->addListener<&ChangeLog::on>(this);
  }
  ~ChangeLog() override { m_layer->removeListeners(this); }
  e_evResult on(const goDisasterLayer::geDisasterChanged* e) {
    entries.push_back({e->inst, e->change, e->inst ? e->inst->Cost() : 0});
    return EV_RESULT_HANDLED;
  }
  int count(uint32_t change) const {
    int n = 0;
    for (const Entry& e : entries) n += e.change == change;
    return n;
  }
  // The instances reported created, in order.
  std::vector<goDisasterInstance*> created() const {
    std::vector<goDisasterInstance*> out;
    for (const Entry& e : entries)
      if (e.change == 0) out.push_back(e.inst);
    return out;
  }
  std::vector<Entry> entries;

private:
  goDisasterLayer* m_layer;
};

class DisasterCity : public simtest::GridCity {
protected:
  void SetUp() override {
    GridCity::SetUp();
    startAt(32);
    layer = city->GetDisasterLayer();
    ASSERT_NE(layer, nullptr);
    plumbing->water.SetAll(true);
    city->setSimSpeed(kTurtle);
    log = new ChangeLog(layer);
  }
  void TearDown() override {
    delete log;
    GridCity::TearDown();
  }
  // One instance tick of the layer and a frame: at the slow speed a second of
  // frame time is one warning tick of the pending disasters, and a step just
  // over a second ticks the active ones once.
  void tick() { layer->_updateHost(DeltaTime(std::nextafter(1.0f, 2.0f))); }
  // A frame of the simulators only (no instance is due).
  void frame(uint32_t us) { layer->_updateHost(DeltaTime(float(us) / 1000000.0f)); }
  goBuilding* home(unsigned x, unsigned z, int flammability = 200, unsigned w = 1, unsigned d = 1) {
    const std::string extra = "Flammability = " + std::to_string(flammability) + ";";
    return put("Tarnwick::FixtureHome", w, d, x, z, 1, extra.c_str());
  }
  goOccupant* at(uint32_t x, uint32_t z) {
    goOccupant* o = nullptr;
    surface()->GetOccupantAtCell(x, z, &o);
    return o;
  }
  // Views cells [x0, x1) by [z0, z1) only.
  void view(int x0, int z0, int x1, int z1) { city->updateView(Recti{x0, z0, x1, z1}, 1.0f, 1, Recti{x0, z0, x1, z1}); }

  goDisasterLayer* layer = nullptr;
  ChangeLog* log = nullptr;
};

}  // namespace disastertest
