// The description an output registers with the plug-in factory.
#pragma once

#include "audx.h"

namespace AUDX {

struct AUDX_OUTPUT_DESCRIPTION_EX {
  const char* name;
  unsigned int version;
  // Non-zero: the factory builds the output on the polled base.
  int polling;
  int type;
  int size;
  unsigned int handle;
};

}  // namespace AUDX
