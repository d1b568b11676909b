// The dependent vehicle's type registration.
#include "street_sim/SSDependentVehicle.h"

HX_CLASS_IMPL_EX(SSDependentVehicle, "SSDependentVehicle", nullptr, &SSVehicle::s_typeInfo, HX_ALLOC, 0) {}
