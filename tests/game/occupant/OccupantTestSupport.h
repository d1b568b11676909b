// Shared set-up of the occupant tests: a scratch folder with the file and
// data-file layers, the instance-object factory, occupant data files written
// on demand, and managers standing under a city.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "platform/gv/GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/profile/Profile.h"
#include "platform/serial/gvObjSerial.h"

namespace occtest {

using namespace Tarnwick;

// Records the occupant events a manager dispatches.
class EventLog : public Object {
public:
  struct Entry {
    char kind;  // 'I' inserted, 'R' removed, 'C' changed
    goOccupant* occ;
  };
  explicit EventLog(goOccupantManager* m) : m_manager(m) {
    m->addListener<&EventLog::onInserted>(this);
    m->addListener<&EventLog::onRemoved>(this);
    m->addListener<&EventLog::onChanged>(this);
  }
  ~EventLog() override { m_manager->removeListeners(this); }
  e_evResult onInserted(const goOccupantManager::geInserted* e) { return add('I', e->occupant); }
  e_evResult onRemoved(const goOccupantManager::geRemoved* e) { return add('R', e->occupant); }
  e_evResult onChanged(const goOccupantManager::geChanged* e) { return add('C', e->occupant); }

  std::vector<Entry> entries;

private:
  e_evResult add(char k, goOccupant* o) {
    entries.push_back({k, o});
    return EV_RESULT_HANDLED;
  }
  goOccupantManager* m_manager;
};

class OccupantTest : public gvtest::GvTest {
protected:
  void SetUp() override {
    GvTest::SetUp();
    gvObjSerial::install();
    // A city saved here is saved as a headless run saves it: without the
    // save screen's minimum time, a second of waiting at every save.
    Profile::s_saveGameMinTime = 0;
    IInstanceObject::SetFactory(&m_factory);
    m_layer = new objNamedTree;
  }
  void TearDown() override {
    // Managers destroyed by the test queued what they held.
    std::erase_if(m_owned, [](goOccupant* o) { return goOccupant::IsOnDestroyList(o); });
    goOccupant::ClearDestroyList();
    for (goOccupant* o : m_owned) o->destroy();
    m_owned.clear();
    m_layer->destroy();
    IInstanceObject::CollectGarbage();
    IInstanceObject::SetFactory(nullptr);
    GvTest::TearDown();
  }

  // A data file of a building kind with a footprint of w by d cells.
  HX_FILE_REF dataFile(unsigned w, unsigned d, const char* extra = "") {
    const std::string name = "occ_" + std::to_string(w) + "x" + std::to_string(d) + ".gvf";
    writeFile(name, std::string("Tarnwick::goBuilding::Data Kind { CellBoundsX = ") + std::to_string(w) +
                        "; CellBoundsZ = " + std::to_string(d) + "; CellHeight = 2; " + extra + " }\n");
    return File::registerFilename(name.c_str(), true);
  }
  // A building of w by d cells at (x, z), bound to its data; the test owns it
  // until it is queued for destruction.
  goBuilding* building(unsigned w, unsigned d, unsigned x = 0, unsigned z = 0) {
    goBuilding* b = new goBuilding;
    EXPECT_TRUE(b->Init(dataFile(w, d), nullptr));
    b->SetLocationInCellCoords(x, z);
    m_owned.push_back(b);
    return b;
  }
  // Hands an occupant over to the destroy list (it is no longer the test's).
  void disown(goOccupant* o) { std::erase(m_owned, o); }

  gvFileFactory m_files;
  AssetFactory m_factory{"InstanceObjects", 31};
  std::vector<goOccupant*> m_owned;
  objNamedTree* m_layer = nullptr;  // a parent standing in for a layer
};

// A manager of a given extent, initialised without a city.
struct ManagerHolder {
  explicit ManagerHolder(uint32_t cells, uint32_t mask = 1) : m(new goOccupantManager) {
    EXPECT_TRUE(m->_InitGrids(mask, cells, cells));
  }
  ~ManagerHolder() { m->destroy(); }
  goOccupantManager* operator->() const { return m; }
  goOccupantManager* m;
};

// The grids of a manager as bytes, for before/after comparisons.
inline std::string snapshot(const goOccupantManager* m) {
  const auto& s = m->GetStateGrid();
  const auto& o = m->GetOccupantGrid();
  const auto& l = m->GetLookupGrid();
  const auto& f = m->GetFootprintGrid();
  return std::string(reinterpret_cast<const char*>(s.Data()), s.ByteSize()) +
         std::string(reinterpret_cast<const char*>(o.Data()), o.ByteSize()) +
         std::string(reinterpret_cast<const char*>(l.Data()), l.ByteSize()) +
         std::string(reinterpret_cast<const char*>(f.Data()), f.ByteSize());
}

}  // namespace occtest
