// Registration of the helicopter producer.
#include "street_sim/SSHelicopterProducer.h"

HX_CLASS_IMPL_EX(SSHelicopterProducer, "SSHelicopterProducer", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}
