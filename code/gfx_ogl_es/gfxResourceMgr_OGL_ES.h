// The OpenGL ES resource manager and submitter: registered now with their
// final names; their queues and command replay come with the resources and
// the drawables.
#pragma once

#include "gfx/resource/gfxResourceMgr.h"
#include "gfx/submit/gfxSubmitter.h"

class gfxResourceMgr_OGL_ES : public gfxResourceMgr {
  HX_CLASS(gfxResourceMgr_OGL_ES)
public:
  gfxResourceMgr_OGL_ES() {}
};

class gfxSubmitter_OGL_ES : public gfxSubmitter {
  HX_CLASS(gfxSubmitter_OGL_ES)
public:
  gfxSubmitter_OGL_ES() {}
};
