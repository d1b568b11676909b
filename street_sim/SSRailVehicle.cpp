// Placing a rail vehicle on the tile beside its end cap.
#include "street_sim/SSRailVehicle.h"

#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSStrtSimTrBlock.h"
#include "street_sim/SSVPathGraphAttrib.h"
#include "street_sim/SSVehiclePath.h"

// Sets up rail vehicles and places one on a tile. The way leads from the tile's transit occupant
// through its block to the vehicle graph, where an edge of the wanted orientation is picked and
// made into a path. Position, speed and visibility change only once each of these lookups has
// succeeded.
HX_CLASS_IMPL_EX(SSRailVehicle, "SSRailVehicle", nullptr, &SSVehicle::s_typeInfo, HX_ALLOC, 0) {}

int32_t SSRailVehicle::sCurrentViewType = 1;

SSRailVehicle::SSRailVehicle() {
  m_networkKind = 1;
  m_confined = false;
  m_geom = kRailGeom;
}

SSRailVehicle::~SSRailVehicle() {
  if (m_initialised) Shutdown();
}

bool SSRailVehicle::PlaceOnTransitTile(Tarnwick::goOccupant* tile, unsigned char orientation) {
  Tarnwick::goTransitOccupant* transit = tile ? hxCast<Tarnwick::goTransitOccupant>(tile) : nullptr;
  SSStrtSimTrBlock* block = transit ? transit->GetStreetSimPart() : nullptr;
  SSStrtSimTrBlockAttrib* attrib = block ? block->AttribData() : nullptr;
  SSVPathGraphAttrib* graph = attrib ? attrib->VehicleGraph() : nullptr;
  if (!graph) return false;
  uint32_t cx = 0, cz = 0;
  tile->GetLocationInCellCoords(cx, cz);
  tVPathGraphNode* node = nullptr;
  tVPathGraphEdge* edge = nullptr;
  graph->SelectANodeAndInternalEdgeOfOrientation(node, edge, 1, orientation);
  if (!edge) return false;
  SSVehiclePath* path = BuildPath(block, cx, GetAltitude(tile, attrib), cz, edge);
  if (!path) return false;
  int x = 0, y = 0, z = 0;
  path->GetStartPoint(x, y, z);
  SetPositionQuietly(x, y, z);
  SetOrientation(edge->startOrientation);
  m_speed = edge->speed;
  m_backDistance = float(path->Length() + Length());
  m_visible = false;
  // The path gave a car its start point and its back distance, but only a vehicle without a leader
  // enters it, so a car's path is destroyed here.
  if (m_leader) {
    path->destroy();
    AppearOnPath(nullptr);
  } else {
    AppearOnPath(path);
  }
  // Comes last because InsertOccupant announces the vehicle at once, when its place is already
  // set.
  if (spAnimOccMan) spAnimOccMan->InsertOccupant(this);
  return true;
}
