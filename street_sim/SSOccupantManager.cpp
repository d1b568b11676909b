// Registration of SSOccupantManager.
#include "street_sim/SSOccupantManager.h"

HX_CLASS_IMPL_EX(SSOccupantManager, "SSOccupantManager", nullptr, &GameObject::s_typeInfo, HX_ALLOC, 0) {}
