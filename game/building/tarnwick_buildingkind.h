// Building kinds that are class identities: an occupant class with its
// "Data" class registered inside its scope, each answering the other. The
// declaration takes the members the kind adds (often none); the definition
// registers both classes with allocators and class flags 0 and no values.
#pragma once

#include "game/building/tarnwick_gobuilding.h"

#define TW_BUILDING_KIND(KIND, PARENT, ...)                      \
  class KIND : public PARENT {                                  \
    HX_CLASS(KIND)                                              \
  public:                                                       \
    class Data;                                                 \
    KIND() {}                                                   \
    const Class* _getDataClass() const override;                \
    __VA_ARGS__                                                 \
  };                                                            \
  class KIND::Data : public PARENT::Data {                      \
    HX_CLASS(Data)                                              \
  public:                                                       \
    Data() {}                                                   \
    const Class* getInstanceClass() const override;             \
  };

// In the .cpp, inside namespace Tarnwick.
#define TW_BUILDING_KIND_IMPL(KIND, PARENT)                                                               \
  HX_CLASS_IMPL_IN(KIND, &Tarnwick::s_typeInfo, PARENT) {}                                                \
  HX_CLASS_IMPL_EX(KIND::Data, "Data", &KIND::s_typeInfo, &PARENT::Data::s_typeInfo, HX_ALLOC, 0) {}      \
  const Class* KIND::_getDataClass() const { return &KIND::Data::s_typeInfo; }                            \
  const Class* KIND::Data::getInstanceClass() const { return &KIND::s_typeInfo; }

// An abstract family base: no allocator, class flag 2 (not saved), for the
// class and its data class alike.
#define TW_BUILDING_FAMILY_IMPL(BASE, PARENT)                                                             \
  HX_CLASS_IMPL_EX(BASE, #BASE, &Tarnwick::s_typeInfo, &PARENT::s_typeInfo, HX_NO_ALLOC,                  \
                   CLASS_FLAG_NOT_SAVED) {}                                                               \
  HX_CLASS_IMPL_EX(BASE::Data, "Data", &BASE::s_typeInfo, &PARENT::Data::s_typeInfo, HX_NO_ALLOC,         \
                   CLASS_FLAG_NOT_SAVED) {}                                                               \
  const Class* BASE::_getDataClass() const { return &BASE::Data::s_typeInfo; }                            \
  const Class* BASE::Data::getInstanceClass() const { return &BASE::s_typeInfo; }
