// Registration of the ship producer.
#include "street_sim/SSShipProducer.h"

HX_CLASS_IMPL_EX(SSShipProducer, "SSShipProducer", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}
