// The street simulation's attribute readers: the input is written as a
// traffic block (".trb"), a vehicle path (".vpt") and a vehicle kind
// (".vcl") and each is loaded through the street simulation's factories; a
// block whose graph names path 1 finds the same bytes as that path. A block
// that loads is walked: every node found by GetNode at its own position,
// every edge's crossings within the block's slots.
#include "FuzzSupport.h"
#include "platform/file/File.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSStrtSimTrBlock.h"
#include "street_sim/SSVPathGraphAttrib.h"
#include "street_sim/SSVehicleAttrib.h"
#include "street_sim/SSVehiclePath.h"

#include <cstdlib>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  // The scratch folder is the working folder: the data folders below it once.
  static const bool folders = [] {
    for (const char* d : {"data/game/occupants/network/sstrblk", "data/game/vehicles/paths"})
      std::filesystem::create_directories(d);
    return true;
  }();
  (void)folders;
  fuzz::writeFile("data/game/occupants/network/sstrblk/00000100.trb", data, size);
  fuzz::writeFile("data/game/vehicles/paths/00000001.vpt", data, size);
  fuzz::writeFile("data/game/vehicles/00000001.vcl", data, size);
  SSStrtSimLayer::InitResources();
  AssetPtr<SSVehicleAttrib> vehicle;
  SSStrtSimLayer::GetVehicleAttrib(SSStrtSimLayer::MakeVehicleAttribPath(1), vehicle);
  AssetPtr<SSVehiclePathAttrib> path;
  if (SSStrtSimLayer::GetVclPathAttrib(SSStrtSimLayer::MakeVehiclePathAttribPath(1), path)) {
    SSVehiclePathWithAttrib walk(0, 0, 0, path);
    int x, y, z, d;
    while (walk.GetNextPoint(x, y, z)) walk.GetDistToEndFromCurrentPoint(d);
  }
  SSStrtSimTrBlock* block = new SSStrtSimTrBlock;
  if (block->Init(SSStrtSimLayer::MakeSSTrBlockAttribPath(0x100))) {
    SSVPathGraphAttrib* g = block->Attrib()->VehicleGraph();
    for (int i = 0; i < g->NodeCount(); ++i) {
      tVPathGraphNode& n = g->Node(i);
      if (!g->GetNode(n.x, n.z, n.kind)) std::abort();
      for (const tVPathGraphEdge& e : n.edges)
        for (int8_t c : e.crossingSlots)
          if (c < 0 || c >= block->PathCount()) std::abort();
    }
    block->AddRef();
    block->Release();
  } else {
    block->destroy();
  }
  vehicle.release();
  path.release();
  SSStrtSimLayer::ShutdownResources();
  return 0;
}
