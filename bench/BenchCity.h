// The benchmarks' city: the engine's registries started, every member of a
// side by side city built without a data tree, the six departments the game
// data gives the budget layer and the transit layer's rail tiling (one empty
// family), and occupied buildings of any registered class
// bound to one-line data files written once into a scratch folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/city/tarnwick_gocitysimulator.h"
#include "game/core/tarnwick_constants.h"
#include "game/net/tarnwick_gotransitlayer.h"
#include "game/net/tarnwick_gotransportdeptbudget.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_godepartmentbudget.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/reflect/Namespace.h"
#include "platform/serial/IInstanceObject.h"
#include "platform/serial/gvObjSerial.h"

namespace twbench {

using namespace Tarnwick;

class BenchCity {
public:
  // Starts the registries and builds the members of a new city; `scratch`
  // names the folder (under the temporary folder) of the data files.
  BenchCity(const char* scratch, uint32_t side) {
    Namespace::initialize();
    gvObjSerial::install();
    File::initialize(false);
    gvFile::Initialize();
    IInstanceObject::SetFactory(&m_factory);
    m_dir = (std::filesystem::temp_directory_path() / scratch).string();
    std::filesystem::create_directories(m_dir);
    city = new goCity;
    city->m_cellCountX = city->m_cellCountZ = side;
    city->CreateMembers();
    for (const Class* cls : {&goFireDeptBudget::s_typeInfo, &goPoliceDeptBudget::s_typeInfo,
                             &goEducationDeptBudget::s_typeInfo, &goHealthDeptBudget::s_typeInfo,
                             &goRoadDeptBudget::s_typeInfo, &goRailDeptBudget::s_typeInfo})
      city->m_budgetLayer->_addChild(hxCast<objNode>(cls->getAllocator()()), nullptr);
    // The transit layer does not start without its rail tiling.
    city->m_transitLayer->mRailFinal =
        File::registerFilename(WriteFile("rail_final.gvf", "TileEvaluator { tilingfamily { } }\n").c_str(), true);
  }

  // Starts the simulation of the new city at the fastest speed (layers given
  // data before this see it at their start).
  bool Start() {
    if (!city->InitNewCity()) {
      std::fprintf(stderr, "bench city: %s\n", city->StartError().c_str());
      return started = false;
    }
    started = city->StartCitySimulation();
    city->m_simSpeed = kAfricanSwallow;
    return started;
  }

  // An occupied (state) building of cls, one cell, at (x, z), inserted into the
  // surface manager; null when the class or the insertion fails.
  goBuilding* Place(const Class* cls, uint32_t x, uint32_t z, uint32_t state = 1) {
    goBuilding* b = cls && cls->getAllocator() ? hxCast<goBuilding>(cls->getAllocator()()) : nullptr;
    if (!b) return nullptr;
    b->Init(_dataFile(b->_getDataClass()), city);
    b->SetLocationInCellCoords(x, z);
    b->SetOccupancyState(state);
    return city->GetOccupantManager(0)->InsertOccupant(b) ? b : nullptr;
  }

  // Writes text to the file name in the scratch folder; its path.
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = m_dir + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    return path;
  }

  // Lays a one-cell road piece on every cell whose x or z is a multiple of
  // `every`, all of one data file; false, with a line naming `who` and the
  // cell, when a piece cannot be made or inserted.
  bool LayRoads(uint32_t every, const char* who) {
    const std::string path = WriteFile("road.gvf", std::string(goRoad()._getDataClass()->getScopedName()) +
                                                       " Road { CellBoundsX = 1; CellBoundsZ = 1; CellHeight = 1; }\n");
    const HX_FILE_REF road = File::registerFilename(path.c_str(), true);
    goOccupantManager* surface = city->GetOccupantManager(0);
    for (uint32_t x = 0; x < city->m_cellCountX; ++x)
      for (uint32_t z = 0; z < city->m_cellCountZ; ++z) {
        if (x % every && z % every) continue;
        goRoad* r = new goRoad;
        const bool made = r->Init(road, city);
        r->SetLocationInCellCoords(x, z);
        if (!made || !surface->InsertOccupant(r)) {
          std::fprintf(stderr, "%s: road %u,%u: %s\n", who, x, z, made ? "not inserted" : "no data");
          return false;
        }
      }
    return true;
  }

  // The scratch folder of the data files.
  const std::string& Dir() const { return m_dir; }

  // One frame that passes the day after `date`.
  void DayAfter(unsigned date) {
    city->SetSimDate(date);
    city->_updateHost(DeltaTime(Constants::fSimIntervalDelay[kAfricanSwallow]));
  }

  goCity* city = nullptr;
  bool started = false;

private:
  // The one-cell data file of a data class, written and registered once.
  HX_FILE_REF _dataFile(const Class* dataClass) {
    const std::string name = dataClass->getScopedName();
    const auto found = m_files.find(name);
    if (found != m_files.end()) return found->second;
    std::string file = name;
    for (char& c : file)
      if (c == ':') c = '_';
    const std::string path =
        WriteFile(file + ".gvf", name + " Kind { CellBoundsX = 1; CellBoundsZ = 1; CellHeight = 2; }\n");
    return m_files[name] = File::registerFilename(path.c_str(), true);
  }

  gvFileFactory m_gvFiles;  // the data files' reader
  AssetFactory m_factory{"InstanceObjects", 31};
  std::string m_dir;
  std::map<std::string, HX_FILE_REF> m_files;
};

}  // namespace twbench
