// The building layer: places buildings and keeps them as its children (placement rules come with the land issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "platform/file/File.h"

namespace Tarnwick {

class goBuilding;

class goBuildingLayer : public goCityLayer {
  HX_CLASS(goBuildingLayer)
public:
  goBuildingLayer() { m_defaultBuildingMap = -1; }

  // The default data and visual of a building while it is not occupied;
  // none until the default building map is read.
  const goOccupant::Data* GetDefaultData(const goBuilding* building) const { (void)building; return nullptr; }
  HX_FILE_REF GetDefaultVisual(const goBuilding* building) const { (void)building; return -1; }

  HX_FILE_REF m_defaultBuildingMap;  // "DefaultBuildingMap"
};

}  // namespace Tarnwick
