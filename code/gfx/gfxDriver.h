// A graphics driver: the driver manager holds one of each kind; a context's
// interface names the driver it wants. A driver enumerates its hardware as a
// tree (adapters, device types, device combinations, display modes), matches
// requested device options against it, ranks the candidates and builds or
// resets the interface's renderer on the chosen one. It is also the factory
// of every back-end object.
#pragma once

#include "math/Vec2f.h"
#include "platform/module/Module.h"
#include "platform/object/objTree.h"

class gfxAdapter;
class gfxDeviceCombo;
class gfxDisplayMode;
class gfxDriver;
class gfxEnumerator;
class gfxInterface;
class gfxRenderer;
class gfxRenderSettings;
class gfxRenderState;
class gfxRenderTarget;
class gfxResourceMgr;
class gfxSubmitter;
class gfxWindow;

// Depth-first walk of root's subtree for T: the first match when after is
// null, else the match that follows after.
template <class T>
T* gfxFindDeep(const objNode* root, const objNode* after = nullptr) {
  const objNode* from = after ? after->getParent() : root;
  return from ? static_cast<T*>(from->_find(&T::s_typeInfo, root, after)) : nullptr;
}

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
  // A request for a device, or the device chosen. Each match mode says how
  // its value is used: 0 derive it, 1 keep it, 2 closest valid one.
  struct DeviceMatchOptions {
    HX_MEMORY_CATEGORY(MEM_GFX_SYS)
  public:
    int adapterMatch = 0;
    int windowedMatch = 0;
    int resolutionMatch = 0;
    int refreshMatch = 0;
    int fifthMatch = 0;
    int adapterIndex = 0;
    bool windowed = false;
    float width = 0.0f;
    float height = 0.0f;
    int refreshRate = 0;
    int fifthValue = 1;  // takes part in no matching
    gfxDeviceCombo* deviceCombo = nullptr;
    bool carried = false;
    bool reset = false;  // the device was reset in place
  };

  gfxDriver();
  ~gfxDriver() override;

  bool _isLogging() const override { return true; }
  bool _initOnAdd() const override { return false; }
  bool _termOnRemove() const override { return false; }
  bool _doExecute() const override { return true; }
  // First selection: libraries, enumerator, validation, enumeration (a
  // failure marks the driver failed for good); later ones only count.
  bool _initialize() override;
  // Tears every interface down; the selection count returns to 0.
  bool _terminate() override;
  // Every interface's _execute with the step, then every executing child module.
  bool _execute(float seconds) override;
  // Renders every interface of the subtree, depth first; false when one fails.
  virtual bool render();

  // Adopts the interface as a child; false when refused.
  virtual bool manageInterface(gfxInterface* gfx);
  // Chooses a device and gives the interface a renderer for it.
  virtual bool createDevice(gfxInterface* gfx) = 0;
  virtual gfxAdapter* getNearestAdapter(gfxWindow* window);
  virtual gfxAdapter* getNearestAdapter(const Vec2f& point);
  // Factories: new objects not yet placed anywhere; null when the driver
  // has none of that kind.
  virtual DeviceMatchOptions* allocDeviceMatchOptions();
  virtual gfxEnumerator* allocEnumerator() { return nullptr; }
  virtual gfxAdapter* allocAdapter() { return nullptr; }
  virtual gfxDisplayMode* allocDisplayMode() { return nullptr; }
  virtual gfxWindow* allocWindow() = 0;
  virtual gfxRenderer* allocRenderer() { return nullptr; }
  virtual gfxRenderSettings* allocRenderSettings() { return nullptr; }
  virtual gfxRenderTarget* allocRenderTarget() { return nullptr; }
  virtual gfxRenderState* allocRenderState() { return nullptr; }
  virtual gfxResourceMgr* allocResourceMgr() { return nullptr; }
  virtual gfxSubmitter* allocSubmitter() { return nullptr; }
  // Interfaces one driver may serve; -1: no limit.
  virtual int _getMaxSelected() const { return -1; }
  virtual bool _buildOptimalDeviceSettings(gfxInterface* gfx, DeviceMatchOptions* requested,
                                           DeviceMatchOptions* optimal);
  virtual bool _buildValidDeviceSettings(gfxInterface* gfx, const DeviceMatchOptions* requested,
                                         gfxDeviceCombo* combo, DeviceMatchOptions* result);
  virtual bool _loadDynamicLibs() { return true; }
  virtual bool _innerValidate() { return true; }
  virtual void _releaseInterfaces() {}
  virtual void _unloadDynamicLibs() {}

  static void s_freeOptions(DeviceMatchOptions* options) { delete options; }

  gfxEnumerator* getEnumerator() const { return m_enumerator; }
  bool hasFailed() const { return m_failed; }
  int getSelectionCount() const { return m_selectionCount; }
  const char16_t* getDescription() const { return m_description; }

  // Finds the best-ranked combination for the request and fills result;
  // false (logged) when none passes.
  bool _findDevice(gfxInterface* gfx, DeviceMatchOptions* requested, DeviceMatchOptions* result);
  // Resets the interface's renderer in place when it is compatible, else
  // builds a new one; the renderer keeps the options on success.
  bool _switchToDevice(gfxInterface* gfx, DeviceMatchOptions* requested);

protected:
  bool _initEnumerator();
  bool _validate();
  bool _enumerate();
  void _setDescription(const char16_t* text);

  char16_t* m_description;
  bool m_unsupported;
  gfxEnumerator* m_enumerator;
  bool m_failed;
  int m_selectionCount;
};
