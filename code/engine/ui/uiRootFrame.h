// The base of a user interface's root: a command handler with its own table
// of scene layers that keeps track of the input device the player uses now.
#pragma once

#include "engine/scene/enSceneLayer.h"
#include "engine/ui/uiCommandHandler.h"

class ieActiveDevice;
class inpDevice;

class uiRootFrame : public enSceneLayerRootScene<uiCommandHandler> {
  HX_CLASS(uiRootFrame)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiRootFrame() : m_activeDevice(nullptr) {}

  // Stores a changed device and tells the subtree (_onInputDeviceChanged).
  virtual void setActiveDevice(const inpDevice* device);
  const inpDevice* getActiveDevice() const { return m_activeDevice; }

  // New layers register the frame for updates so they pick up their scenes.
  void _onNewLayers() override { _addToWindowUpdateList(); }
  // With a gfx window: takes its active device and follows its changes.
  bool _onNewAncestor(objNode* ancestor) override;
  void _onLeaveAncestor(objNode* ancestor) override;
  // The element's answer, or while layers wait for their scenes.
  bool _keepUpdating() const override { return uiCommandHandler::_keepUpdating() || hasNewLayers(); }
  void _onInputDeviceChanged(const inpDevice*) override {}

  // Listener of the window's ieActiveDevice events; answers 1.
  e_evResult _activateDevice(const ieActiveDevice* event);

protected:
  const inpDevice* m_activeDevice;  // not owned
};

// p mapped linearly from the rectangle `from` onto `to`, per axis (both
// rectangles non-empty).
Vec2f uiMapRectPoint(const Vec2f& p, const Rectf& from, const Rectf& to);

// Tells every element below root that the active device changed.
void uiNotifyInputDevice(objNode* root, const inpDevice* device);
