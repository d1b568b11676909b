// A graphics driver: the graphics module holds one of each kind; a context's
// interface names the driver it wants, the driver adopts the interface as its
// child, makes its window and runs and renders its interfaces each frame.
#pragma once

#include "platform/module/Module.h"
#include "platform/object/objTree.h"

class gfxDriver;
class gfxInterface;
class gfxWindow;

// Base of everything that belongs to a driver: knows its nearest driver.
class gfxDriverChild : public objTree {
  HX_CLASS(gfxDriverChild)
  HX_MEMORY_CATEGORY(MEM_GFX_SYS)
public:
  gfxDriverChild() : m_driver(nullptr) {}
  bool _onNewAncestor(objNode* ancestor) override;
  gfxDriver* getDriver() const { return m_driver; }

protected:
  gfxDriver* m_driver;
};

class gfxDriver : public Module {
  HX_CLASS(gfxDriver)
  HX_MEMORY_CATEGORY(MEM_GFX_SYS)
public:
  gfxDriver() : Module("GraphicsDriver") {}

  bool _isLogging() const override { return true; }
  bool _initOnAdd() const override { return false; }
  bool _termOnRemove() const override { return false; }
  bool _doExecute() const override { return true; }
  // Runs every interface's _execute with the step; false when one fails.
  bool _execute(float seconds) override;
  // Renders every interface; false when one fails.
  virtual bool render();

  // Adopts the interface as the last child; false when refused.
  virtual bool manageInterface(gfxInterface* gfx);
  // A new window of the driver's kind (not yet placed anywhere); null on failure.
  virtual gfxWindow* allocWindow() = 0;
};
