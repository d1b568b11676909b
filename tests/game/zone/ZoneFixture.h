// A started fixture city for the zone developers and rules: zoning, roads,
// land value and valves set directly, zone-building piece files and family
// files written on demand, and developers loaded from a few lines of data
// text and bound into the zone layer's slots.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/FixtureCity.h"
#include "game/sim/tarnwick_golandvaluelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/zone/tarnwick_gozonedeveloper.h"
#include "math/Math.h"
#include "platform/serial/IInstanceObject.h"
#include "support/LogCapture.h"

namespace zonetest {

using namespace Tarnwick;

class ZoneFixture : public simtest::FixtureCity {
protected:
  void SetUp() override {
    FixtureCity::SetUp();
    city->m_cellCountX = city->m_cellCountZ = side();
    startCity();
    giveFunds();
    city->GetTerrainLayer()->SetGlobalSeaLevel(0);
    zones = city->GetZoneLayer();
    surface = city->GetOccupantManager(0);
    mt_srand(12345, Math::mtState);
  }

  // Cells a side of the city (a multiple of 32).
  virtual uint32_t side() const { return 32; }

  // --- the map ---------------------------------------------------------------
  void zone(uint8_t type, uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) {
    ASSERT_TRUE(zones->SetValue(x0, z0, x1, z1, type));
  }
  // Land value of every cell (or of one).
  void landValue(uint8_t v) {
    for (uint32_t x = 0; x < side(); ++x)
      for (uint32_t z = 0; z < side(); ++z) landValue(x, z, v);
  }
  void landValue(uint32_t x, uint32_t z, uint8_t v) {
    CellMapSized<uint8_t>& g = city->m_landValueLayer->GetValueGrid();
    ASSERT_TRUE(g.IsValid());
    g.At(x, z) = v;
  }
  // An occupant of a data file of class dataClass ("Tarnwick::goRoad::Data")
  // w by d cells at (x, z), inserted into the surface.
  goOccupant* put(const std::string& dataClass, unsigned x, unsigned z, unsigned w = 1, unsigned d = 1,
                  const std::string& extra = "") {
    const HX_FILE_REF file = dataFile(dataClass, w, d, extra);
    AssetRef ref;
    goOccupant* o = nullptr;
    IInstanceObject::Data::Info* info = new IInstanceObject::Data::Info;
    info->m_file = file;
    info->m_dataClass = &goOccupant::Data::s_typeInfo;
    if (m_factory.create(info, &ref))
      o = hxCast<goOccupant>(static_cast<IInstanceObject::Data*>(ref.getAsset())->_createInstance());
    ref.release();
    EXPECT_NE(o, nullptr) << dataClass;
    if (!o) return nullptr;
    o->Init(city);
    o->SetLocationInCellCoords(x, z);
    EXPECT_TRUE(surface->InsertOccupant(o)) << dataClass << " at " << x << "," << z;
    return o;
  }
  void road(unsigned x, unsigned z) { put("Tarnwick::goRoad::Data", x, z); }
  void roadRow(unsigned x0, unsigned x1, unsigned z) {
    for (unsigned x = x0; x <= x1; ++x) road(x, z);
  }
  void roadColumn(unsigned x, unsigned z0, unsigned z1) {
    for (unsigned z = z0; z <= z1; ++z) road(x, z);
  }
  goOccupant* at(uint32_t x, uint32_t z) {
    goOccupant* o = nullptr;
    return surface->GetOccupantAtCell(x, z, &o) ? o : nullptr;
  }
  goBuilding* buildingAt(uint32_t x, uint32_t z) { return hxCast<goBuilding>(at(x, z)); }

  // --- valves ----------------------------------------------------------------
  goValve* valve(e_ValveId id) {
    goValve* v = nullptr;
    city->m_valveLayer->GetValvePointer(id, &v);
    return v;
  }
  void setValve(e_ValveId id, int32_t value, int32_t min = -2000, int32_t max = 2000) {
    goValve* v = valve(id);
    ASSERT_NE(v, nullptr);
    v->ValveMin = min;
    v->ValveMax = max;
    v->CurrentValue = value;
  }

  // --- data files ------------------------------------------------------------
  // An occupant data file; the name follows the contents.
  HX_FILE_REF dataFile(const std::string& dataClass, unsigned w, unsigned d, const std::string& extra = "") {
    const std::string name = fileName(dataClass, w, d, extra);
    writeFile(name, dataClass + " Piece { CellBoundsX = " + std::to_string(w) + "; CellBoundsZ = " +
                        std::to_string(d) + "; CellHeight = 2; " + extra + " }\n");
    return File::registerFilename(name.c_str(), true);
  }
  // A square zone-building piece of side w with PlacementInfo bits; its file name.
  std::string piece(const std::string& buildingClass, unsigned w, uint32_t placement = 0) {
    const std::string dataClass = "Tarnwick::" + buildingClass + "::Data";
    const std::string extra = "PlacementInfo = " + std::to_string(placement) + ";";
    dataFile(dataClass, w, w, extra);
    return fileName(dataClass, w, w, extra);
  }
  // A family file of buildingClass with (piece file, weight) nodes; its name.
  std::string family(const std::string& name, const std::string& buildingClass,
                     const std::vector<std::pair<std::string, unsigned>>& nodes) {
    std::string text = "Tarnwick::BuildingFamily F { BuildingClass = Tarnwick::" + buildingClass + ";\n";
    int i = 0;
    for (const auto& [file, weight] : nodes)
      text += "  Tarnwick::BuildingFamily::Node N" + std::to_string(i++) + " { File = ~" + file +
              "; Weight = " + std::to_string(weight) + "; }\n";
    writeFile(name, text + "}\n");
    File::registerFilename(name.c_str(), true);
    return name;
  }
  // Data text of a BuildingType child.
  static std::string type(const std::string& buildingClass, int density, int low, int high) {
    return "Tarnwick::goZoneDeveloper::BuildingType T { BuildingClass = Tarnwick::" + buildingClass +
           "; Density = " + std::to_string(density) + "; LandValue = [" + std::to_string(low) + ", " +
           std::to_string(high) + "]; }\n";
  }
  // Data text of a rule child with BuildingSet children naming family files.
  static std::string rule(const std::string& ruleClass, const std::vector<std::string>& families = {}) {
    std::string text = "Tarnwick::" + ruleClass + " R {\n";
    for (const std::string& f : families) text += "  Tarnwick::goDeveloperRule::BuildingSet S { File = ~" + f + "; }\n";
    return text + "}\n";
  }
  // Loads a developer of devClass ("goResZoneDeveloper") from its children's
  // text; unbound.
  template <class T>
  T* loadDeveloper(const std::string& devClass, const std::string& children) {
    const std::string name = "dev_" + std::to_string(m_devFiles++) + ".gvf";
    writeFile(name, "Tarnwick::" + devClass + " D {\n" + children + "}\n");
    objSerial* o = objSerial::_load(File::registerFilename(name.c_str(), true), &T::s_typeInfo);
    T* dev = hxCast<T>(static_cast<Object*>(o));
    EXPECT_NE(dev, nullptr) << devClass;
    return dev;
  }
  // Puts the developer into the slot named slotName ("ResLow"), binds it
  // (Init) and starts it (SimulationBegin).
  template <class T>
  T* bind(T* dev, const char* slotName) {
    if (!dev) return nullptr;
    dev->_setName(slotName);
    EXPECT_TRUE(zones->_addChild(dev, zones->getLastChild()));
    zones->BindDevelopers(false);
    EXPECT_TRUE(dev->SimulationBegin());
    return dev;
  }

  goZoneLayer* zones = nullptr;
  goOccupantManager* surface = nullptr;

private:
  static std::string fileName(const std::string& cls, unsigned w, unsigned d, const std::string& extra) {
    return "z_" + std::to_string(std::hash<std::string>()(cls + extra)) + "_" + std::to_string(w) + "x" +
           std::to_string(d) + ".gvf";
  }
  int m_devFiles = 0;
};

}  // namespace zonetest
