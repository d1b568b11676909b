// Registration of goZoneLayer and its counters.
#include "game/land/tarnwick_gozonelayer.h"

#include <cstring>

namespace Tarnwick {

// name                      member                  flags
HX_CLASS_IMPL_EX(goZoneLayer, "goZoneLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  REG_VALUE("mAccumUndevCellCount",  mAccumUndevCellCount);  REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mUndevCellCount",       mUndevCellCount);       REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mZoneCount",            mZoneCount);            REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mAccumNumAbandonCells", mAccumNumAbandonCells); REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mNumAbandonCells",      mNumAbandonCells);      REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mAccumNumUndevCells",   mAccumNumUndevCells);   REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("mNumUndevCells",        mNumUndevCells);        REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_CHILD_FILTER("Tarnwick::goZoneDeveloper", CHILD_FILTER_ALLOW);
}

goZoneLayer::goZoneLayer()
    : cLayerAgent(kExecutionInterval_Day),
      mAccumNumAbandonCells(0),
      mNumAbandonCells(0),
      mAccumNumUndevCells(0),
      mNumUndevCells(0),
      m_temporaryMode(false) {
  memset(mAccumUndevCellCount, 0, sizeof mAccumUndevCellCount);
  memset(mUndevCellCount, 0, sizeof mUndevCellCount);
  memset(mZoneCount, 0, sizeof mZoneCount);
}

}  // namespace Tarnwick
