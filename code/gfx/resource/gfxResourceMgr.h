// A renderer's resource manager: the per-renderer resources of the shared
// assets and the queues of work handed over from loader threads, executed
// at the start of every frame. The queues come with the resources.
#pragma once

#include "gfx/gfxRenderer.h"

class gfxResourceMgr : public gfxRendererChild {
  HX_CLASS(gfxResourceMgr)
public:
  gfxResourceMgr() {}
  virtual bool initialize() { return true; }
  // Runs the pending resource work; false ends the frame undrawn.
  virtual bool execute(float) { return true; }
};
