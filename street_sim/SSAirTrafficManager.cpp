// Registration of the air traffic manager.
#include "street_sim/SSAirTrafficManager.h"

HX_CLASS_IMPL_EX(SSAirTrafficManager, "SSAirTrafficManager", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}
