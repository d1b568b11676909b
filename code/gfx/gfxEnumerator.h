// The device tree a driver enumerates: adapters under the enumerator, each
// with its desktop display mode and device types holding the device
// combinations that a request is matched against.
#pragma once

#include "gfx/gfxDriver.h"

class gfxAdapter;

class gfxEnumerator : public gfxDriverChild {
  HX_CLASS(gfxEnumerator)
public:
  gfxEnumerator();

  // _initAdapters and _buildTotalWorkArea, logged; false when either fails.
  bool initAdapters();
  // enumerate() on every adapter of the subtree; true.
  bool enumerateAdapters();
  // The first adapter in the subtree with the index, or null.
  gfxAdapter* getAdapter(int index) const;
  int getAdapterCount() const { return m_adapterCount; }

  virtual bool _initAdapters() = 0;
  virtual bool _buildTotalWorkArea() = 0;
  virtual bool _enumerate() { return true; }

protected:
  int m_adapterCount;
  int m_workArea[4];  // left, top, right, bottom: an empty box to grow
};

class gfxDisplayMode : public gfxDriverChild {
  HX_CLASS(gfxDisplayMode)
public:
  gfxDisplayMode() : m_width(0), m_height(0), m_refreshRate(0) {}
  int m_width;
  int m_height;
  int m_refreshRate;
};

class gfxAdapter : public gfxDriverChild {
  HX_CLASS(gfxAdapter)
public:
  gfxAdapter() : m_valid(true), m_index(-1), m_desktopMode(nullptr), m_aspectRatio(1.0f) {}

  // Sets the index and runs _initialize, logged; answers (and keeps) valid.
  bool initialize(int index);
  // _enumerate; a failure makes the adapter invalid. Answers valid.
  bool enumerate();
  // The desktop mode and the aspect ratio width / height (1 without height).
  void _setDesktopMode(gfxDisplayMode* mode);
  // A display mode of the subtree with the size (and with the rate unless
  // rate is -1), or null.
  gfxDisplayMode* findDisplayMode(int width, int height, int rate) const;

  bool isValid() const { return m_valid; }
  int getIndex() const { return m_index; }
  gfxDisplayMode* getDesktopMode() const { return m_desktopMode; }
  float getAspectRatio() const { return m_aspectRatio; }

  virtual bool _initialize() = 0;
  virtual bool _enumerate() = 0;
  virtual void _calculateAspectRatio();

protected:
  bool m_valid;
  int m_index;
  gfxDisplayMode* m_desktopMode;
  float m_aspectRatio;
};

class gfxDeviceCombo : public gfxDriverChild {
  HX_CLASS(gfxDeviceCombo)
public:
  gfxDeviceCombo() : m_windowed(false), m_adapterIndex(0), m_adapter(nullptr) {}

  virtual bool matchesDesktopMode(gfxDisplayMode* desktop) = 0;
  // Whether the combination holds every value the request keeps (match 1).
  virtual bool matchKeepOptions(const gfxDriver::DeviceMatchOptions* requested) = 0;
  virtual float rankDeviceCombo(const gfxDriver::DeviceMatchOptions* optimal, gfxDisplayMode* desktop) = 0;
  virtual bool findValidResolution(gfxDisplayMode* wanted, gfxDisplayMode* result) = 0;

  bool m_windowed;
  int m_adapterIndex;
  gfxAdapter* m_adapter;
};
