// Registration of the boat producer.
#include "street_sim/SSBoatProducer.h"

HX_CLASS_IMPL_EX(SSBoatProducer, "SSBoatProducer", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}
