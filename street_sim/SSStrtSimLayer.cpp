// Registration of SSStrtSimLayer.
#include "street_sim/SSStrtSimLayer.h"

#include <cstdio>

HX_CLASS_IMPL_EX(SSStrtSimLayer, "SSStrtSimLayer", nullptr, &Tarnwick::goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(Tarnwick::ICityAgent);
}

HX_CLASS_IMPL_EX(SSStrtSimOccupant, "SSStrtSimOccupant", nullptr, &Tarnwick::goDynamicOccupant::s_typeInfo, HX_ALLOC, 0) {}

SSStrtSimOccupant* SSStrtSimLayer::DispatchHelicopter(uint32_t fromX, uint32_t fromZ, uint32_t toX, uint32_t toZ) {
  (void)fromX, (void)fromZ, (void)toX, (void)toZ;
  return nullptr;  // no helicopter producer yet
}

void SSStrtSimLayer::RevokeDispatchedHelicopter(SSStrtSimOccupant* helicopter) {
  if (!helicopter) return;
  helicopter->RemoveVisual();
  helicopter->destroy();
}

namespace {
HX_FILE_REF registerIdPath(const char* format, uint32_t id) {
  char path[96];
  snprintf(path, sizeof path, format, id);
  return File::registerFilename(path, true);
}
}  // namespace

HX_FILE_REF SSStrtSimLayer::MakeSSTrBlockAttribPath(uint32_t id) {
  return registerIdPath("data/game/occupants/network/sstrblk/%08x.trb", id);
}

HX_FILE_REF SSStrtSimLayer::MakeVehicleProducerAttribPath(uint32_t id) {
  return registerIdPath("data/game/vehicles/producers/%08x.vat", id);
}

bool SSStrtSimLayer::GetVclProducerAttrib(const HX_FILE_REF& file, AssetRef& out) {
  (void)file;
  out.release();
  return false;
}
