// The renderer of one interface and the base of everything it owns: render
// settings, render state, submitter, resource manager and the primary
// target. Once a frame it runs the resource manager, draws each view of its
// render context (dependent views first, each into its own target) and
// presents through the device host.
#pragma once

#include "gfx/gfxDriver.h"
#include "math/Mat4x4f.h"
#include "math/Rectf.h"
#include "platform/event/Event.h"
#include "platform/event/EventHandler.h"

class gfxRenderer;
namespace sg {
class Context;
class View;
}

// Base of every object that belongs to one renderer: knows it.
class gfxRendererChild : public gfxDriverChild {
  HX_CLASS(gfxRendererChild)
public:
  gfxRendererChild() : m_renderer(nullptr) {}
  bool _onNewAncestor(objNode* ancestor) override;
  gfxRenderer* getRenderer() const { return m_renderer; }

protected:
  gfxRenderer* m_renderer;
};

// Dispatched on the renderer after each top-level view reached the primary target.
class Event_OnRenderDone : public Event {
  HX_CLASS(Event_OnRenderDone)
public:
  Event_OnRenderDone() {}
};

class gfxRenderer : public gfxDriverChild, public EventHandler {
  HX_CLASS(gfxRenderer)
  HX_MEMORY_CATEGORY(MEM_GFX_SYS)
public:
  using DeviceMatchOptions = gfxDriver::DeviceMatchOptions;

  gfxRenderer();
  ~gfxRenderer() override;

  // _initDevice, then the device objects; false when either fails (options
  // taken by then are given up, not freed: the caller frees them).
  bool initialize(gfxInterface* gfx, DeviceMatchOptions* options);
  // Releases every device object; false (objects kept) when _terminate fails.
  bool terminateObject();
  // One frame: resources, skip counter, views, presentation. A skipped frame
  // draws only the off-screen targets' passes and presents nothing. False
  // only when the resource manager fails (nothing drawn or presented).
  bool renderFrame(float dt);
  // A cleared, presented frame (after every device creation).
  void renderCleanupFrame();
  int getMipmapBias() const;

  virtual void suspendRasterization(bool on) = 0;
  virtual bool isRasterizing() const = 0;
  virtual bool isCompatibleDevice(DeviceMatchOptions* options) = 0;
  virtual bool resetDevice(DeviceMatchOptions* options) = 0;
  // Whether the adapter is the current device's.
  virtual bool isCompatibleAdapter(gfxAdapter* adapter) const;
  virtual bool isProjection0to1() const = 0;
  virtual void adjustProjMatrix(Mat4x4f&) {}
  // Scales and shifts M so that the part of the view inside the current
  // target fills the clipped viewport; unchanged when the view lies wholly
  // outside the target (or has no area).
  virtual void adjustViewMatrix(Mat4x4f& m, const Rectf* viewRect, const Rectf* orthoRect);
  virtual const Mat4x4f& getModelViewBasis() const = 0;
  virtual bool _terminate() = 0;
  virtual bool _isReady() = 0;
  virtual void _finalize(float dt) = 0;
  virtual bool _cachePrimaryRenderTarget(DeviceMatchOptions* options) = 0;
  virtual bool _initDevice(gfxInterface* gfx, DeviceMatchOptions* options) = 0;
  virtual bool _detectRendererCaps(DeviceMatchOptions* options) = 0;
  virtual bool _detectTextureCaps(DeviceMatchOptions* options) = 0;
  virtual void _deviceCreated() = 0;
  virtual bool _api_create() = 0;
  virtual void _api_release() = 0;
  virtual void _api_begin() = 0;

  gfxRenderSettings* getRenderSettings() const { return m_settings; }
  gfxResourceMgr* getResourceMgr() const { return m_resourceMgr; }
  gfxRenderState* getRenderState() const { return m_renderState; }
  gfxSubmitter* getSubmitter() const { return m_submitter; }
  gfxRenderTarget* getPrimaryRenderTarget() const { return m_primary; }
  gfxRenderTarget* getCurrentRenderTarget() const { return m_current; }
  void setCurrentRenderTarget(gfxRenderTarget* target) { m_current = target; }
  bool isSuspended() const { return m_suspended; }
  void setSuspended(bool on) { m_suspended = on; }
  DeviceMatchOptions* getDeviceOptions() const { return m_options; }
  sg::Context* getRenderContext() const { return m_context; }
  void setRenderContext(sg::Context* context) { m_context = context; }
  void setSkipCounter(int frames) { m_skip = frames; }
  // Forgets the options without freeing them when they are the stored ones.
  void _giveUpOptions(DeviceMatchOptions* options);

  // Device objects: built on every creation (the resource manager kept
  // when keepResources); false when one fails.
  bool _finalizeCreate(DeviceMatchOptions* options, bool keepResources);
  void _releaseObjects(bool keepPersistent);
  void _renderDependentViews_r(sg::View* view);

protected:
  // Adds a child made by the driver; false (the child destroyed) when refused.
  bool _adopt(objNode* child);

  gfxRenderSettings* m_settings;
  gfxResourceMgr* m_resourceMgr;
  gfxRenderState* m_renderState;
  gfxSubmitter* m_submitter;
  gfxRenderTarget* m_primary;
  gfxRenderTarget* m_current;
  bool m_suspended;
  DeviceMatchOptions* m_options;
  sg::Context* m_context;
  int m_skip;
};

// Converts to an integer, halves going away from zero, saturating at the
// int range (NaN gives 0): the rounding of viewports and scissor rectangles.
int gfxRoundAway(float v);
// Clamps v into [lo, hi].
inline int gfxClamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
