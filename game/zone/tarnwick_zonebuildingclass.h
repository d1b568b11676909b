// Declaration and registration of the zone-building classes that are told
// apart only by their class (residential, commercial, industrial, landfill
// and port pieces): each has a nested Data class and names it, and the data
// names its building class back.
#pragma once

#include "game/building/tarnwick_gozonebuilding.h"

// A building class X under Parent with its nested X::Data under Parent::Data;
// EXTRA goes into the building class (TW_NO_WATER, TW_NO_UTILITIES).
#define TW_ZONE_BUILDING(X, Parent, EXTRA)                        \
  class X : public Parent {                                       \
    HX_CLASS(X)                                                   \
  public:                                                         \
    class Data;                                                   \
    X() {}                                                        \
    const Class* _getDataClass() const override;                  \
    EXTRA                                                         \
  };                                                              \
  class X::Data : public Parent::Data {                           \
    HX_CLASS(Data)                                                \
  public:                                                         \
    Data() {}                                                     \
    const Class* getInstanceClass() const override;               \
  };

#define TW_NO_WATER \
  bool NeedsWater() const override { return false; }
#define TW_NO_UTILITIES \
  bool NeedsWater() const override { return false; } \
  bool NeedsPower() const override { return false; }

// Registers X and X::Data in Tarnwick: TW_CONCRETE (allocator, flags 0) or
// TW_ABSTRACT (no allocator, not saved on its own).
#define TW_CONCRETE HX_ALLOC, 0
#define TW_ABSTRACT HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED
#define TW_ZONE_BUILDING_IMPL_(X, Parent, ALLOC, FLAGS)                                                    \
  HX_CLASS_IMPL_EX(X, #X, &Tarnwick::s_typeInfo, &Parent::s_typeInfo, ALLOC, FLAGS) {}                      \
  HX_CLASS_IMPL_EX(X::Data, "Data", &X::s_typeInfo, &Parent::Data::s_typeInfo, ALLOC, FLAGS) {}             \
  const Class* X::_getDataClass() const { return &X::Data::s_typeInfo; }                                   \
  const Class* X::Data::getInstanceClass() const { return &X::s_typeInfo; }
#define TW_ZONE_BUILDING_IMPL(X, Parent, KIND) TW_ZONE_BUILDING_IMPL_(X, Parent, KIND)
