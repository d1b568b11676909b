// The plug-in base.
#include "audx_plugin.h"

#include "audx_globals.h"
#include "audx_memory.h"

namespace AUDX {

// Points the list node back at its object; release() runs the virtual destructor, then frees the
// memory.
Plugin::Plugin() : mGlobal(gGlobal) { mNode.data = this; }

AUDX_RESULT Plugin::release() {
  this->~Plugin();
  return gGlobal->memPool->free(this, __FILE__, __LINE__, 0);
}

}  // namespace AUDX
