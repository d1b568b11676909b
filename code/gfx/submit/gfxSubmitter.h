// A renderer's submitter: records the drawables' commands of a view and
// replays them on the render state at the end of the view. The command
// streams come with the drawables.
#pragma once

#include "gfx/gfxRenderer.h"

class gfxSubmitter : public gfxRendererChild {
  HX_CLASS(gfxSubmitter)
public:
  gfxSubmitter() {}
  virtual bool initialize() { return true; }
};
