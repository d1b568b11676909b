// A scratch folder with the street simulation's factories up: attribute
// files written there (lines joined with CR LF) load through the real
// readers, and the factories go with the test.
#pragma once

#include <string>
#include <vector>

#include "platform/gv/GvTestSupport.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSStrtSimTrBlock.h"
#include "street_sim/SSVPathGraphAttrib.h"
#include "street_sim/SSVehicleAttrib.h"
#include "street_sim/SSVehiclePath.h"

namespace sstest {

// The lines, each ended by CR LF.
inline std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

class StreetSimTest : public gvtest::GvTest {
protected:
  void SetUp() override {
    GvTest::SetUp();
    SSStrtSimLayer::InitResources();
  }
  void TearDown() override {
    SSStrtSimLayer::ShutdownResources();
    GvTest::TearDown();
  }
  // Writes data/game/vehicles/paths/<id>.vpt.
  void writePath(uint32_t id, const std::vector<std::string>& lines) {
    char name[64];
    std::snprintf(name, sizeof name, "data/game/vehicles/paths/%08x.vpt", id);
    writeFile(name, crlf(lines));
  }
  // A straight path file from (x0, y0, z0) to (x1, y1, z1).
  void writeStraight(uint32_t id, int x0, int y0, int z0, int x1, int y1, int z1) {
    writePath(id, {"2", std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(z0),
                   std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(z1), "16", "16", "0", "4"});
  }
  void writeBlock(uint32_t id, const std::vector<std::string>& lines) {
    char name[64];
    std::snprintf(name, sizeof name, "data/game/occupants/network/sstrblk/%08x.trb", id);
    writeFile(name, crlf(lines));
  }
  AssetPtr<SSVehiclePathAttrib> path(uint32_t id) {
    AssetPtr<SSVehiclePathAttrib> p;
    SSStrtSimLayer::GetVclPathAttrib(SSStrtSimLayer::MakeVehiclePathAttribPath(id), p);
    return p;
  }
  AssetPtr<SSStrtSimTrBlockAttrib> block(uint32_t id) {
    AssetPtr<SSStrtSimTrBlockAttrib> b;
    SSStrtSimLayer::GetSSTrBlockAttrib(SSStrtSimLayer::MakeSSTrBlockAttribPath(id), b);
    return b;
  }
};

}  // namespace sstest
