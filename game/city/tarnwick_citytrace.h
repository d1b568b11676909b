// The trace receiver of the program (tarnwick --trace): every city
// constructed afterwards starts tracing into it, until its own SetTrace.
#pragma once

#include "game/city/tarnwick_gocity.h"

namespace Tarnwick {

// Null: new cities start without a trace.
void SetProgramCityTrace(goCity::TraceFn fn, void* user);

}  // namespace Tarnwick
